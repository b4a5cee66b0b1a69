#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;
class QWidget;

// The one command vocabulary of the program: six menus whose items are QActions named after the item
// (objectName), shared by every window's menu bar. Handlers are bound by item name, either for the
// whole application or for one window; enabling follows the bindings and then the application's own
// rules, before a menu opens and before a shortcut is looked up.
class MenuBar1 : public QObject {
    Q_OBJECT
public:
    enum class Kind { Ordinary, Quit, Preferences, ApplicationMenu };
    using Handler = std::function<bool()>;

    // The shared instance, built on the first call.
    static MenuBar1* Instance();
    ~MenuBar1() override;

    // The item of that name (menus and submenu titles included), or nullptr.
    QAction* Item(const QString& name) const;
    // Every item name in the order the items were built.
    const QStringList& ItemNames() const { return myNames; }
    // The six menus, in menu-bar order.
    const QList<QMenu*>& Menus() const { return myMenus; }
    bool IsAutoEnable(const QString& name) const;
    Kind ItemKind(const QString& name) const;

    // A menu bar for a window, showing the shared menus.
    QMenuBar* CreateMenuBar(QWidget* parent);
    // Makes the menu shortcuts work in a window that shows no menu bar of its own; every window but the
    // modal dialogs gets them as it is shown.
    void InstallShortcuts(QWidget* window);

    // Binds a handler of the application to an item name; the last binding of a name wins.
    void Bind(const QString& name, Handler handler);
    bool IsBound(const QString& name) const { return myHandlers.contains(name); }
    // Binds a handler that applies while that window is the active window.
    void BindForWindow(QWidget* window, const QString& name, Handler handler);

    // Runs after the automatic enabling, to apply the application's rules.
    void SetEnablingEvent(std::function<void()> event) { myEnablingEvent = std::move(event); }
    // Automatic enabling, then the application's rules.
    void UpdateEnabling();

    // Runs the item as if chosen from the menu: the window's or the application's handler, the standard
    // editing of the focused text field for the Edit items; the quit item then requests the quit.
    void Choose(const QString& name);

Q_SIGNALS:
    // The quit item's own default action, after its handler answered false.
    void QuitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuBar1();
    void Build();
    QAction* AddItem(const QString& parent, const QString& name, const QString& caption,
                     const QString& shortcut, bool autoEnable, Kind kind = Kind::Ordinary);
    QMenu* AddMenu(const QString& parent, const QString& name, const QString& caption, bool autoEnable);
    bool EditItemAvailable(const QString& name) const;
    void RunEditItem(const QString& name);
    Handler WindowHandler(const QString& name) const;
    // Whether the keys are the shortcut of an enabled item other than the Edit menu's text commands.
    bool IsEnabledMenuShortcut(const QKeySequence& keys) const;

    struct WindowBinding {
        QPointer<QWidget> myWindow;
        QString myName;
        Handler myHandler;
    };

    QHash<QString, QAction*> myItems;
    QHash<QString, QMenu*> mySubmenus;
    QHash<QString, Kind> myKinds;
    QStringList myNames;
    QList<QMenu*> myMenus;
    QHash<QString, Handler> myHandlers;
    QList<WindowBinding> myWindowBindings;
    std::function<void()> myEnablingEvent;
};
