#include "app/App.h"
#include "app/HotKeyWindow.h"
#include "app/PrefsWindow.h"
#include "app/VmAppSubsystems.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/TraceWindow.h"
#include "core/VmPrefKeys.h"
#include "downloads/DownloaderWindow.h"
#include "downloads/VmDownloadManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "support/VmAppTestMain.h"
#include "support/VmModalAnswer.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmScriptedPickers.h"
#include "support/VmWorkplaceFixture.h"
#include "widgets/MenuBar1.h"
#include "widgets/VmFileDialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QWidget* VisibleWindow(const QString& objectName) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == objectName && window->isVisible())
            return window;
    }
    return nullptr;
}

// Every text a window shows its user: title, captions, tool tips, field and list contents, tab and column
// titles, the items of its combo boxes.
QStringList ShownTexts(QWidget* window) {
    QStringList texts{window->windowTitle(), window->toolTip()};
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        texts << control->toolTip();
        if (auto* label = qobject_cast<QLabel*>(control))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            texts << button->text();
        else if (auto* line = qobject_cast<QLineEdit*>(control))
            texts << line->text() << line->placeholderText();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
            texts << plain->toPlainText();
        else if (auto* rich = qobject_cast<QTextEdit*>(control))
            texts << rich->toPlainText();
        else if (auto* box = qobject_cast<QGroupBox*>(control))
            texts << box->title();
        else if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts << tabs->tabText(tab);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            for (int item = 0; item < combo->count(); ++item)
                texts << combo->itemText(item);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(control); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            for (int column = 0; column < model->columnCount(); ++column) {
                texts << model->headerData(column, Qt::Horizontal).toString();
                for (int row = 0; row < std::min(model->rowCount(), 100); ++row)
                    texts << model->index(row, column).data().toString();
            }
        }
    }
    return texts;
}

// The controls of a window that take the keyboard focus, in the order of its children.
QList<QWidget*> FocusableControls(QWidget* window) {
    QList<QWidget*> controls;
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // A control that hands its focus on (a tab panel to its tab bar) is reached through that one.
        if (child->window() == window && (child->focusPolicy() & Qt::TabFocus) && !child->focusProxy() &&
            child->isVisibleTo(window) && child->isEnabled())
            controls << child;
    }
    return controls;
}

// Every window but the collection window goes, so each case starts from one window.
void CloseOtherWindows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->objectName() != u"WorkplaceWindow")
            window->close();
    }
    QTest::qWait(0);
}

// Closes the window the way the user does: its close box (the window manager's close request), or Ctrl+W
// pressed where its focus is.
void CloseAsTheUserDoes(QWidget* window, const QString& how) {
    if (how == u"close box") {
        QVERIFY(window->windowHandle());
        window->windowHandle()->close();
        return;
    }
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(focused, Qt::Key_W, Qt::ControlModifier);
}

// Presses Ctrl and the key in the window, where its focus is.
void PressInWindow(QWidget* window, Qt::Key key) {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(focused, key, Qt::ControlModifier);
}

int ActiveDownloads() {
    return App::Instance()->GetDownloadManager()->GetUBoundOfActives() + 1;
}

// The desktop's documents folder, as its user-dirs file names it.
void SetDocumentsFolder(const QString& folder) {
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/user-dirs.dirs"_s);
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + folder.toUtf8() + "\"\n");
}

// The collection as the row wants it: with a change not yet saved, whose question the user answers "Don't
// save", or saved.
void MakeUnsavedOrSaved(WorkplaceWindow* collection, bool unsaved, VmScriptedDialogs& dialogs) {
    if (unsaved) {
        collection->GetURLManager()->AppendUrl(
            u"http://unsaved.example/%1"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        dialogs.ScriptAnswer(VmDialogButton::Alternate);
    } else {
        collection->GetURLManager()->SaveToFile(QFileInfo(), true);
    }
}

} // namespace

