/*
 * Exercises the Help menu and public collections in the running application against a local
 * scripted HTTP server. That server serves an index of three public collections: a valid one, one
 * with non-collection content, and a 404. initTestCase starts the application once and checks the
 * start-up assistant and index check. The later slots share that instance and its local
 * collection, and PrepareLocal resets the local collection to a known dirty state before each
 * load. Help-window tests locate windows by object name among the top-level widgets. The exception
 * test watches for the modal bug report form with a timer and records the process exit through a
 * terminator recorder.
 */
#include "app/VmAppHelp.h"
#include "app/VmException.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"
#include "help/AssistWindow.h"
#include "help/SendBugReport.h"
#include "help/SendFeedback.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/InternetTVRWindow.h"
#include "netdisk/VmPublicIndex.h"
#include "support/VmAppTestMain.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedHttpServer.h"
#include "widgets/MenuBar1.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The local collection that public collections are loaded into.
VmUrlManager* LocalStore() {
    return App::Instance()->GetLocalURLManager();
}

// Each URL's value under property "1", in store order, used as the URL's address in the checks.
QStringList Addresses(const VmUrlManager* store) {
    QStringList addresses;
    for (const VmURLPtr& url : store->URLs()) {
        addresses << url->GetProperty(u"1"_s);
    }
    return addresses;
}

} // namespace

// Help and the public collections inside the running application: the assistant and the index check at
// start, the menu commands, a public collection loaded into the local collection window (or refused
// without touching it), and the bug report as the last stop of an exception.
class TestAppHelp : public QObject {
    Q_OBJECT
private:
    VmScriptedHttpServer myServer;
    QTemporaryDir myFolder;
    QByteArray myIndex;

    // A double-click on the public collections window's row, with its index freshly fetched.
    void LoadRow(int row) {
        // Opens the window through the same action the menu uses, then refetches the index so the
        // row order matches this test's index.
        App::Instance()->MenuOpenFromInternet_Action();
        InternetTVRWindow* window = InternetTVRWindow::Instance();
        window->FillInternetURLCollection();
        auto* list = window->findChild<QListWidget*>(u"TVRListBox"_s);
        QTRY_VERIFY(!window->IsBusy());
        // Three rows, one per index entry: 0 published, 1 broken, 2 missing.
        QTRY_COMPARE(list->count(), 3);
        list->setCurrentRow(row);
        // Retrieval runs asynchronously, so the helper waits until the window is idle again.
        window->RetrieveInternetTVR();
        QTRY_VERIFY(!window->IsBusy());
    }

    // The local collection with unsaved changes, belonging to a document, recorded as the last file.
    void PrepareLocal() {
        VmUrlManager* store = LocalStore();
        store->AppendUrl(u"http://mine.example/"_s);
        App::Instance()->SetCurrentOpenFI(QFileInfo(myFolder.filePath(u"mine.tvr"_s)));
        App::Instance()->GetPreferences()->SetProperty(u"Tovrin_LastFile"_s,
                                                       VmValue(myFolder.filePath(u"mine.tvr"_s)));
    }

    // Checks each of the four things PrepareLocal set: the address, the dirty state, the open
    // document and the last-file preference.
    void VerifyLocalUntouched() {
        QVERIFY(Addresses(LocalStore()).contains(u"http://mine.example/"_s));
        QVERIFY(LocalStore()->IsDirty());
        QCOMPARE(App::Instance()->GetOpenFI()->absoluteFilePath(), myFolder.filePath(u"mine.tvr"_s));
        QCOMPARE(App::Instance()->GetPreferences()->GetProperty(u"Tovrin_LastFile"_s).ToText(),
                 myFolder.filePath(u"mine.tvr"_s));
    }

private Q_SLOTS:
    void initTestCase() {
        // A standalone manager, so the served document is written by the program's own save code.
        VmUrlManager published;
        published.AppendUrl(u"http://public.example/one"_s);
        published.AppendUrl(u"http://public.example/two"_s);
        QVERIFY(published.SaveToFile(QFileInfo(myFolder.filePath(u"published.tvr"_s)), true));
        QFile document(myFolder.filePath(u"published.tvr"_s));
        QVERIFY(document.open(QIODevice::ReadOnly));
        myServer.SetAnswer("/c/published.tvr", VmScriptedHttpServer::Reply(200, document.readAll()));
        // A successful reply whose body is not a collection, for the refused-load test.
        myServer.SetAnswer("/c/broken.tvr", VmScriptedHttpServer::Reply(200, "PK this is no document"));
        myServer.SetAnswer("/c/missing.tvr", VmScriptedHttpServer::Reply(404, "not here"));
        const QByteArray base = myServer.BaseUrl().toUtf8();
        // Three entries of three lines each: a name, the line "x" and the collection's address on
        // the scripted server.
        myIndex = "Published\nx\n" + base + "/c/published.tvr\nBroken\nx\n" + base +
                  "/c/broken.tvr\nMissing\nx\n" + base + "/c/missing.tvr\n";
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(200, myIndex));
        // Points the program's server address at the scripted server before Start, so the start-up
        // index check reads myIndex.
        qputenv("VORL_MAKER_SERVER", myServer.BaseUrl().toUtf8());

