/*
 * Builds the program's one menu tree and routes each item's choice to a handler. Build adds menus
 * and items by name into maps shared by every other method: actions, submenus, kinds and the order
 * they were added. A choice goes first to a handler bound for the active window, then to an
 * application-wide one, and then, for the Edit items, to the focused text field. Enabling is
 * worked out again each time a menu opens and each time a Ctrl key is pressed, through an event
 * filter on the whole application. That filter also gives every plain top-level window the menu
 * shortcuts.
 */
#include "widgets/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Created by Instance on its first call and deleted by DestroyMenuBar.
MenuBar1* theMenuBar = nullptr;

// Registered with qAddPostRoutine, so it runs as the application object is destroyed; the pointer
// is reset so that no dangling instance is handed out afterwards.
void DestroyMenuBar() {
    delete theMenuBar;
    theMenuBar = nullptr;
}

// The five items that, with no handler bound, act on the focused text field.
bool IsEditItem(const QString& name) {
    return name == u"EditUndo" || name == u"EditCut" || name == u"EditCopy" || name == u"EditPaste" ||
           name == u"EditClear";
}

// An empty clipboard text counts as nothing to paste.
bool ClipboardHasText() {
    return !QGuiApplication::clipboard()->text().isEmpty();
}

} // namespace

// Only the first call creates the instance and registers its teardown; every later call returns
// the same object.
MenuBar1* MenuBar1::Instance() {
    if (!theMenuBar) {
        theMenuBar = new MenuBar1;
        qAddPostRoutine(DestroyMenuBar);
    }
    return theMenuBar;
}

// The menus exist before the filter is installed, because the filter looks items up from the first
// event it sees.
MenuBar1::MenuBar1() {
    Build();
    qApp->installEventFilter(this);
}

// Each item's QAction has its menu as parent, so deleting the top-level menus takes the submenus
// and items with them.
MenuBar1::~MenuBar1() {
    qDeleteAll(myMenus);
}

// An empty parent makes a top-level menu; any other parent must name a menu added before. The
// title action goes into myItems like any item, so lookups and enabling treat menus and items
// alike.
QMenu* MenuBar1::AddMenu(const QString& parent, const QString& name, const QString& caption,
                         bool autoEnable) {
    // A submenu belongs to its menu, which deletes it; the six menus belong to this object.
    auto* menu = new QMenu(caption, parent.isEmpty() ? nullptr : mySubmenus.value(parent));
    menu->setObjectName(name);
    QAction* title = menu->menuAction();
    title->setObjectName(name);
    title->setProperty("autoEnable", autoEnable);
    if (parent.isEmpty()) {
        myMenus.append(menu);
    } else {
        mySubmenus.value(parent)->addMenu(menu);
    }
    // Every menu, submenus included, brings enabling up to date just before it shows.
    connect(menu, &QMenu::aboutToShow, this, &MenuBar1::UpdateEnabling);
    myItems.insert(name, title);
    mySubmenus.insert(name, menu);
    myKinds.insert(name, Kind::Ordinary);
    myNames.append(name);
    return menu;
}

// The parent must already be a registered menu. A caption of "-" makes a separator, which
// UpdateEnabling then skips.
QAction* MenuBar1::AddItem(const QString& parent, const QString& name, const QString& caption,
                           const QString& shortcut, bool autoEnable, Kind kind) {
    const bool separator = caption == u"-";
    // A separator shows a line only; styles draw a separator's text as a heading, which would show the "-".
    auto* item = new QAction(separator ? QString() : caption, mySubmenus.value(parent));
    item->setObjectName(name);
    item->setProperty("autoEnable", autoEnable);
    item->setSeparator(separator);
    if (!shortcut.isEmpty()) {
        item->setShortcut(QKeySequence(shortcut));
    }
    // The roles let Qt place Quit, Preferences and the application-specific items where the
    // platform expects them; Choose also reads Kind::Quit.
    switch (kind) {
    case Kind::Quit:
        item->setMenuRole(QAction::QuitRole);
        break;
    case Kind::Preferences:
        item->setMenuRole(QAction::PreferencesRole);
        break;
    case Kind::ApplicationMenu:
        item->setMenuRole(QAction::ApplicationSpecificRole);
        break;
    case Kind::Ordinary:
        item->setMenuRole(QAction::NoRole);
        break;
    }
    mySubmenus.value(parent)->addAction(item);
    connect(item, &QAction::triggered, this, [this, name, item] {
        // Qt flips a checkable item's mark before it reports the choice. The marks are the program's to set
        // ("Share Collection" switches to the opposite of its mark): the handler sees the mark as shown.
        if (item->isCheckable()) {
            item->setChecked(!item->isChecked());
        }
        Choose(name);
    });
    myItems.insert(name, item);
    myKinds.insert(name, kind);
    myNames.append(name);
    return item;
}

