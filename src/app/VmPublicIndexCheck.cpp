#include "app/VmPublicIndexCheck.h"

#include "netdisk/VmPublicFetch.h"
#include "netdisk/VmPublicIndex.h"

VmPublicIndexCheck::VmPublicIndexCheck(QObject* parent)
    : QObject(parent)
    , myFetch(new VmPublicFetch(this)) {
    connect(myFetch, &VmPublicFetch::Finished, this, [this](bool received, const QByteArray& body) {
        Q_EMIT Finished(received ? body : QByteArray());
    });
}

void VmPublicIndexCheck::Start(const QString& url, int timeoutSeconds) {
    myFetch->Start(url, VmPublicIndex::kMaximumIndexBytes, QString(), timeoutSeconds);
}

QString VmPublicIndexCheck::Signature(const QByteArray& body) {
    return VmPublicIndex::Signature(body);
}
