#include "netdisk/VmPublicFetch.h"

#include "downloads/VmHttpClient.h"
#include "netdisk/VmPublicIndex.h"

#include <QFileInfo>

class VmPublicFetch::Client final : public VmHttpClient {
public:
    explicit Client(VmPublicFetch* owner)
        : myOwner(owner) {
        SetRequestHeader(QStringLiteral("Accept"), QStringLiteral("*/*"));
        SetRequestHeader(QStringLiteral("Accept-Language"), QStringLiteral("en"));
        SetTimeout(VmPublicIndex::kTimeoutSeconds);
    }

    qint64 myMaxBytes = 0;
    QString myFile;

protected:
    void Event_ReceiveProgress(qint64 received, qint64 total) override {
        // A file download has no bound of its own: stop as soon as the body outgrows the limit.
        if (received > myMaxBytes || total > myMaxBytes) {
            Close();
            myOwner->Finish(false, {});
        }
    }
    void Event_PageReceived(const QByteArray& body) override {
        myOwner->Finish(Succeeded() && !body.isEmpty(), body);
    }
    void Event_DownloadComplete() override {
        const QFileInfo file(myFile);
        myOwner->Finish(Succeeded() && file.size() > 0 && file.size() <= myMaxBytes, {});
    }
    void Event_Error(int) override { myOwner->Finish(false, {}); }

private:
    bool Succeeded() const { return HTTPStatusCode() >= 200 && HTTPStatusCode() < 300; }

    VmPublicFetch* myOwner;
};

VmPublicFetch::VmPublicFetch(QObject* parent)
    : QObject(parent) {}

VmPublicFetch::~VmPublicFetch() = default;

void VmPublicFetch::Start(const QString& url, qint64 maxBytes, const QString& filePath) {
    // A client that is still reporting must not be destroyed under its own call: it goes later.
    if (myClient) {
        myClient->Close();
        myClient.release()->deleteLater();
    }
    myFinished = false;
    ++myRequest;
    myClient = std::make_unique<Client>(this);
    myClient->myMaxBytes = maxBytes;
    myClient->myFile = filePath;
    myClient->SetMaxBodyInMemory(maxBytes);
    myClient->Get(url, filePath);
}

void VmPublicFetch::Finish(bool received, const QByteArray& body) {
    if (myFinished) {
        return;
    }
    myFinished = true;
    // Reported from the event loop, never from inside the client: a receiver may show a modal box or close
    // the window that owns this fetch.
    QMetaObject::invokeMethod(
        this,
        [this, received, body, request = myRequest] {
            if (request == myRequest) {
                Q_EMIT Finished(received, body);
            }
        },
        Qt::QueuedConnection);
}
