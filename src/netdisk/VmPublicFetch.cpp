#include "netdisk/VmPublicFetch.h"

#include "net/VmHttpClient.h"

#include <QFileInfo>

VmPublicFetch::VmPublicFetch(QObject* parent)
    : QObject(parent) {}

VmPublicFetch::~VmPublicFetch() = default;

void VmPublicFetch::Start(const QString& url, qint64 maxBytes, const QString& filePath, int timeoutSeconds) {
    // A client that is still reporting must not be destroyed under its own call: it goes later.
    if (myClient) {
        myClient->Close();
        myClient.release()->deleteLater();
    }
    myFinished = false;
    myTooLarge = false;
    ++myRequest;
    myClient = std::make_unique<VmHttpClient>();
    VmHttpClient* client = myClient.get();
    client->SetConnectTimeout(timeoutSeconds);
    // The whole request, however slowly its answer trickles, takes no longer than this.
    client->SetStallLimit(1, timeoutSeconds);
    client->SetOverallLimit(timeoutSeconds);
    client->SetMaxBodyInMemory(maxBytes);
    client->SetMaxBodyInFile(maxBytes);
    connect(client, &VmHttpClient::Finished, this, [this, client, filePath](int errorCode) {
        if (client != myClient.get()) {
            return;
        }
        myTooLarge = errorCode == VmHttpClient::kErrorBodyTooLarge;
        // Only a 2xx answer reaches errorCode 0; an empty one is no index and no collection either.
        const bool received = errorCode == 0 && (filePath.isEmpty() ? !client->ResponseBody().isEmpty()
                                                                    : QFileInfo(filePath).size() > 0);
        Finish(received, received && filePath.isEmpty() ? client->ResponseBody() : QByteArray());
    });
    client->Get(url, filePath);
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