// A menu has to be added before any of its items, because AddItem and AddMenu look the parent up
// by name. By default, omitted arguments give an item no shortcut, automatic enabling and
// Kind::Ordinary.
void MenuBar1::Build() {
    const auto S = [](const char* text) {
        return QString::fromUtf8(text);
    };
    const auto item = [&](const char* parent, const char* name, const char* caption,
                          const char* shortcut = "", bool autoEnable = true, Kind kind = Kind::Ordinary) {
        AddItem(S(parent), S(name), S(caption), S(shortcut), autoEnable, kind);
    };
    const auto menu = [&](const char* parent, const char* name, const char* caption, bool autoEnable = true) {
        AddMenu(S(parent), S(name), S(caption), autoEnable);
    };

    menu("", "FileMenu", "&File");
    item("FileMenu", "FileNew", "New empty Collection");
    item("FileMenu", "FileNewDefaultMenu", "New Default Collection...");
    item("FileMenu", "FileOpen", "&Open...", "Ctrl+O");
    item("FileMenu", "FileSave", "Save...", "Ctrl+S");
    item("FileMenu", "FileSaveAs", "Save As...");
    item("FileMenu", "UntitledMenu14", "-");
    menu("FileMenu", "kLFileInternet", "Internet");
    item("kLFileInternet", "MenuOpenFromInternet", "Find Collections...");
    // The titles of this menu and of "Local Network" are left out of automatic enabling, so
    // UpdateEnabling never touches them; their items are still enabled automatically.
    menu("FileMenu", "kLFileVorl", "iDisk", false);
    item("kLFileVorl", "SaveToIDiscMenu", "Save to iDisk...");
    item("kLFileVorl", "LoadFromIDiskMenu", "Open from iDisk...");
    item("kLFileVorl", "WebDiskSyncMenu", "Synchronize...");
    menu("FileMenu", "FileTovrinNetwork", "Local Network", false);
    item("FileTovrinNetwork", "NetworkSharemyURLs", "Share Collection");
    item("FileTovrinNetwork", "NetworkSearchforotherURLs", "Open shared Collection...");
    item("FileTovrinNetwork", "NetworkURLSharingProperties", "Sharing Properties...");
    item("FileTovrinNetwork", "UntitledMenu13", "-");
    // autoEnable false keeps UpdateEnabling from enabling it again after Build disables it below.
    item("FileTovrinNetwork", "NetworkingEnableChat", "Enable Chat", "", false);
    item("FileTovrinNetwork", "NetworkChat", "Chat...");
    item("FileMenu", "UntitledMenu12", "-");
    item("FileMenu", "FileQuit", "Quit", "Ctrl+Q", true, Kind::Quit);

    menu("", "EditMenu", "&Edit");
    item("EditMenu", "EditUndo", "&Undo", "Ctrl+Z");
    item("EditMenu", "UntitledMenu11", "-");
    item("EditMenu", "EditCut", "Cu&t", "Ctrl+X");
    item("EditMenu", "EditCopy", "Copy", "Ctrl+C");
    item("EditMenu", "EditPaste", "Paste", "Ctrl+V");
    item("EditMenu", "EditClear", "Clear");
    item("EditMenu", "UntitledMenu10", "-");
    item("EditMenu", "HelpPreferences", "Preferences...", "", true, Kind::Preferences);

    menu("", "kLWorkplaceMenu", "Collection");
    item("kLWorkplaceMenu", "URLAdd", "Add new URL...", "Ctrl+N");
    item("kLWorkplaceMenu", "UntitledMenu9", "-");
    item("kLWorkplaceMenu", "CleanWorkplaceMenu", "Remove all URLs from collection");
    item("kLWorkplaceMenu", "UntitledMenu8", "-");
    item("kLWorkplaceMenu", "kLWorkplacekToogleDrawer", "Toogle Drawer...");
    item("kLWorkplaceMenu", "UntitledMenu7", "-");
    menu("kLWorkplaceMenu", "kLWorkplaceklImport", "Import");
    item("kLWorkplaceklImport", "ImportFolderMenu", "Contents of Folder");

    menu("", "URLMenu", "URL");
    item("URLMenu", "URLEdit", "URL Properties...", "Ctrl+E");
    item("URLMenu", "UntitledMenu6", "-");
    item("URLMenu", "URLOpen", "Open Entry...", "Ctrl+B");
    item("URLMenu", "URLDownload", "Copy to Download-Manager", "Ctrl+D");
    item("URLMenu", "URLMassload", "Multiload...", "Ctrl+U");
    item("URLMenu", "UntitledMenu5", "-");
    item("URLMenu", "URLDiscover", "Analyse ", "Ctrl+I");

    menu("", "WindowMenu", "Window");
    item("WindowMenu", "WindowWorkplace", "Collection", "Ctrl+1");
    item("WindowMenu", "WindowDownloader", "Downloader", "Ctrl+2");
    item("WindowMenu", "UntitledMenu4", "-");
    item("WindowMenu", "WindowDropbox", "Dropbox", "Ctrl+3");
    item("WindowMenu", "WindowMonitor", "Bandwidth Monitor", "Ctrl+4");
    item("WindowMenu", "UntitledMenu3", "-");
    item("WindowMenu", "OpenImagePreviewWindow", "Image Preview", "Ctrl+5");
    item("WindowMenu", "UntitledMenu2", "-");

    menu("", "HelpMenu", "Help");
    item("HelpMenu", "FunctionalOverviewMenu", "Functional Overview", "Ctrl+?");
    item("HelpMenu", "HelpAssitent", "Assistant");
    item("HelpMenu", "UntitledMenu1", "-");
    item("HelpMenu", "InternetVelmoratWebsite", "Velmorat Web...");
    item("HelpMenu", "UntitledMenu0", "-");
    item("HelpMenu", "HelpSystemSanity", "Prepare System Profile...");
    item("HelpMenu", "AboutMenu", "About Vorl...", "", true, Kind::ApplicationMenu);
    item("HelpMenu", "UntitledMenu16", "-", "", true, Kind::ApplicationMenu);
    item("HelpMenu", "kLHelpFeedback", "Feedback...", "", true, Kind::ApplicationMenu);

    // Nothing handles "Enable Chat" (the chat is always on): it is shown disabled rather than seem to act.
    myItems.value(S("NetworkingEnableChat"))->setEnabled(false);

    // The check marks the application sets.
    for (const char* name : {"NetworkSharemyURLs", "WindowWorkplace", "WindowDownloader", "WindowDropbox",
                             "WindowMonitor", "OpenImagePreviewWindow"}) {
        // Being checkable, these go through the mark flip that AddItem's trigger handler makes.
        myItems.value(S(name))->setCheckable(true);
    }
}

