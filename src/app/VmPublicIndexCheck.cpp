#include "app/VmPublicIndexCheck.h"

#include "netdisk/VmPublicFetch.h"
#include "netdisk/VmPublicIndex.h"

VmPublicIndexCheck::VmPublicIndexCheck(QObject* parent)
    : QObject(parent)
    , myFetch(new VmPublicFetch(this)) {
    connect(myFetch, &VmPublicFetch::Finished, this, [this](bool received, const QByteArray& body) {
        // An answer without the index's form (a portal's page) is no index: the check stays silent.
        Q_EMIT Finished(received && VmPublicIndex::Read(body) ? body : QByteArray());
    });
}

void VmPublicIndexCheck::Start(const QString& url, int timeoutSeconds) {
    myFetch->Start(url, VmPublicIndex::kMaximumIndexBytes, QString(), timeoutSeconds);
}

QString VmPublicIndexCheck::Signature(const QByteArray& body) {
    return VmPublicIndex::Signature(body);
}
