#pragma once

#include "net/VmHttpClient.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// Fetches the index of public collections in the background, with a time limit, so the start-up never
// waits on the network. Delivers the body, or an empty text after any failure (an answer outside 2xx
// included).
class VmPublicIndexCheck : public QObject {
    Q_OBJECT
public:
    explicit VmPublicIndexCheck(QObject* parent = nullptr);

    void Start(const QString& url, int timeoutSeconds);
    // The Base64 text (one line) of the body's MD5 digest.
    static QString Signature(const QByteArray& body);

Q_SIGNALS:
    void Finished(const QByteArray& body);

private:
    VmHttpClient myClient;
};
