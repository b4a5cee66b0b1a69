#include "platform/VmWindowRegistry.h"

#include "platform/VmScreenFit.h"
#include "platform/VmWindowActivation.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWindow>

#include <algorithm>

namespace {

const char* const kKindProperty = "vorlWindowKind";
const char* const kAboveFloatersProperty = "vorlAboveFloaters";
// Set while a shown window waits for the window manager's frame to be checked against the screen's edges.
const char* const kFitPendingProperty = "vorlFitPending";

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

// A dialog that holds up the program (message boxes, file dialogs, the preferences), or a message box or
// report that does not: it must show above the floating windows, or they hide its text and buttons.
bool showsAboveFloaters(const QWidget* window) {
    return window->windowModality() != Qt::NonModal || qobject_cast<const QMessageBox*>(window) ||
           window->property(kAboveFloatersProperty).toBool();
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
    // A floating window stays above the program's other windows while the program is in use. Window managers
    // read the tool windows' group hints differently (openbox lets a document window that is clicked cover
    // them), so they are kept above everything while the program is active and go back among the other
    // programs' windows when the user turns to another program.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                &VmWindowRegistry::ApplicationStateChanged);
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

void VmWindowRegistry::SetShowsAboveFloaters(QWidget* window) {
    window->setProperty(kAboveFloatersProperty, true);
}

void VmWindowRegistry::SetDrawerPlacement(QWidget* drawer, std::function<void()> place) {
    VmWindowRegistry& registry = Instance();
    if (!registry.myDrawerPlacements.contains(drawer))
        connect(drawer, &QObject::destroyed, &registry,
                [&registry](QObject* gone) { registry.myDrawerPlacements.remove(gone); });
    registry.myDrawerPlacements.insert(drawer, std::move(place));
}

bool VmWindowRegistry::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && isWindowProper(widget)) {
            if (type == QEvent::Show)
                Shown(widget);
            else
                BringToFront(widget);
        }
    } else if (type == QEvent::ZOrderChange && watched->isWidgetType()) {
        // Another window of the program raised (the downloader, as the program comes back to the user) would
        // stand over the dialogs: they are raised again after it, at once, in the same stream of requests.
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && isWindowProper(widget) && widget->isVisible() &&
            !showsAboveFloaters(widget))
            RaiseDialogs();
    } else if ((type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->property(kFitPendingProperty).toBool())
            Framed(widget);
    } else if (type == QEvent::Expose && watched->isWindowType() && !myFitPending.isEmpty()) {
        // A window manager that keeps the content where the program put it and draws its frame around it
        // moves nothing: the first window, with no other frame to go by, learns its frame only when it shows.
        myFitPending.removeIf([](const QPointer<QWidget>& window) { return window.isNull(); });
        const auto exposed = std::find_if(
            myFitPending.cbegin(), myFitPending.cend(),
            [watched](const QPointer<QWidget>& window) { return window->windowHandle() == watched; });
        if (exposed != myFitPending.cend())
            Framed(exposed->data());
    }
    return QObject::eventFilter(watched, event);
}

void VmWindowRegistry::Shown(QWidget* window) {
    // The keys go to the window that has the keyboard. A window shown while another of the program has it
    // (the downloader a download opens, a window the window manager does not activate) stands behind that
    // one until it gets the keyboard itself; only a dialog that holds up the program takes it at once, as
    // nothing else of the program can have it while the dialog is up.
    QWidget* keyboard = QApplication::activeWindow();
    if (keyboard && keyboard != window && window->windowModality() == Qt::NonModal)
        PlaceBehind(window, keyboard);
    else
        BringToFront(window);
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (KindOf(window) == VmWindowKind::Floating || showsAboveFloaters(window))
        KeepAbove(window, active);
    // A drawer keeps to its window's edge, wherever that is; a window the program placed itself (a
    // remembered position, centred on the screen) lies wholly on the screen, and one the window manager
    // places is placed there by it.
    if (KindOf(window) != VmWindowKind::Drawer && window->testAttribute(Qt::WA_Moved))
        VmKeepWhollyOnScreen(window);
    // Until the window manager has framed the window its frame is a guess; the first move or resize that
    // comes with the real frame checks again.
    window->setProperty(kFitPendingProperty, true);
    if (!myFitPending.contains(window))
        myFitPending.append(window);
}

void VmWindowRegistry::Framed(QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle || handle->frameMargins().isNull())
        return;
    window->setProperty(kFitPendingProperty, false);
    myFitPending.removeAll(window);
    // A drawer was placed at its window's edge with a frame guessed from the program's other windows: with
    // its own it is placed again, so that it stays on the screen and clear of what it must not cover.
    if (KindOf(window) == VmWindowKind::Drawer) {
        const auto placement = myDrawerPlacements.constFind(window);
        if (placement != myDrawerPlacements.cend())
            (*placement)();
        return;
    }
    VmKeepWhollyOnScreen(window);
}

void VmWindowRegistry::KeepAbove(QWidget* window, bool above) {
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;
    // On the window itself, not through the widget, which would hide and re-create it to change a flag.
    const Qt::WindowFlags flags = handle->flags();
    const Qt::WindowFlags wanted =
        above ? flags | Qt::WindowStaysOnTopHint : flags & ~Qt::WindowStaysOnTopHint;
    if (wanted != flags)
        handle->setFlags(wanted);
}

void VmWindowRegistry::ApplicationStateChanged(Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget* window : all) {
        if (window->isVisible() && KindOf(window) == VmWindowKind::Floating && !showsAboveFloaters(window))
            KeepAbove(window, active);
    }
    // The dialogs last, the front one last of all, so they come out above the floating windows.
    const QList<QWidget*> frontToBack = WindowsFrontToBack();
    for (auto window = frontToBack.crbegin(); window != frontToBack.crend(); ++window) {
        if ((*window)->isVisible() && showsAboveFloaters(*window))
            KeepAbove(*window, active);
    }
}

void VmWindowRegistry::RaiseDialogs() {
    // The front one last, so it ends on top.
    const QList<QWidget*> frontToBack = WindowsFrontToBack();
    for (auto window = frontToBack.crbegin(); window != frontToBack.crend(); ++window) {
        if ((*window)->isVisible() && showsAboveFloaters(*window))
            VmRaiseAboveOthers(*window);
    }
}

void VmWindowRegistry::BringToFront(QWidget* window) {
    myOrder.removeIf([window](const QPointer<QWidget>& known) { return known.isNull() || known == window; });
    myOrder.prepend(window);
}

void VmWindowRegistry::PlaceBehind(QWidget* window, const QWidget* front) {
    myOrder.removeIf([window](const QPointer<QWidget>& known) { return known.isNull() || known == window; });
    const auto at = std::find_if(myOrder.cbegin(), myOrder.cend(),
                                 [front](const QPointer<QWidget>& known) { return known.data() == front; });
    myOrder.insert(at == myOrder.cend() ? 0 : at - myOrder.cbegin() + 1, window);
}
