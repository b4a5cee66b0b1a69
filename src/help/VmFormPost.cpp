#include "help/VmFormPost.h"

#include "net/VmHttpClient.h"
#include "platform/VmWindowActivation.h"

#include <QApplication>
#include <QMetaObject>

// Every sign of life (the connection made, an interim answer, reply data) restarts the post's idle clock; the
// final status ends the post.
class VmFormPost::Client final : public VmHttpClient {
public:
    explicit Client(VmFormPost* owner)
        : myOwner(owner) {}

protected:
    void Event_Connected() override { myOwner->myIdle.start(); }
    void Event_ReceiveProgress(qint64, qint64) override { myOwner->myIdle.start(); }
    void Event_StatusReceived(int status) override {
        if (status >= 100 && status < 200) {
            myOwner->myIdle.start();
            return;
        }
        // The server has told whether it took the message; the rest of its reply would only be dropped.
        Close();
        myOwner->Finish(status >= 200 && status < 300);
    }

private:
    VmFormPost* myOwner;
};

VmFormPost::VmFormPost(QObject* parent, int idleSeconds)
    : QObject(parent)
    , myIdleSeconds(idleSeconds) {
    myIdle.setSingleShot(true);
    connect(&myIdle, &QTimer::timeout, this, [this] {
        if (myClient) {
            myClient->Close();
        }
        Finish(false);
    });
}

VmFormPost::~VmFormPost() = default;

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
    // The idle clock alone decides: the engine's stall measure would count the body sent as progress and
    // the answer's head as none.
    myClient->SetStallLimit(0, 0);
    // The status alone tells whether the message was taken: whatever the server sends after its head is
    // never read.
    myClient->SetHeadOnly(true);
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

bool VmFormPost::RefusesQuit(QWidget* form, const VmFormPost* post) {
    if (!form || !post || !post->IsRunning()) {
        return false;
    }
    QApplication::beep();
    VmBringToFront(form);
    return true;
}