// nullptr for a name that was never added.
QAction* MenuBar1::Item(const QString& name) const {
    return myItems.value(name, nullptr);
}

bool MenuBar1::IsAutoEnable(const QString& name) const {
    const QAction* item = Item(name);
    return item && item->property("autoEnable").toBool();
}

// Unknown names and all menus count as Kind::Ordinary.
MenuBar1::Kind MenuBar1::ItemKind(const QString& name) const {
    return myKinds.value(name, Kind::Ordinary);
}

// Each call makes a new bar, owned by its parent, that shows the same shared top-level menus.
QMenuBar* MenuBar1::CreateMenuBar(QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("MenuBar1"));
    for (QMenu* menu : std::as_const(myMenus)) {
        bar->addMenu(menu);
    }
    return bar;
}

// A window shown again already holds its actions, so the check keeps them from being added twice.
// Items without a shortcut are not added.
void MenuBar1::InstallShortcuts(QWidget* window) {
    const QList<QAction*> present = window->actions();
    for (const QString& name : std::as_const(myNames)) {
        QAction* item = myItems.value(name);
        if (!item->shortcut().isEmpty() && !present.contains(item)) {
            window->addAction(item);
        }
    }
}

// The application-wide handler, used only when the active window has no binding for the name.
void MenuBar1::Bind(const QString& name, Handler handler) {
    myHandlers.insert(name, std::move(handler));
}

