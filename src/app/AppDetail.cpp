/*
 * Maps the App's numeric window kinds to window class names and tests a widget against a kind. It
 * also shows a one-button caution dialog and adds the document suffix to a path. The App's menu,
 * document and exception code share these helpers.
 */
#include "app/AppDetail.h"

#include "collection_window/VmWorkplace.h"
#include "platform/VmDialogService.h"

#include <QWidget>

namespace VmAppDetail {

// Any kind not listed here, such as 0 or 2, gives an empty name, which IsWindowVisible treats as
// an unknown kind.
QString KindClassName(int kind) {
    switch (kind) {
    case 1:
        return QStringLiteral("DLMonitorWindow");
    case 3:
        return QStringLiteral("PreviewImageWindow");
    case 4:
        return QStringLiteral("WorkplaceDrawerWindow");
    case 5:
        return QStringLiteral("SharesWindow");
    case 6:
        return QStringLiteral("ChatWindow");
    case 7:
        return QStringLiteral("WorkplaceWindow");
    case 8:
        return QStringLiteral("DownloaderWindow");
    case 9:
        return QStringLiteral("DropWindow");
    default:
        return {};
    }
}

bool IsOfKind(QWidget* window, int kind) {
    // Kind 7 is matched by C++ type instead of by name, so every VmWorkplace subclass counts,
    // whatever its class or object name.
    if (kind == 7) {
        return dynamic_cast<VmWorkplace*>(window) != nullptr;
    }
    const QByteArray className = KindClassName(kind).toLatin1();
    // A widget matches if its class inherits the named class or if its object name equals that
    // name.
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
    // The test ignores case: "a.TVR" is kept as it is, and "a" becomes "a.tvr".
    return path.endsWith(QStringLiteral(".tvr"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".tvr");
}

} // namespace VmAppDetail
