#include "app/VmPublicIndexCheck.h"

#include <QCryptographicHash>

namespace {

// Past this the index is no list of collections; the transfer stops.
constexpr qint64 kMaximumIndexSize = 4 * 1024 * 1024;

} // namespace

VmPublicIndexCheck::VmPublicIndexCheck(QObject* parent)
    : QObject(parent) {
    myClient.SetMaxBodyInMemory(kMaximumIndexSize);
    connect(&myClient, &VmHttpClient::Finished, this, [this](int errorCode) {
        Q_EMIT Finished(errorCode == 0 ? myClient.ResponseBody() : QByteArray());
    });
}

void VmPublicIndexCheck::Start(const QString& url, int timeoutSeconds) {
    myClient.SetConnectTimeout(timeoutSeconds);
    myClient.SetOverallLimit(timeoutSeconds);
    myClient.Get(url);
}

QString VmPublicIndexCheck::Signature(const QByteArray& body) {
    return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toBase64());
}