void MenuBar1::BindForWindow(QWidget* window, const QString& name, Handler handler) {
    // Bindings whose window has been destroyed are dropped here. A second binding for the same
    // window and name is kept, but WindowHandler returns the first one.
    myWindowBindings.removeIf([](const WindowBinding& binding) { return binding.myWindow.isNull(); });
    myWindowBindings.append({window, name, std::move(handler)});
}

// Only the active window's bindings count; with no active window there is no window handler.
MenuBar1::Handler MenuBar1::WindowHandler(const QString& name) const {
    const QWidget* active = QApplication::activeWindow();
    if (!active) {
        return {};
    }
    for (const WindowBinding& binding : myWindowBindings) {
        if (binding.myWindow == active && binding.myName == name) {
            return binding.myHandler;
        }
    }
    return {};
}

// For a line edit, Copy needs a selection and normal echo mode, so a password field's text is
// never copied. Cut and Clear need a selection and a writable field. For a text edit, a read-only
// field with a selection enables Copy but not Cut. Any other focus widget enables none of the
// five.
bool MenuBar1::EditItemAvailable(const QString& name) const {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        const bool writable = !line->isReadOnly();
        if (name == u"EditUndo") {
            return writable && line->isUndoAvailable();
        }
        if (name == u"EditCopy") {
            return line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        }
        if (name == u"EditPaste") {
            return writable && ClipboardHasText();
        }
        return writable && line->hasSelectedText();
    }
    QTextEdit* text = qobject_cast<QTextEdit*>(focus);
    QPlainTextEdit* plain = qobject_cast<QPlainTextEdit*>(focus);
    if (!text && !plain) {
        return false;
    }
    const bool writable = text ? !text->isReadOnly() : !plain->isReadOnly();
    const bool selection = text ? text->textCursor().hasSelection() : plain->textCursor().hasSelection();
    const bool undo = text ? text->document()->isUndoAvailable() : plain->document()->isUndoAvailable();
    if (name == u"EditUndo") {
        return writable && undo;
    }
    if (name == u"EditCopy") {
        return selection;
    }
    if (name == u"EditPaste") {
        return writable && ClipboardHasText();
    }
    return writable && selection;
}

// On a line edit, Clear deletes only a selection: del() without one would delete the character
// after the cursor.
void MenuBar1::RunEditItem(const QString& name) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (name == u"EditUndo") {
            line->undo();
        } else if (name == u"EditCut") {
            line->cut();
        } else if (name == u"EditCopy") {
            line->copy();
        } else if (name == u"EditPaste") {
            line->paste();
        } else if (line->hasSelectedText()) {
            line->del();
        }
        return;
    }
    QTextEdit* text = qobject_cast<QTextEdit*>(focus);
    QPlainTextEdit* plain = qobject_cast<QPlainTextEdit*>(focus);
    if (!text && !plain) {
        return;
    }
    if (name == u"EditUndo") {
        text ? text->undo() : plain->undo();
    } else if (name == u"EditCut") {
        text ? text->cut() : plain->cut();
    } else if (name == u"EditCopy") {
        text ? text->copy() : plain->copy();
    } else if (name == u"EditPaste") {
        text ? text->paste() : plain->paste();
    } else {
        // The copied cursor edits the same document; setting it back moves the widget's own cursor
        // to where the deletion left it.
        QTextCursor cursor = text ? text->textCursor() : plain->textCursor();
        cursor.removeSelectedText();
        text ? text->setTextCursor(cursor) : plain->setTextCursor(cursor);
    }
}

