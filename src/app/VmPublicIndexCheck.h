#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class VmPublicFetch;

// The start-up check's fetch of the index of public collections, in the background so the start-up never
// waits on the network. It is the public collections window's fetch (netdisk/VmPublicFetch.h) with the
// index's limits, so both agree on what an index is. Delivers the body, or an empty text after any failure
// (an answer outside 2xx included).
class VmPublicIndexCheck : public QObject {
    Q_OBJECT
public:
    explicit VmPublicIndexCheck(QObject* parent = nullptr);

    void Start(const QString& url, int timeoutSeconds);
    // The Base64 text (one line) of the body's MD5 digest, as the public collections window stores it.
    static QString Signature(const QByteArray& body);

Q_SIGNALS:
    void Finished(const QByteArray& body);

private:
    VmPublicFetch* myFetch;
};