        App::Instance()->SetWorkplaceFactory([] { return new WorkplaceWindow; });
        App::Instance()->MakeDefaultView();
        VmAppHelp::Install(*App::Instance());
        VmScriptedDialogs dialogs;
        // Answers the start-up question about new collections with Cancel, which is why no public
        // collections window exists afterwards.
        dialogs.ScriptAnswer(VmDialogButton::Cancel);
        QSignalSpy opened(App::Instance(), &App::Opened);
        App::Instance()->Start();
        QVERIFY(opened.wait(5000));
        // A first start shows the assistant on its first page.
        QVERIFY(AssistWindow::Instance()->isVisible());
        QCOMPARE(AssistWindow::Instance()->Step(), 1);
        // The start-up check read the index through the same code and stored the same signature.
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().at(0).message,
                 u"New URL collections available. Would you like to see them now?"_s);
        QCOMPARE(App::Instance()->GetPreferences()->GetProperty(u"Tovrin_INetTVRSignature"_s).ToText(),
                 VmPublicIndex::Signature(myIndex));
        QVERIFY(!InternetTVRWindow::Existing());
    }

    void menuCommandsOpenTheWindows_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("about") << u"AboutMenu"_s << u"AboutWindow"_s;
        // "HelpAssitent" is the menu item's name as the menu bar defines it.
        QTest::newRow("assistant") << u"HelpAssitent"_s << u"AssistWindow"_s;
        QTest::newRow("overview") << u"FunctionalOverviewMenu"_s << u"ENFunctionWindow"_s;
        QTest::newRow("feedback") << u"kLHelpFeedback"_s << u"SendFeedback"_s;
        QTest::newRow("public collections") << u"MenuOpenFromInternet"_s << u"InternetTVRWindow"_s;
    }

    void menuCommandsOpenTheWindows() {
        QFETCH(QString, item);
        QFETCH(QString, window);
        // The first choice must open exactly one visible window with the expected object name.
        MenuBar1::Instance()->Choose(item);
        int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == window && top->isVisible()) {
                ++shown;
                // The feedback form the program opens waits ten seconds for a sign of life from the server.
                if (const auto* feedback = qobject_cast<SendFeedback*>(top))
                    QCOMPARE(feedback->PostIdleSeconds(), 10);
            }
        }
        QCOMPARE(shown, 1);
        // A second choice must not open a second copy. Exactly one such window is visible, and the
        // loop closes it.
        MenuBar1::Instance()->Choose(item);
        QTest::qWait(0);
        int again = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == window && top->isVisible()) {
                ++again;
                top->close();
            }
        }
        QCOMPARE(again, 1);
        // Lets the close take effect before the next row runs.
        QTest::qWait(0);
    }

    void loadsAPublicCollection() {
        // The dirty local collection forces the save prompt before the load.
        PrepareLocal();
        VmScriptedDialogs dialogs;
        dialogs.ScriptAnswer(VmDialogButton::Alternate);
        LoadRow(0);
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        // The prompt's alternate button, scripted above, is the one labelled "Don't save".
        QVERIFY(dialogs.Shown().at(0).alternateCaption == u"Don't save"_s);
        // The local collection is replaced outright: only the two public addresses remain, with
        // the local one gone.
        QCOMPARE(Addresses(LocalStore()),
                 (QStringList{u"http://public.example/one"_s, u"http://public.example/two"_s}));
        QVERIFY(!LocalStore()->IsDirty());
        // The collection belongs to no file, and the last file stays the user's own document.
        QVERIFY(!App::Instance()->GetOpenFI());
        QCOMPARE(App::Instance()->GetPreferences()->GetProperty(u"Tovrin_LastFile"_s).ToText(),
                 myFolder.filePath(u"mine.tvr"_s));
        auto* workplace = qobject_cast<WorkplaceWindow*>(App::Instance()->GetLocalWorkplace()->Window());
        QVERIFY(workplace->isVisible());
    }

    void refusedLoadsChangeNothing_data() {
        QTest::addColumn<int>("row");
        // -1 scripts no answer, since the two error rows only show a message and no save question.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a collection document") << 1 << -1 << u"This is not a Vorl collection."_s;
        QTest::newRow("error page") << 2 << -1 << u"Sorry, Vorl failed to find data in Internet."_s;
        // Row 0 loads fine, but Cancel in the save question must stop it before the local
        // collection changes.
        QTest::newRow("save question cancelled")
            << 0 << int(VmDialogButton::Cancel) << u"Save unsaved changes to file \"mine.tvr\"?"_s;
    }

    void refusedLoadsChangeNothing() {
        QFETCH(int, row);
        QFETCH(int, answer);
        QFETCH(QString, message);
        PrepareLocal();
        VmScriptedDialogs dialogs;
        if (answer >= 0) {
            dialogs.ScriptAnswer(VmDialogButton(answer));
        }
        LoadRow(row);
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        // Only the first 20 characters are compared. On failure the full message is printed.
        QVERIFY2(dialogs.Shown().at(0).message.startsWith(message.left(20)),
                 qPrintable(dialogs.Shown().at(0).message));
        VerifyLocalUntouched();
    }

    // Help > "Prepare System Profile..." shows the profile for the user to mail to support in the form the
    // bug report sends: the program's name alone on the command line and its path written from the home
    // folder, never the full paths.
    void profileWindowShowsWhatTheBugReportSends() {
        const QFileInfo program(QCoreApplication::applicationFilePath());
        // The program installed in the user's home, one folder down.
        const QString home = QFileInfo(program.absolutePath()).absolutePath();
        const QByteArray realHome = qgetenv("HOME");
        // Changed only for this test and restored before any comparison, so a failing check cannot
        // leave HOME altered for later tests.
        qputenv("HOME", home.toUtf8());
        MenuBar1::Instance()->Item(u"HelpSystemSanity"_s)->trigger();
        QWidget* window = nullptr;
        // If several profile windows are visible, the last one found is used.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"ProfileWindow"_s && top->isVisible()) {
                window = top;
            }
        }
        QVERIFY(window);
        const QString shown = window->findChild<QPlainTextEdit*>(u"SysDataField"_s)->toPlainText();
        SendBugReport* form = SendBugReport::Instance();
        // Ticking the box fills the report's profile field, the text the report would send.
        form->findChild<QCheckBox*>(u"IncludeSystemProfileCheckBox"_s)->click();
        const QString sent = form->findChild<QPlainTextEdit*>(u"SystemProfileField"_s)->toPlainText();
        qputenv("HOME", realHome);
        window->close();
        // The report form is deleted, so a later SendBugReport::Instance() call builds a new form.
        delete form;
        // Returns the first line starting with the label, or an empty string when none does.
        const auto line = [](const QString& text, const QString& label) {
            const QStringList lines = text.split(u'\n');
            for (const QString& each : lines) {
                if (each.startsWith(label)) {
                    return each;
                }
            }
            return QString();
        };
        QVERIFY2(!shown.contains(program.absolutePath()), qPrintable(shown));
        QCOMPARE(line(shown, u"Executable Path : "_s),
                 u"Executable Path : ~/"_s + QDir(home).relativeFilePath(program.absoluteFilePath()));
        // Fields 0 to 2 of "Cmd : name arguments" are "Cmd", ":" and the program's file name, so
        // any arguments are ignored.
        QCOMPARE(line(shown, u"Cmd : "_s).section(u' ', 0, 2), u"Cmd : "_s + program.fileName());
        // The profile window and the report must agree line for line on each of the three labels.
        for (const QString& label : {u"Cmd : "_s, u"Executable Path : "_s, u"Executable Name : "_s}) {
            QCOMPARE(line(shown, label), line(sent, label));
        }
    }

    // The last stop of an exception: the form shows the handler's texts, modally, and the program ends after
    // it.
    void bugReportAfterAnException() {
        VmScriptedDialogs dialogs;
        // Records the exit code instead of ending the test process.
        VmTerminatorRecorder terminator;
        QStringList shown;
        // Thrown from a timer on the application's event loop, so the application's own handler
        // catches it.
        QTimer::singleShot(0, App::Instance(), [] { throw VmNilObjectException("object was missing", 42); });
        // Returns false until the form is visible, then records its error code, message, modal
        // flag and idle seconds and closes it.
        const auto inspect = [&shown] {
            SendBugReport* form = SendBugReport::Instance();
            if (!form->isVisible()) {
                return false;
            }
            shown << form->findChild<QLineEdit*>(u"ErrorCode"_s)->text()
                  << form->findChild<QLineEdit*>(u"ErrorMessage"_s)->text()
                  << QString::number(form->isModal()) << QString::number(form->PostIdleSeconds());
            form->findChild<QPushButton*>(u"aCloseButton"_s)->click();
            return true;
        };
        // A repeating 50 ms poll, because the modal form blocks until it is closed. The poll keeps
        // running in the form's own event loop and is stopped once the form has been inspected.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (inspect()) {
                poll.stop();
            }
        });
        poll.start(50);
        // Closing the form ends the program with code -1, recorded once.
        QTRY_COMPARE(terminator.QuitCodes(), QList<int>{-1});
        QCOMPARE(shown.size(), 4);
        // The code shown starts with the number passed to the exception, 42, followed by "[".
        QVERIFY(shown.at(0).startsWith(u"42["_s));
        // The handler shows the message in quotes followed by "[NOE]".
        QCOMPARE(shown.at(1), u"'object was missing'[NOE]"_s);
        QCOMPARE(shown.at(2), u"1"_s);
        // Its posts wait ten seconds for a sign of life from the server.
        QCOMPARE(shown.at(3), u"10"_s);
    }
};

VM_APP_TEST_MAIN(TestAppHelp)
#include "TestAppHelp.moc"