// The program's windows as the program puts them together (every subsystem installed): the menu shortcuts
// reach their items from every window, the items nothing handles look disabled, and the real file and folder
// pickers start in the user's documents folder when no document points elsewhere.
class TestAppWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        App& app = *App::Instance();
        VmInstallSubsystems(app);
        QSignalSpy opened(&app, &App::Opened);
        app.Start();
        QVERIFY(opened.wait(5000));
        CloseOtherWindows();
        myCollection = app.GetLocalWorkplace()->Window();
        QVERIFY(myCollection->isVisible());
        // A question of Quit's, as the network disk asks about a save under way: it counts how often it is
        // asked and stops the quit unless a test lets it go on.
        app.AddQuitQuestion([this] {
            ++myQuitQuestions;
            return myQuitAllowed;
        });
        // Downloads go to a folder of the test's, from a server that holds every request.
        QVERIFY(myDownloads.isValid());
        app.GetPreferences()->SetProperty(VmPrefKey::kLocalFolder, VmValue(myDownloads.path()));
        myServer.SetDefaultAnswer(VmScriptedHttpServer::Held());
    }

    // Each case starts with a collection window open, also after a case that closed it and failed, and with
    // the test's download folder, also after a case that took it away.
    void init() {
        myQuitQuestions = 0;
        myQuitAllowed = false;
        App::Instance()->GetPreferences()->SetProperty(VmPrefKey::kLocalFolder, VmValue(myDownloads.path()));
        myCollection = App::Instance()->DefaultWorkplace()->Window();
        myCollection->show();
    }

    void menuShortcutsFromEveryWindow_data() {
        QTest::addColumn<QString>("opener");  // the menu item that opens the window with the focus
        QTest::addColumn<QString>("window");  // that window's class
        QTest::addColumn<int>("key");         // pressed with Ctrl
        QTest::addColumn<QString>("reached"); // the window the key's item shows (and activates)
        QTest::newRow("downloader, Ctrl+1")
            << u"WindowDownloader"_s << u"DownloaderWindow"_s << int(Qt::Key_1) << u"WorkplaceWindow"_s;
        QTest::newRow("downloader, Ctrl+3")
            << u"WindowDownloader"_s << u"DownloaderWindow"_s << int(Qt::Key_3) << u"DropWindow"_s;
        QTest::newRow("downloader, Ctrl+4")
            << u"WindowDownloader"_s << u"DownloaderWindow"_s << int(Qt::Key_4) << u"DLMonitorWindow"_s;
        QTest::newRow("bandwidth monitor, Ctrl+1")
            << u"WindowMonitor"_s << u"DLMonitorWindow"_s << int(Qt::Key_1) << u"WorkplaceWindow"_s;
        QTest::newRow("bandwidth monitor, Ctrl+2")
            << u"WindowMonitor"_s << u"DLMonitorWindow"_s << int(Qt::Key_2) << u"DownloaderWindow"_s;
        QTest::newRow("image preview, Ctrl+3")
            << u"OpenImagePreviewWindow"_s << u"PreviewImageWindow"_s << int(Qt::Key_3) << u"DropWindow"_s;
        QTest::newRow("functional overview, Ctrl+4")
            << u"FunctionalOverviewMenu"_s << u"ENFunctionWindow"_s << int(Qt::Key_4) << u"DLMonitorWindow"_s;
        QTest::newRow("assistant, Ctrl+5")
            << u"HelpAssitent"_s << u"AssistWindow"_s << int(Qt::Key_5) << u"PreviewImageWindow"_s;
        QTest::newRow("drop box, Ctrl+1")
            << u"WindowDropbox"_s << u"DropWindow"_s << int(Qt::Key_1) << u"WorkplaceWindow"_s;
    }

    // The Window menu's shortcuts, pressed while another window of the program has the focus.
    void menuShortcutsFromEveryWindow() {
        QFETCH(QString, opener);
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(QString, reached);
        CloseOtherWindows();
        MenuBar1::Instance()->Choose(opener);
        QWidget* focused = VisibleWindow(window);
        QVERIFY(focused);
        focused->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(focused));
        if (reached != u"WorkplaceWindow")
            QVERIFY(!VisibleWindow(reached));
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : focused;
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
        QTRY_VERIFY(VisibleWindow(reached));
        if (reached == u"WorkplaceWindow")
            QTRY_COMPARE(QApplication::activeWindow(), myCollection.data());
    }

    // Nothing handles "Enable Chat": it looks disabled when its menu opens, beside the chat item that works.
    void enableChatLooksDisabled() {
        QMenu* network = MenuBar1::Instance()->Item(u"FileTovrinNetwork"_s)->menu();
        QVERIFY(network);
        network->popup(QPoint(10, 10));
        QTRY_VERIFY(network->isVisible());
        QVERIFY(!MenuBar1::Instance()->Item(u"NetworkingEnableChat"_s)->isEnabled());
        QVERIFY(MenuBar1::Instance()->Item(u"NetworkChat"_s)->isEnabled());
        network->close();
    }

    void pickersStartInTheDocumentsFolder_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("documentsExist");
        for (const bool exist : {true, false}) {
            const char* where = exist ? "documents" : "no documents folder";
            QTest::addRow("Save of a new collection, %s", where) << u"FileSave"_s << exist;
            QTest::addRow("Save As without a document, %s", where) << u"FileSaveAs"_s << exist;
            QTest::addRow("Open without a document, %s", where) << u"FileOpen"_s << exist;
            QTest::addRow("import folder, %s", where) << u"ImportFolderMenu"_s << exist;
            QTest::addRow("preferences' local folder, %s", where) << u"HelpPreferences"_s << exist;
        }
    }

    // The real pickers, answered from inside their own modal loop, start in the documents folder (the home
    // folder when there is none), not in the folder the program was started from.
    void pickersStartInTheDocumentsFolder() {
        QFETCH(QString, item);
        QFETCH(bool, documentsExist);
        QTemporaryDir documents;
        const QString folder = documentsExist ? documents.path() : documents.path() + u"/gone"_s;
        SetDocumentsFolder(folder);
        const QString expected = documentsExist ? QFileInfo(folder).canonicalFilePath() : QDir::homePath();
        QVERIFY(QDir::currentPath() != expected);
        App::Instance()->SetCurrentOpenFI(std::nullopt);
        VmFileDialogs* scripted = VmFileDialogs::Replace(nullptr);
        QString started;
        VmModalAnswer<QFileDialog> answer([&started](QFileDialog& dialog) {
            started = QFileInfo(dialog.directory().absolutePath()).canonicalFilePath();
            dialog.reject();
        });
        if (item == u"HelpPreferences") {
            // The preferences' own folder picker, behind its Select button.
            PrefsWindow* preferences = App::Instance()->GetPrefsWindow();
            preferences->show();
            preferences->findChild<QPushButton*>(u"BevelButton1"_s)->click();
            preferences->close();
        } else {
            MenuBar1::Instance()->Choose(item);
        }
        VmFileDialogs::Replace(scripted);
        QCOMPARE(answer.Answered(), 1);
        QCOMPARE(started, expected);
        CloseOtherWindows();
    }

    void closeKeyClosesEveryWindow_data() {
        QTest::addColumn<QString>("window");
        for (const char* window :
             {"DownloaderWindow",  "DLMonitorWindow",    "MultiloadWindow",   "DiscoverWindow",
              "SharesWindow",      "ChatWindow",         "SaveToIDiskWindow", "LoadFromIDiskWindow",
              "InternetTVRWindow", "PreviewImageWindow", "PreviewHelpWindow", "QTPreview",
              "QTInfoWindow",      "AboutWindow",        "AssistWindow",      "ENFunctionWindow",
              "SendFeedback",      "PrefsWindow",        "ProfileWindow",     "WorkplaceDrawerWindow",
              "HotKeyWindow"})
            QTest::newRow(window) << QString::fromLatin1(window);
    }

    // Every window with a close box closes on Ctrl+W, whatever control of it has the focus: the key goes to
    // the focused control as a user's key press does.
    void closeKeyClosesEveryWindow() {
        QFETCH(QString, window);
        VmScriptedDialogs dialogs;
        const auto open = [&window]() -> QWidget* {
            if (window == u"PrefsWindow")
                MenuBar1::Instance()->Choose(u"HelpPreferences"_s);
            else if (window == u"ProfileWindow")
                MenuBar1::Instance()->Choose(u"HelpSystemSanity"_s);
            else if (window == u"WorkplaceDrawerWindow")
                qobject_cast<WorkplaceWindow*>(App::Instance()->GetLocalWorkplace()->Window())
                    ->ToogleDrawer();
            else if (window == u"HotKeyWindow")
                HotKeyWindow::Instance()->show();
            else if (window == u"PreviewHelpWindow")
                App::Instance()
                    ->ShowWindow(u"PreviewImageWindow"_s)
                    ->findChild<QAbstractButton*>(u"BevelButton1"_s)
                    ->click();
            else
                App::Instance()->ShowWindow(window);
            QWidget* shown = VisibleWindow(window);
            if (shown) {
                shown->raise();
                shown->activateWindow();
            }
            return shown;
        };
        CloseOtherWindows();
        QWidget* first = open();
        QVERIFY(first);
        QVERIFY(QTest::qWaitForWindowActive(first));
        const qsizetype controls = FocusableControls(first).size();
        // -1: the focus where the window put it when it opened.
        for (qsizetype index = -1; index < controls; ++index) {
            CloseOtherWindows();
            const QPointer<QWidget> shown = open();
            QVERIFY(shown);
            QVERIFY(QTest::qWaitForWindowActive(shown));
            if (index >= 0) {
                QWidget* control = FocusableControls(shown).value(index);
                QVERIFY(control);
                control->setFocus(Qt::TabFocusReason);
                QTRY_COMPARE(QApplication::focusWidget(), control);
            }
            QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : shown.data();
            const QString name =
                QString::fromLatin1(focused->metaObject()->className()) + u' ' + focused->objectName();
            QTest::keyClick(focused, Qt::Key_W, Qt::ControlModifier);
            QTRY_VERIFY2(!shown || !shown->isVisible(), qPrintable(u"focus on "_s + name));
        }
        CloseOtherWindows();
    }

    void closeKeyCancelsModalDialogs_data() {
        QTest::addColumn<QString>("opener"); // what the user does in the collection window
        QTest::newRow("URL editor, Ctrl+E") << u"Ctrl+E"_s;
        QTest::newRow("Smart Group editor, its button") << u"NewSGButton"_s;
        QTest::newRow("file picker, Ctrl+O") << u"Ctrl+O"_s;
    }

    // A dialog that holds the program up closes on Ctrl+W as on its close box, whatever control has the
    // focus, and nothing it would have done is done.
    void closeKeyCancelsModalDialogs() {
        QFETCH(QString, opener);
        CloseOtherWindows();
        auto* collection = qobject_cast<WorkplaceWindow*>(myCollection);
        if (collection->GetURLManager()->IsNewURL(u"http://one.example/f1.pdf"_s))
            collection->GetURLManager()->AppendUrl(u"http://one.example/f1.pdf"_s);
        collection->UpdateAllViews();
        collection->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(collection));
        VmWorkplaceFixture::SelectURLRows(collection, {0});
        const int urls = collection->GetURLManager()->GetNrOfURLs();
        const int groups = collection->GetURLManager()->GetNrOfCategories();
        QStringList focused;
        VmModalAnswer<QDialog> answer([&focused](QDialog& dialog) {
            QWidget* control = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
            focused << QString::fromLatin1(dialog.metaObject()->className()) + u' ' + control->objectName();
            QTest::keyClick(control, Qt::Key_W, Qt::ControlModifier);
        });
        // The real file picker, not the tests' scripted one.
        VmFileDialogs* scripted = VmFileDialogs::Replace(nullptr);
        if (opener.startsWith(u"Ctrl+"_s)) {
            QWidget* control = QApplication::focusWidget() ? QApplication::focusWidget() : collection;
            QTest::keyClick(control, Qt::Key(opener.back().unicode()), Qt::ControlModifier);
        } else {
            collection->findChild<QAbstractButton*>(opener)->click();
        }
        VmFileDialogs::Replace(scripted);
        QCOMPARE(answer.Answered(), 1);
        QVERIFY2(!QApplication::activeModalWidget(), qPrintable(focused.join(u", "_s)));
        QCOMPARE(collection->GetURLManager()->GetNrOfURLs(), urls);
        QCOMPARE(collection->GetURLManager()->GetNrOfCategories(), groups);
        CloseOtherWindows();
    }

    // Ctrl+U opens the Multiload window modal for the whole program, so nothing of the program can come over
    // it until it is done: it takes the focus at once.
    void multiloadHoldsTheProgram() {
        CloseOtherWindows();
        auto* collection = qobject_cast<WorkplaceWindow*>(myCollection);
        if (collection->GetURLManager()->IsNewURL(u"http://one.example/f1.pdf"_s))
            collection->GetURLManager()->AppendUrl(u"http://one.example/f1.pdf"_s);
        collection->UpdateAllViews();
        MenuBar1::Instance()->Choose(u"WindowDownloader"_s);
        QVERIFY(VisibleWindow(u"DownloaderWindow"_s));
        collection->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(collection));
        VmWorkplaceFixture::SelectURLRows(collection, {0});
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : collection;
        QTest::keyClick(focused, Qt::Key_U, Qt::ControlModifier);
        const QPointer<QWidget> multiload = VisibleWindow(u"MultiloadWindow"_s);
        QVERIFY(multiload);
        QCOMPARE(QApplication::activeModalWidget(), multiload.data());
        QTRY_COMPARE(QApplication::activeWindow(), multiload.data());
        CloseOtherWindows();
        QTRY_VERIFY(!multiload);
    }

    void closingTheCollectionLeavesTheProgram_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("unsaved"); // answered "Don't save"
        QTest::newRow("close box") << u"close box"_s << false;
        QTest::newRow("Ctrl+W") << u"Ctrl+W"_s << false;
        QTest::newRow("close box, unsaved changes") << u"close box"_s << true;
        QTest::newRow("Ctrl+W, unsaved changes") << u"Ctrl+W"_s << true;
    }

    // With the downloader open and a download running, closing the collection window leaves the program, the
    // downloader and the download as they were, and asks nothing but about unsaved changes; Ctrl+1 in the
    // downloader brings a collection window again.
    void closingTheCollectionLeavesTheProgram() {
        QFETCH(QString, how);
        QFETCH(bool, unsaved);
        CloseOtherWindows();
        VmTerminatorRecorder terminator;
        VmScriptedDialogs dialogs;
        PressInWindow(myCollection, Qt::Key_2);
        const QPointer<QWidget> downloader = VisibleWindow(u"DownloaderWindow"_s);
        QVERIFY(downloader);
        DownloaderWindow::Instance()->AppendURL(myServer.BaseUrl() + u"/large.bin"_s);
        QTRY_COMPARE(myServer.HeldCount(), 1);
        QCOMPARE(ActiveDownloads(), 1);
        auto* collection = qobject_cast<WorkplaceWindow*>(myCollection);
        MakeUnsavedOrSaved(collection, unsaved, dialogs);
        CloseAsTheUserDoes(collection, how);
        QTRY_VERIFY(!collection->isVisible());
        QTest::qWait(200);
        QCOMPARE(dialogs.Shown().size(), unsaved ? 1 : 0);
        QCOMPARE(myQuitQuestions, 0);
        QVERIFY(terminator.QuitCodes().isEmpty());
        QVERIFY(downloader && downloader->isVisible());
        QCOMPARE(ActiveDownloads(), 1);
        QCOMPARE(myServer.HeldCount(), 1);
        QVERIFY(!App::Instance()->IsAboutToQuit());

        PressInWindow(downloader, Qt::Key_1);
        QTRY_VERIFY(App::Instance()->GetLocalWorkplace());
        myCollection = App::Instance()->GetLocalWorkplace()->Window();
        QTRY_COMPARE(QApplication::activeWindow(), myCollection.data());
        QCOMPARE(ActiveDownloads(), 1);
        App::Instance()->GetDownloadManager()->StopAllDownloads();
        myServer.ReleaseHeld(VmScriptedHttpServer::Reply(404, "gone"));
        CloseOtherWindows();
    }

    void cancelledQuitKeepsEveryWindow_data() {
        QTest::addColumn<QString>("where");  // the window the user quits from
        QTest::addColumn<QString>("how");    // Ctrl+Q, or closing that window when it is the last
        QTest::addColumn<QString>("others"); // the windows open beside the collection window
        QTest::newRow("Ctrl+Q in the downloader")
            << u"DownloaderWindow"_s << u"Ctrl+Q"_s << u"DownloaderWindow"_s;
        QTest::newRow("Ctrl+Q in the bandwidth monitor")
            << u"DLMonitorWindow"_s << u"Ctrl+Q"_s << u"DownloaderWindow DLMonitorWindow"_s;
        QTest::newRow("Ctrl+Q in the collection window")
            << u"WorkplaceWindow"_s << u"Ctrl+Q"_s << u"DownloaderWindow DLMonitorWindow"_s;
        QTest::newRow("the last window closed, its drawer open")
            << u"WorkplaceWindow"_s << u"close box"_s << u"WorkplaceDrawerWindow"_s;
        QTest::newRow("the last window closed by Ctrl+W, the hot-key window open")
            << u"WorkplaceWindow"_s << u"Ctrl+W"_s << u"HotKeyWindow"_s;
    }

    // Quit with unsaved changes in the collection, a download running in the downloader when it is open:
    // Quit's questions come first, the collection's own among them, before any window closes. Cancel in the
    // collection's question leaves every window as it was and the download running.
    void cancelledQuitKeepsEveryWindow() {
        QFETCH(QString, where);
        QFETCH(QString, how);
        QFETCH(QString, others);
        CloseOtherWindows();
        VmTerminatorRecorder terminator;
        VmScriptedDialogs dialogs;
        myQuitAllowed = true;
        auto* collection = qobject_cast<WorkplaceWindow*>(myCollection);
        // Whatever the outcome, the next case starts with no download and nothing unsaved.
        const auto tidy = qScopeGuard([this] {
            App::Instance()->GetDownloadManager()->StopAllDownloads();
            myServer.ReleaseHeld(VmScriptedHttpServer::Reply(404, "gone"));
            if (VmWorkplace* local = App::Instance()->GetLocalWorkplace())
                local->GetURLManager()->SaveToFile(QFileInfo(), true);
            CloseOtherWindows();
        });
        const QStringList opened = others.split(u' ');
        const bool downloading = opened.contains(u"DownloaderWindow"_s);
        // Each window opened from the collection window by its key, and in front once it has the keyboard.
        const auto openByKey = [collection](Qt::Key key, const QString& window) {
            PressInWindow(collection, key);
            QTRY_VERIFY(VisibleWindow(window));
            QTRY_COMPARE(QApplication::activeWindow(), VisibleWindow(window));
        };
        if (downloading) {
            openByKey(Qt::Key_2, u"DownloaderWindow"_s);
            DownloaderWindow::Instance()->AppendURL(myServer.BaseUrl() + u"/quit.bin"_s);
            QTRY_COMPARE(myServer.HeldCount(), 1);
        }
        if (opened.contains(u"DLMonitorWindow"_s))
            openByKey(Qt::Key_4, u"DLMonitorWindow"_s);
        if (opened.contains(u"WorkplaceDrawerWindow"_s))
            collection->ToogleDrawer();
        if (opened.contains(u"HotKeyWindow"_s))
            HotKeyWindow::Instance()->show();
        for (const QString& window : opened)
            QTRY_VERIFY2(VisibleWindow(window), qPrintable(window));
        collection->GetURLManager()->AppendUrl(
            u"http://unsaved.example/%1"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        dialogs.ScriptAnswer(VmDialogButton::Cancel);
        QWidget* window = VisibleWindow(where);
        QVERIFY(window);
        if (how == u"Ctrl+Q")
            PressInWindow(window, Qt::Key_Q);
        else
            CloseAsTheUserDoes(window, how);
        QTest::qWait(100);
        QCOMPARE(dialogs.Messages(), QStringList{u"Save unsaved changes to new file?"_s});
        QVERIFY(terminator.QuitCodes().isEmpty());
        QVERIFY(!App::Instance()->IsAboutToQuit());
        QVERIFY(collection->isVisible());
        for (const QString& other : opened)
            QVERIFY2(VisibleWindow(other), qPrintable(other + u" closed"_s));
        if (downloading) {
            QCOMPARE(ActiveDownloads(), 1);
            QCOMPARE(myServer.HeldCount(), 1);
        }
    }

    // The first Ctrl+D of the run opens the downloader, which the window manager shows without the keyboard:
    // the keys the user types on in the collection window still act there. Delete removes the selected link,
    // and Ctrl+W asks about the change that left unsaved (Cancel keeps the window).
    void keysActWhereTheKeyboardIs() {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("the offscreen platform gives every window it shows the keyboard (run-with-openbox)");
        CloseOtherWindows();
        QVERIFY(!VisibleWindow(u"DownloaderWindow"_s));
        VmScriptedDialogs dialogs;
        auto* collection = qobject_cast<WorkplaceWindow*>(myCollection);
        VmUrlManager* store = collection->GetURLManager();
        const auto tidy = qScopeGuard([this, store] {
            App::Instance()->GetDownloadManager()->StopAllDownloads();
            myServer.ReleaseHeld(VmScriptedHttpServer::Reply(404, "gone"));
            store->SaveToFile(QFileInfo(), true);
            CloseOtherWindows();
        });
        const QString address = myServer.BaseUrl() + u"/keys.bin"_s;
        if (store->IsNewURL(address))
            store->AppendUrl(address);
        store->SaveToFile(QFileInfo(), true);
        collection->UpdateAllViews();
        collection->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(collection));
        auto* list = collection->findChild<QAbstractItemView*>(u"URLListBox"_s);
        const QModelIndexList rows =
            collection->URLModel()->match(collection->URLModel()->index(0, 2), Qt::DisplayRole, address);
        QCOMPARE(rows.size(), 1);
        VmWorkplaceFixture::SelectURLRows(collection, {rows.first().row()});
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        const int links = store->GetNrOfURLs();

        QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY(VisibleWindow(u"DownloaderWindow"_s));
        QVERIFY(QTest::qWaitForWindowExposed(VisibleWindow(u"DownloaderWindow"_s)));
        QTRY_COMPARE(myServer.HeldCount(), 1);
        QCOMPARE(QApplication::activeWindow(), collection);
        QCOMPARE(QApplication::focusWidget(), list);

        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(store->GetNrOfURLs(), links - 1);
        QVERIFY(store->IsNewURL(address));
        dialogs.ScriptAnswer(VmDialogButton::Cancel);
        QTest::keyClick(list, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(dialogs.Messages(), QStringList{u"Save unsaved changes to new file?"_s});
        QVERIFY(collection->isVisible());
    }

    void menuKeysWithoutACollectionWindow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("reached"); // the window shown, or "quit" for Quit's questions
        QTest::newRow("Ctrl+1 Collection") << int(Qt::Key_1) << u"WorkplaceWindow"_s;
        QTest::newRow("Ctrl+3 Dropbox") << int(Qt::Key_3) << u"DropWindow"_s;
        QTest::newRow("Ctrl+4 Bandwidth Monitor") << int(Qt::Key_4) << u"DLMonitorWindow"_s;
        QTest::newRow("Ctrl+5 Image Preview") << int(Qt::Key_5) << u"PreviewImageWindow"_s;
        QTest::newRow("Ctrl+? Functional Overview") << int(Qt::Key_Question) << u"ENFunctionWindow"_s;
        QTest::newRow("Ctrl+Q Quit") << int(Qt::Key_Q) << u"quit"_s;
    }

    // The downloader alone, no collection window open: the menu keys work from it. Quit asks its questions
    // (here the test's question stops it, and every window stays).
    void menuKeysWithoutACollectionWindow() {
        QFETCH(int, key);
        QFETCH(QString, reached);
        CloseOtherWindows();
        VmTerminatorRecorder terminator;
        PressInWindow(myCollection, Qt::Key_2);
        const QPointer<QWidget> downloader = VisibleWindow(u"DownloaderWindow"_s);
        QVERIFY(downloader);
        myCollection->close();
        QTRY_VERIFY(!VisibleWindow(u"WorkplaceWindow"_s));
        QVERIFY(downloader->isVisible());
        PressInWindow(downloader, Qt::Key(key));
        if (reached == u"quit") {
            QCOMPARE(myQuitQuestions, 1);
            QVERIFY(terminator.QuitCodes().isEmpty());
            QVERIFY(downloader->isVisible());
        } else {
            QTRY_VERIFY(VisibleWindow(reached));
        }
        QCOMPARE(bool(VisibleWindow(u"WorkplaceWindow"_s)), reached == u"WorkplaceWindow");
        CloseOtherWindows();
    }

    void closingTheLastWindowIsQuit_data() {
        QTest::addColumn<QString>("last");   // the window closed
        QTest::addColumn<QString>("others"); // windows open beside it, which do not keep the program
        QTest::addColumn<QString>("how");
        for (const char* how : {"close box", "Ctrl+W"}) {
            QTest::addRow("collection window, %s", how)
                << u"WorkplaceWindow"_s << QString() << QString::fromLatin1(how);
            QTest::addRow("downloader, %s", how)
                << u"DownloaderWindow"_s << QString() << QString::fromLatin1(how);
            QTest::addRow("bandwidth monitor, %s", how)
                << u"DLMonitorWindow"_s << QString() << QString::fromLatin1(how);
            QTest::addRow("image preview, %s", how)
                << u"PreviewImageWindow"_s << QString() << QString::fromLatin1(how);
        }
        QTest::newRow("drop box, close box") << u"DropWindow"_s << QString() << u"close box"_s;
        QTest::newRow("collection window, its drawer open")
            << u"WorkplaceWindow"_s << u"WorkplaceDrawerWindow"_s << u"close box"_s;
        QTest::newRow("collection window, the hot-key window open")
            << u"WorkplaceWindow"_s << u"HotKeyWindow"_s << u"Ctrl+W"_s;
    }

    // Closing the program's last window is Quit: its questions come first, before the window goes, and a
    // question that stops the quit keeps the window open and the program running. Drawers and the hot-key
    // window keep no program running.
    void closingTheLastWindowIsQuit() {
        QFETCH(QString, last);
        QFETCH(QString, others);
        QFETCH(QString, how);
        CloseOtherWindows();
        VmTerminatorRecorder terminator;
        VmScriptedDialogs dialogs;
        qobject_cast<WorkplaceWindow*>(myCollection)->GetURLManager()->SaveToFile(QFileInfo(), true);
        QWidget* window = myCollection;
        if (last != u"WorkplaceWindow") {
            const QMap<QString, QString> openers{{u"DownloaderWindow"_s, u"WindowDownloader"_s},
                                                 {u"DLMonitorWindow"_s, u"WindowMonitor"_s},
                                                 {u"PreviewImageWindow"_s, u"OpenImagePreviewWindow"_s},
                                                 {u"DropWindow"_s, u"WindowDropbox"_s}};
            MenuBar1::Instance()->Choose(openers.value(last));
            window = VisibleWindow(last);
            QVERIFY(window);
            myCollection->close();
            QTRY_VERIFY(!myCollection || !myCollection->isVisible());
            QCOMPARE(myQuitQuestions, 0);
        }
        if (others == u"WorkplaceDrawerWindow")
            qobject_cast<WorkplaceWindow*>(myCollection)->ToogleDrawer();
        else if (others == u"HotKeyWindow")
            HotKeyWindow::Instance()->show();
        if (!others.isEmpty())
            QTRY_VERIFY(VisibleWindow(others));
        CloseAsTheUserDoes(window, how);
        QCOMPARE(myQuitQuestions, 1);
        QTest::qWait(100);
        QCOMPARE(myQuitQuestions, 1);
        QVERIFY(window->isVisible());
        QVERIFY(terminator.QuitCodes().isEmpty());
        QVERIFY(!App::Instance()->IsAboutToQuit());
        QVERIFY(dialogs.Shown().isEmpty());
        CloseOtherWindows();
    }

    void textsNameTheProgramVorl_data() {
        QTest::addColumn<QString>("window");
        for (const char* window :
             {"WorkplaceWindow",     "DownloaderWindow",  "DLMonitorWindow",    "MultiloadWindow",
              "DiscoverWindow",      "SharesWindow",      "ChatWindow",         "SaveToIDiskWindow",
              "LoadFromIDiskWindow", "InternetTVRWindow", "PreviewImageWindow", "QTPreview",
              "QTInfoWindow",        "AboutWindow",       "AssistWindow",       "ENFunctionWindow",
              "SendFeedback",        "PrefsWindow",       "DropWindow",         "HotKeyWindow"})
            QTest::newRow(window) << QString::fromLatin1(window);
    }

    // Whatever a window shows its user names the program "Vorl" and names this platform's keys; the older
    // name lives on only where nobody reads it (preference keys, file names, the sharing group).
    void textsNameTheProgramVorl() {
        QFETCH(QString, window);
        QWidget* shown = nullptr;
        if (window == u"WorkplaceWindow") {
            shown = myCollection;
        } else if (window == u"PrefsWindow") {
            shown = App::Instance()->GetPrefsWindow();
        } else if (window == u"HotKeyWindow") {
            shown = HotKeyWindow::Instance();
        } else if (window == u"DropWindow") {
            MenuBar1::Instance()->Choose(u"WindowDropbox"_s);
            shown = VisibleWindow(window);
        } else {
            shown = App::Instance()->ShowWindow(window);
        }
        QVERIFY(shown);
        static const QRegularExpression wrong(u"tovrin|\\b(Option|Apple|Command|Cmd)[-+]"_s,
                                              QRegularExpression::CaseInsensitiveOption);
        QStringList faults;
        for (const QString& text : ShownTexts(shown)) {
            if (text.contains(wrong))
                faults << text;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u" | "_s)));
        CloseOtherWindows();
    }

    void copyToDownloadsWithoutAFolder_data() {
        QTest::addColumn<bool>("folderDeleted"); // false: no download folder set
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("preferenceDialogs");
        const QString delayed = u"Download delayed, since no local folder defined.\r\rPlease select a local "
                                u"folder in 'Preferences...' and try again "_s;
        QTest::newRow("no folder, none chosen")
            << false
            << QStringList{u"Please select a local folder to save downloaded files.\r\rWithout a local "
                           u"folder, Vorl can't save your downloaded files on your system."_s,
                           delayed}
            << 1;
        QTest::newRow("folder deleted")
            << true
            << QStringList{u"Your local folder doesn't exist (any longer).\r\rLocal "
                           u"folder preference value reset."_s,
                           delayed}
            << 0;
    }

    // Ctrl+D on two selected links without a usable download folder: the folder is checked once for both,
    // the user is told why nothing was queued, and nothing is.
    void copyToDownloadsWithoutAFolder() {
        QFETCH(bool, folderDeleted);
        QFETCH(QStringList, messages);
        QFETCH(int, preferenceDialogs);
        CloseOtherWindows();
        VmScriptedDialogs dialogs;
        QString folder;
        if (folderDeleted) {
            QTemporaryDir gone;
            folder = gone.path();
        }
        QVERIFY(!folder.isEmpty() == folderDeleted && !QFileInfo::exists(folder));
        App::Instance()->GetPreferences()->SetProperty(u"Tovrin_LocalFolder"_s, VmValue(folder));
        // The preferences dialog, closed without a folder chosen.
        VmModalAnswer<PrefsWindow> preferences(
            [](PrefsWindow& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
        auto* collection = qobject_cast<WorkplaceWindow*>(myCollection);
        for (const QString& address : {u"http://one.example/a.zip"_s, u"http://two.example/b.zip"_s}) {
            if (collection->GetURLManager()->IsNewURL(address))
                collection->GetURLManager()->AppendUrl(address);
        }
        collection->UpdateAllViews();
        collection->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(collection));
        VmWorkplaceFixture::SelectURLRows(collection, {0, 1});
        QCOMPARE(collection->SelCount(), 2);
        auto* list = collection->findChild<QAbstractItemView*>(u"URLListBox"_s);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        // The menu item follows the selection as soon as the program is idle again.
        QTRY_VERIFY(MenuBar1::Instance()->Item(u"URLDownload"_s)->isEnabled());
        QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(dialogs.Messages(), messages);
        QCOMPARE(preferences.Answered(), preferenceDialogs);
        VmDownloadManager* queue = App::Instance()->GetDownloadManager();
        QCOMPARE(queue->GetUBoundOfWaitings(), -1);
        QCOMPARE(queue->GetUBoundOfActives(), -1);
        QCOMPARE(App::Instance()->GetPreferences()->GetProperty(u"Tovrin_LocalFolder"_s).ToText(), QString());
        CloseOtherWindows();
    }

    void sendingFormHoldsTheQuit_data() {
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing unsaved") << false;
        QTest::newRow("unsaved changes") << true;
    }

    // The feedback form refuses to close while it sends. Quit, asked for with the form sending behind the
    // collection window and its drawer, is refused before any window closes and before anybody is asked
    // anything: every window stays, and the form, in front now, goes on sending.
    void sendingFormHoldsTheQuit() {
        QFETCH(bool, unsaved);
        CloseOtherWindows();
        VmTerminatorRecorder terminator;
        VmScriptedDialogs dialogs;
        myQuitAllowed = true;
        const QByteArray makerServer = qgetenv("VORL_MAKER_SERVER");
        qputenv("VORL_MAKER_SERVER", myServer.BaseUrl().toUtf8());
        auto* collection = qobject_cast<WorkplaceWindow*>(myCollection);
        QPointer<QWidget> form;
        const auto tidy = qScopeGuard([&] {
            qputenv("VORL_MAKER_SERVER", makerServer);
            myServer.ReleaseHeld(VmScriptedHttpServer::Reply(200, "thanks"));
            if (form)
                QTRY_VERIFY(form->findChild<QPushButton*>(u"aCloseButton"_s)->isEnabled());
            if (form)
                form->close();
            if (VmWorkplace* local = App::Instance()->GetLocalWorkplace())
                local->GetURLManager()->SaveToFile(QFileInfo(), true);
            CloseOtherWindows();
        });
        // Were the collection window asked, the user would let its changes go.
        MakeUnsavedOrSaved(collection, unsaved, dialogs);
        collection->ToogleDrawer();
        QTRY_VERIFY(VisibleWindow(u"WorkplaceDrawerWindow"_s));
        MenuBar1::Instance()->Choose(u"kLHelpFeedback"_s);
        form = VisibleWindow(u"SendFeedback"_s);
        QVERIFY(form);
        const int held = myServer.HeldCount();
        QTest::mouseClick(form->findChild<QPushButton*>(u"PushButton1"_s), Qt::LeftButton);
        QTRY_COMPARE(myServer.HeldCount(), held + 1);
        // The collection window comes in front of the form, as a click on it makes the window manager do.
        collection->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(collection));
        // The quit the toolkit hands the program, as the session's end or the Major Problem window's Quit
        // asks for it.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(App::Instance(), &quit);
        QTest::qWait(100);
        for (const QString& window : {u"WorkplaceWindow"_s, u"WorkplaceDrawerWindow"_s, u"SendFeedback"_s})
            QVERIFY2(VisibleWindow(window), qPrintable(window + u" closed"_s));
        QVERIFY(terminator.QuitCodes().isEmpty());
        QVERIFY(!App::Instance()->IsAboutToQuit());
        QCOMPARE(myQuitQuestions, 0);
        QCOMPARE(dialogs.Messages(), QStringList());
        QCOMPARE(collection->GetURLManager()->IsDirty(), unsaved);
        // The form that holds the quit comes to the front, still sending.
        QTRY_COMPARE(QApplication::activeWindow(), form.data());
        QVERIFY(!form->findChild<QPushButton*>(u"aCloseButton"_s)->isEnabled());
        QCOMPARE(myServer.HeldCount(), held + 1);
    }

    void theProgramEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("with its last window") << u"last window"_s;
        QTest::newRow("by the Major Problem window's Quit") << u"Major Problem"_s;
        QTest::newRow("by Ctrl+Q, a window going while the collection asks") << u"Ctrl+Q"_s;
    }

    // The program's own event loop and its own ending, with the downloader open and a download running. The
    // toolkit would end the program with its last document window: the collection window closes and the
    // program, the downloader and the download go on; closing the downloader then, the last window, asks
    // Quit's questions and ends the loop. The Quit button of a problem's report asks them too, before any
    // window closes, the collection's unsaved changes among them: Cancel leaves every window as it was, and
    // "Don't save" ends the loop. Ctrl+Q while a folder import fills the collection: the import ends while
    // the collection's question is up, and its window closes and goes; "Don't save", and the quit goes on and
    // ends the program once. It ends the program: the last test.
    void theProgramEnds() {
        QFETCH(QString, how);
        if (myProgramEnded)
            QSKIP("the program ended in the row before: this row runs alone (TestAppWindows_* in ctest)");
        CloseOtherWindows();
        PressInWindow(myCollection, Qt::Key_2);
        const QPointer<QWidget> downloader = VisibleWindow(u"DownloaderWindow"_s);
        QVERIFY(downloader);
        DownloaderWindow::Instance()->AppendURL(myServer.BaseUrl() + u"/large.bin"_s);
        QTRY_COMPARE(myServer.HeldCount(), 1);
        auto* collection = qobject_cast<WorkplaceWindow*>(myCollection);
        if (how == u"last window")
            collection->GetURLManager()->SaveToFile(QFileInfo(), true);
        else
            collection->GetURLManager()->AppendUrl(u"http://unsaved.example/end"_s);
        // A folder whose import takes a good number of turns of the event loop.
        QTemporaryDir folder;
        VmScriptedPickers pickers;
        if (how == u"Ctrl+Q") {
            QVERIFY(folder.isValid());
            for (int file = 0; file < 2000; ++file)
                QVERIFY(QFile(folder.filePath(u"f%1.txt"_s.arg(file))).open(QIODevice::WriteOnly));
            pickers.ScriptFile(folder.path());
        }
        QPointer<QWidget> importer;
        // The program's own ending and its own message boxes, not the tests' recorders.
        VmTerminator* recorder = VmTerminator::Replace(nullptr);
        VmDialogService* scripted = VmDialogService::Replace(nullptr);
        QSignalSpy ending(App::Instance(), &App::Ending);
        QStringList asked;
        QStringList shownWhenAsked;
        VmModalAnswer<QMessageBox> answer([&](QMessageBox& box) {
            asked << box.text();
            shownWhenAsked << u"downloader %1, collection %2"_s.arg(downloader && downloader->isVisible())
                                  .arg(myCollection && myCollection->isVisible());
            // The import goes on in the question's loop; done, its window closes and goes.
            if (how == u"Ctrl+Q")
                QTRY_VERIFY_WITH_TIMEOUT(!importer, 15000);
            const QString button = asked.size() == 1 && how != u"Ctrl+Q" ? u"Cancel"_s : u"Don't save"_s;
            const QList<QAbstractButton*> buttons = box.buttons();
            for (QAbstractButton* pressed : buttons) {
                if (pressed->text() == button) {
                    pressed->click();
                    return;
                }
            }
        });
        bool ranOn = false;
        QTimer::singleShot(0, this, [&] {
            // A step that fails ends the loop at once.
            const auto failed = qScopeGuard([] {
                if (QTest::currentTestFailed())
                    App::exit(99);
            });
            if (how == u"last window") {
                myCollection->windowHandle()->close();
                QTimer::singleShot(500, this, [&] {
                    ranOn = downloader && downloader->isVisible() &&
                            (!myCollection || !myCollection->isVisible()) && ActiveDownloads() == 1 &&
                            myQuitQuestions == 0;
                    myQuitAllowed = true;
                    downloader->windowHandle()->close();
                });
                return;
            }
            myQuitAllowed = true;
            if (how == u"Ctrl+Q") {
                MenuBar1::Instance()->Choose(u"ImportFolderMenu"_s);
                importer = VisibleWindow(u"ImportFolderWindow"_s);
                QVERIFY(importer);
                myCollection->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(myCollection));
                QVERIFY2(importer, "the import ended before the quit");
                ranOn = true;
                QWidget* focused =
                    QApplication::focusWidget() ? QApplication::focusWidget() : myCollection.data();
                QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
                return;
            }
            const QPointer<TraceWindow> report = TraceWindow::Instance();
            report->ShowError(u"a problem"_s, u"its explanation"_s);
            QVERIFY(QTest::qWaitForWindowExposed(report));
            auto* quit = report->findChild<QPushButton*>(u"PushButton1"_s);
            QTest::mouseClick(quit, Qt::LeftButton);
            QCOMPARE(myQuitQuestions, 1);
            QCOMPARE(asked, QStringList{u"Save unsaved changes to new file?"_s});
            QTest::qWait(100);
            QVERIFY(!App::Instance()->IsAboutToQuit());
            for (const QWidget* window :
                 {static_cast<QWidget*>(report.data()), downloader.data(), myCollection.data()})
                QVERIFY(window && window->isVisible());
            QCOMPARE(ActiveDownloads(), 1);
            QCOMPARE(myServer.HeldCount(), 1);
            ranOn = true;
            QTest::mouseClick(quit, Qt::LeftButton);
        });
        // Should nothing end the loop, the test does.
        QTimer::singleShot(20000, this, [] { App::exit(99); });
        const int code = App::exec();
        myProgramEnded = true;
        VmDialogService::Replace(scripted);
        VmTerminator::Replace(recorder);
        QVERIFY(ranOn);
        if (how == u"last window") {
            QCOMPARE(myQuitQuestions, 1);
        } else if (how == u"Ctrl+Q") {
            QCOMPARE(myQuitQuestions, 1);
            QCOMPARE(asked, QStringList{u"Save unsaved changes to new file?"_s});
            QCOMPARE(shownWhenAsked, QStringList{u"downloader 1, collection 1"_s});
            QVERIFY(!importer);
        } else {
            QCOMPARE(myQuitQuestions, 2);
            QCOMPARE(asked, (QStringList{u"Save unsaved changes to new file?"_s,
                                         u"Save unsaved changes to new file?"_s}));
            QCOMPARE(shownWhenAsked, QStringList(2, u"downloader 1, collection 1"_s));
        }
        QCOMPARE(code, 0);
        QCOMPARE(ending.count(), 1);
        QVERIFY(!downloader || !downloader->isVisible());
    }

private:
    QPointer<QWidget> myCollection;
    int myQuitQuestions = 0;
    bool myQuitAllowed = false;
    bool myProgramEnded = false;
    QTemporaryDir myDownloads;
    VmScriptedHttpServer myServer;
};

VM_APP_TEST_MAIN(TestAppWindows)
#include "TestAppWindows.moc"
