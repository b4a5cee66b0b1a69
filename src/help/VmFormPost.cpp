#include "help/VmFormPost.h"

#include "net/VmHttpClient.h"

#include <QMetaObject>

// Every sign of life (the connection made, reply data) restarts the post's idle clock.
class VmFormPost::Client final : public VmHttpClient {
public:
    explicit Client(VmFormPost* owner)
        : myOwner(owner) {}

protected:
    void Event_Connected() override { myOwner->myIdle.start(); }
    void Event_ReceiveProgress(qint64, qint64) override { myOwner->myIdle.start(); }

private:
    VmFormPost* myOwner;
};

VmFormPost::VmFormPost(QObject* parent)
    : QObject(parent) {
    myIdle.setSingleShot(true);
    connect(&myIdle, &QTimer::timeout, this, [this] {
        if (myClient) {
            myClient->Close();
        }
        Finish(false);
    });
}

VmFormPost::~VmFormPost() = default;

void VmFormPost::SetTimeouts(int idleSeconds, int totalSeconds) {
    myIdleSeconds = idleSeconds;
    myTotalSeconds = totalSeconds;
}

void VmFormPost::Post(const QString& makerServer, const VmWebForm& form) {
    if (myClient) {
        myClient->Close();
        // It may be the one reporting right now: it goes once its report is over.
        myClient.release()->deleteLater();
    }
    myRunning = true;
    ++myPostNumber;
    myClient = std::make_unique<Client>(this);
    myClient->SetConnectTimeout(myIdleSeconds);
    // The engine's own stall measure counts the body sent as progress; the idle clock counts only what
    // comes back. The overall limit holds however slowly the server trickles.
    myClient->SetStallLimit(1, myIdleSeconds);
    myClient->SetOverallLimit(myTotalSeconds);
    myIdle.start(myIdleSeconds * 1000);
    QString server = makerServer;
    while (server.endsWith(u'/')) {
        server.chop(1);
    }
    VmHttpRequest request;
    request.method = "POST";
    request.url = server + QStringLiteral("/emu.php");
    request.body = form.Body();
    // The form script reads these two headers by these names.
    request.headers = {{QStringLiteral("Content-type"), VmWebForm::ContentType()},
                       {QStringLiteral("Content-length"), QString::number(request.body->size())}};
    Client* client = myClient.get();
    connect(client, &VmHttpClient::Finished, this, [this, client](int errorCode) {
        if (client == myClient.get()) {
            Finish(errorCode == 0);
        }
    });
    client->Request(request);
}

void VmFormPost::Finish(bool sent) {
    myIdle.stop();
    // Reported from the event loop, never from inside the client: the receiver shows a modal box.
    QMetaObject::invokeMethod(
        this,
        [this, sent, post = myPostNumber] {
            if (post != myPostNumber || !myRunning) {
                return;
            }
            myRunning = false;
            Q_EMIT Finished(sent);
        },
        Qt::QueuedConnection);
}
