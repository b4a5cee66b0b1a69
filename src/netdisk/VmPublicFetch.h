#pragma once

#include "netdisk/VmPublicIndex.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class VmHttpClient;

// One GET of the public collections (the index, or a collection document into a file) on the event loop.
// Only a complete 2xx answer with a body counts as received: an error page, an empty answer, a body past
// its limit, a refused connection and an answer not complete within 10 seconds (unless told otherwise) all
// finish unreceived. Deleting the fetch ends its request. The public collections window and the start-up
// check both fetch the index through it.
class VmPublicFetch : public QObject {
    Q_OBJECT
public:
    explicit VmPublicFetch(QObject* parent = nullptr);
    ~VmPublicFetch() override;

    // Starts the request: the body goes into memory, or into the file when a path is given (the file is
    // created or emptied). A body longer than maxBytes is refused.
    void Start(const QString& url, qint64 maxBytes, const QString& filePath = QString(),
               int timeoutSeconds = VmPublicIndex::kTimeoutSeconds);
    // Whether the last request that finished unreceived did so because its body went past maxBytes.
    bool TooLarge() const { return myTooLarge; }

Q_SIGNALS:
    // Once per Start (a new Start drops the earlier request's report), from the event loop. The body is empty
    // for a file download.
    void Finished(bool received, const QByteArray& body);

private:
    void Finish(bool received, const QByteArray& body);

    std::unique_ptr<VmHttpClient> myClient;
    bool myFinished = true;
    bool myTooLarge = false;
    // Tells a late report of an earlier request from the current one.
    quint64 myRequest = 0;
};
