#include "platform/VmWindowRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace {

const char* const kKindProperty = "vorlWindowKind";

QPointer<VmWindowRegistry>& myInstance() {
    static QPointer<VmWindowRegistry> instance;
    return instance;
}

// Qt counts menus, pop-ups, tool tips and splash screens among its top-level widgets; they are no windows,
// and a menu that opened last must not become the front window.
bool isWindowProper(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

// Watch from the first moment, so the order is right even for windows opened before anyone asks.
void startWatching() {
    VmWindowRegistry::Instance();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatching)

VmWindowRegistry::VmWindowRegistry(QObject* parent)
    : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

VmWindowRegistry& VmWindowRegistry::Instance() {
    if (!myInstance())
        myInstance() = new VmWindowRegistry(QCoreApplication::instance());
    return *myInstance();
}

QList<QWidget*> VmWindowRegistry::WindowsFrontToBack() {
    myOrder.removeIf([](const QPointer<QWidget>& window) { return window.isNull(); });
    QList<QWidget*> windows;
    windows.reserve(myOrder.size());
    for (const QPointer<QWidget>& window : std::as_const(myOrder))
        windows.append(window.data());
    // Windows that were never shown or activated stand behind the ones we have seen.
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget* window : all) {
        if (isWindowProper(window) && !windows.contains(window))
            windows.append(window);
    }
    return windows;
}

VmWindowKind VmWindowRegistry::KindOf(const QWidget* window) {
    const QVariant kind = window->property(kKindProperty);
    if (kind.isValid())
        return static_cast<VmWindowKind>(kind.toInt());
    const Qt::WindowFlags flags = window->windowFlags();
    if (window->windowType() == Qt::Tool)
        return flags.testFlag(Qt::WindowStaysOnTopHint) ? VmWindowKind::GlobalFloating
                                                        : VmWindowKind::Floating;
    if (qobject_cast<const QDialog*>(window)) {
        if (window->windowModality() == Qt::WindowModal)
            return VmWindowKind::Sheet;
        if (window->windowModality() == Qt::ApplicationModal)
            return VmWindowKind::Modal;
    }
    return VmWindowKind::Document;
}

void VmWindowRegistry::SetKind(QWidget* window, VmWindowKind kind) {
    window->setProperty(kKindProperty, static_cast<int>(kind));
}

bool VmWindowRegistry::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && isWindowProper(widget))
            BringToFront(widget);
    }
    return QObject::eventFilter(watched, event);
}

void VmWindowRegistry::BringToFront(QWidget* window) {
    myOrder.removeIf([window](const QPointer<QWidget>& known) { return known.isNull() || known == window; });
    myOrder.prepend(window);
}