// An item is enabled when a handler is bound for the active window or application-wide, or when it
// is an Edit item the focused field can perform. For example, Copy with no handler and a selection
// in a QLineEdit comes out enabled. myEnablingEvent runs last, so whatever it sets stands.
void MenuBar1::UpdateEnabling() {
    for (const QString& name : std::as_const(myNames)) {
        QAction* item = myItems.value(name);
        if (!item->property("autoEnable").toBool() || item->isSeparator()) {
            continue;
        }
        if (mySubmenus.contains(name)) {
            // Menu and submenu titles stay reachable.
            item->setEnabled(true);
            continue;
        }
        const bool bound = myHandlers.contains(name) || bool(WindowHandler(name)) ||
                           (IsEditItem(name) && EditItemAvailable(name));
        item->setEnabled(bound);
    }
    // Optional callback, run after the automatic pass.
    if (myEnablingEvent) {
        myEnablingEvent();
    }
}

// Only an exact match of an enabled item counts; a key that begins a longer sequence does not.
bool MenuBar1::IsEnabledMenuShortcut(const QKeySequence& keys) const {
    for (const QString& name : myNames) {
        // The Edit items do to the focused field what the field itself does with their keys.
        if (IsEditItem(name)) {
            continue;
        }
        const QAction* item = myItems.value(name);
        if (item->isEnabled() && !item->shortcut().isEmpty() &&
            item->shortcut().matches(keys) == QKeySequence::ExactMatch) {
            return true;
        }
    }
    return false;
}

// A handler that returns false leaves the choice unhandled. For Quit, that means no handler, or
// one that returns false, still emits QuitRequested.
void MenuBar1::Choose(const QString& name) {
    bool handled = false;
    if (const Handler handler = WindowHandler(name)) {
        handled = handler();
    } else if (const Handler appHandler = myHandlers.value(name)) {
        handled = appHandler();
    } else if (IsEditItem(name)) {
        RunEditItem(name);
    }
    if (!handled && ItemKind(name) == Kind::Quit) {
        Q_EMIT QuitRequested();
    }
}

bool MenuBar1::eventFilter(QObject* watched, QEvent* event) {
    // Every window of the program answers the menu shortcuts, as a menu bar at the top of the screen would,
    // except a dialog that holds up the program while it is open.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        // Modal dialogs, popups, tooltips, splash screens and the desktop get no menu shortcuts.
        if (window->isWindow() && window->windowModality() == Qt::NonModal && type != Qt::Popup &&
            type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop)
            InstallShortcuts(window);
    }
    // A shortcut follows the same enabling as the menu: bring it up to date before Qt looks the key up.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Ctrl combinations are checked: every menu shortcut here that uses a modifier uses
        // Ctrl.
        if (key->modifiers() & Qt::ControlModifier) {
            UpdateEnabling();
            // Text fields claim Ctrl keys of their own (on X11 Ctrl+E goes to the end of the line, Ctrl+U
            // deletes it, Ctrl+D deletes a character): an enabled menu item's shortcut goes first, from
            // whatever control has the focus. Turned down here, the override leaves the key to the shortcut.
            if (IsEnabledMenuShortcut(QKeySequence(key->keyCombination()))) {
                key->ignore();
                return true;
            }
        }
    }
    // Events pass on unchanged unless an enabled shortcut claimed the key above.
    return QObject::eventFilter(watched, event);
}
