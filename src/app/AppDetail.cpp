#include "app/AppDetail.h"

#include "collection_window/VmWorkplace.h"
#include "core/VmWindowKinds.h"
#include "platform/VmDialogService.h"

#include <QWidget>

namespace VmAppDetail {

QString KindClassName(int kind) {
    switch (kind) {
    case VmWindowKinds::kDLMonitorWindow:
        return QStringLiteral("DLMonitorWindow");
    case VmWindowKinds::kPreviewImageWindow:
        return QStringLiteral("PreviewImageWindow");
    case VmWindowKinds::kWorkplaceDrawerWindow:
        return QStringLiteral("WorkplaceDrawerWindow");
    case VmWindowKinds::kSharesWindow:
        return QStringLiteral("SharesWindow");
    case VmWindowKinds::kChatWindow:
        return QStringLiteral("ChatWindow");
    case VmWindowKinds::kWorkplaceWindow:
        return QStringLiteral("WorkplaceWindow");
    case VmWindowKinds::kDownloaderWindow:
        return QStringLiteral("DownloaderWindow");
    case VmWindowKinds::kDropWindow:
        return QStringLiteral("DropWindow");
    default:
        return {};
    }
}

bool IsOfKind(QWidget* window, int kind) {
    if (kind == VmWindowKinds::kWorkplaceWindow) {
        return dynamic_cast<VmWorkplace*>(window) != nullptr;
    }
    const QByteArray className = KindClassName(kind).toLatin1();
    return window->inherits(className.constData()) || window->objectName() == QLatin1String(className);
}

void ShowMessage(const QString& text) {
    VmDialogRequest request;
    request.icon = VmDialogIcon::Caution;
    request.message = text;
    request.actionCaption = QStringLiteral("OK");
    VmDialogService::Current().ShowModal(request);
}

QString WithTovrinSuffix(const QString& path) {
    return path.endsWith(QStringLiteral(".tvr"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".tvr");
}

} // namespace VmAppDetail
