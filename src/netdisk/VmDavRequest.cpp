#include "netdisk/VmDavRequest.h"

#include <QCoreApplication>
#include <QTimer>

void VmDavRequest::Send(const VmDavRequest& request, std::function<void(const VmDavReply&)> done) {
    Q_UNUSED(request);
    QTimer::singleShot(0, QCoreApplication::instance(), [done] {
        VmDavReply reply;
        reply.error = QStringLiteral("no HTTP engine");
        done(reply);
    });
}
