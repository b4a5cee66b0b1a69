/*
 * Qt Test cases for the downloader window, built around a shared temporary folder that serves as
 * the local download folder. Each case puts a VmTestDownloadHost, VmMemorySettings and usually
 * VmScriptedDialogs on its stack, stores the local folder setting, then drives the window through
 * AppendURL, drops, button clicks or HandleCommand. It checks the messages the scripted dialogs
 * recorded, the host's counters and the rows of the two tree views. Queue sizes come from the
 * manager's upper bounds plus two, since an empty list reports -1. Cases that start downloads stop
 * them or close the window before the host that owns the manager is destroyed.
 */
#include "VmTestDownloadHost.h"
#include "downloads/DownloaderWindow.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The folder messages below are compared as whole strings against the recorded dialog messages, so
// any change to the window's wording must be copied here exactly, including the double carriage
// return separators.
const QString kChoose = u"Please select a local folder to save downloaded files.\r\rWithout a local folder, "
                        u"Vorl can't save your downloaded files on your system."_s;
// Shown after a folder question ends without a usable folder, so it follows both kChoose and kGone
// in the expected message lists.
const QString kDelayed =
    u"Download delayed, since no local folder defined.\r\rPlease select a local folder in "
    u"'Preferences...' and try again "_s;
// Expected when the stored folder is missing or is a relative path; the reset it announces is
// checked in folderChecks by reading the setting back as empty.
const QString kGone =
    u"Your local folder doesn't exist (any longer).\r\rLocal folder preference value reset."_s;
// Shown when the stored folder cannot be written; no row of folderChecks produces it.
const QString kReadOnly = u"Vorl can't write your local folder.\r\rLocal folder preference value reset."_s;

// Reads the display text of one cell from a view's model; row 0 with no rows gives an invalid
// index, whose data converts to an empty string.
QString Cell(QTreeView* list, int row, int column) {
    return list->model()->index(row, column).data().toString();
}

} // namespace

// The downloader window: queueing and the folder checks, the two lists, Stop All, drags and drops.
class TestDownloaderWindow : public QObject {
    Q_OBJECT
private:
    // One temporary directory for the whole test object, so files written by one case (done.txt,
    // the date-named folder) stay for the cases after it.
    QTemporaryDir myFolder;

    // Finds a tree view by object name; returns null if the window has no child with that name.
    QTreeView* List(DownloaderWindow* window, const char* name) {
        return window->findChild<QTreeView*>(QLatin1String(name));
    }

private Q_SLOTS:
    // Each row gives the stored folder, the folder the preferences dialog stores, the expected
    // messages in order, the count of preference dialogs and the count of queued jobs. For
    // example, "none set, none chosen" shows kChoose, opens preferences once, gets an empty folder
    // back, then shows kDelayed and queues nothing.
    void folderChecks_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosenInDialog");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("preferenceDialogs");
        QTest::addColumn<int>("queued");
        QTest::newRow("none set, one chosen") << QString() << u"folder"_s << QStringList{kChoose} << 1 << 1;
        QTest::newRow("none set, none chosen")
            << QString() << QString() << QStringList{kChoose, kDelayed} << 1 << 0;
        QTest::newRow("folder gone") << u"gone"_s << QString() << QStringList{kGone, kDelayed} << 0 << 0;
        QTest::newRow("relative path")
            << u"relative/x"_s << QString() << QStringList{kGone, kDelayed} << 0 << 0;
        QTest::newRow("valid") << u"folder"_s << QString() << QStringList() << 0 << 1;
    }
    void folderChecks() {
        QFETCH(QString, stored);
        QFETCH(QString, chosenInDialog);
        QFETCH(QStringList, messages);
        QFETCH(int, preferenceDialogs);
        QFETCH(int, queued);
        // Maps the row names to paths: "folder" becomes the existing temporary directory, "gone" a
        // child of it that never exists, and anything else (empty or relative) is stored
        // unchanged.
        const auto path = [this](const QString& name) {
            if (name == u"folder"_s) {
                return myFolder.path();
            }
            return name == u"gone"_s ? myFolder.filePath(u"gone"_s) : name;
        };
        VmTestDownloadHost host;
        VmMemorySettings settings;
        VmScriptedDialogs dialogs;
        settings.SetText(u"Tovrin_LocalFolder"_s, path(stored));
        // Stands in for the user's answer in the preferences dialog: the host calls this from
        // ShowPreferencesModal, after counting the dialog.
        host.onPreferences = [&] {
            settings.SetText(u"Tovrin_LocalFolder"_s, path(chosenInDialog));
        };
        DownloaderWindow window;
        // The trailing carriage returns are stripped before queueing, as the URL check below
        // expects the address without them.
        window.AppendURL(u"http://127.0.0.1:9/x\r\r"_s);
        QStringList shown;
        for (const VmDialogRequest& request : dialogs.Shown()) {
            shown.append(request.message);
        }
        QCOMPARE(shown, messages);
        QCOMPARE(host.preferenceDialogs, preferenceDialogs);
        // Both upper bounds are -1 on empty lists, so adding two turns them into a count: one
        // active and none waiting gives 0 + -1 + 2 = 1.
        QCOMPARE(host.manager.GetUBoundOfWaitings() + host.manager.GetUBoundOfActives() + 2, queued);
        if (queued == 0) {
            // A refused folder is reset, so the setting reads back empty whether it started empty,
            // gone or relative.
            QCOMPARE(settings.GetText(u"Tovrin_LocalFolder"_s), QString());
        } else {
            QCOMPARE(host.manager.GetActiveUsingIndex(0)->GetURL()->GetProperty(u"1"_s),
                     u"http://127.0.0.1:9/x"_s);
        }
        // Ends the queued job while the host that owns the manager still exists.
        host.manager.StopAllDownloads();
    }

    void dateNamedSubfolder() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        settings.SetText(u"Tovrin_LocalFolder"_s, myFolder.path());
        // With date-named subfolders off, the target is the stored folder itself.
        QCOMPARE(DownloaderWindow::GetTargetFolderItem()->absoluteFilePath(),
                 QFileInfo(myFolder.path()).absoluteFilePath());
        settings.SetText(u"Tovrin_UseDateNamedSubfolders"_s, u"True"_s);
        // The expected name comes from the host's fixed Today() value; the folder must not exist
        // yet, so GetTargetFolderItem is shown to create it.
        const QString today = myFolder.filePath(u"Downloads 2026-03-07"_s);
        QVERIFY(!QFileInfo::exists(today));
        QCOMPARE(DownloaderWindow::GetTargetFolderItem()->absoluteFilePath(),
                 QFileInfo(today).absoluteFilePath());
        QVERIFY(QFileInfo(today).isDir());
        // An invalid date makes the subfolder name fall back to a fixed text instead of a date.
        host.today = QDate();
        QCOMPARE(DownloaderWindow::GetTargetFolderItem()->fileName(), u"Downloads Date not avail"_s);

        // Reveal opens today's folder; without a folder it does nothing.
        DownloaderWindow window;
        // The reveal button hands the target folder to the host's RevealFolder, which records one
        // entry.
        window.findChild<QPushButton*>(u"BevelButton4"_s)->click();
        QCOMPARE(host.revealed.size(), 1);
        settings.SetText(u"Tovrin_LocalFolder"_s, QString());
        // With the folder setting empty, a second click adds nothing to the host's record.
        window.findChild<QPushButton*>(u"BevelButton4"_s)->click();
        QCOMPARE(host.revealed.size(), 1);
    }

    // With no file manager and no desktop opener installed, "Reveal Download Folder" says that the folder
    // could not be opened, and why, as the program's other open commands do.
    void revealWithoutFileManagerSaysSo() {
        // The desktop's way of opening folders is only reached on the xcb platform; other
        // platforms skip the case.
        if (QGuiApplication::platformName() != u"xcb") {
            QSKIP("the desktop's way of opening folders needs a desktop platform (run-with-xvfb)");
        }
        VmMemorySettings settings;
        VmScriptedDialogs dialogs;
        settings.SetText(u"Tovrin_LocalFolder"_s, myFolder.path());
        QTemporaryDir emptyBin;
        const QByteArray path = qgetenv("PATH");
        // PATH points at an empty directory and the browser and desktop variables are unset, so no
        // program is found to open the folder.
        qputenv("PATH", emptyBin.path().toUtf8());
        for (const char* variable : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP"}) {
            qunsetenv(variable);
        }
        DownloaderWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, VmTestSupport::kWindowSystemWait));
        QTest::mouseClick(window.findChild<QPushButton*>(u"BevelButton4"_s), Qt::LeftButton);
        // PATH is restored right after the click, before any comparison, because a failing
        // QCOMPARE returns from the case and would leave PATH pointing at the empty directory.
        qputenv("PATH", path);
        QCOMPARE(dialogs.Shown().size(), 1);
        const VmDialogRequest shown = dialogs.Shown().constFirst();
        QCOMPARE(shown.message, u"Sorry, Vorl could not open the URL."_s);
        QVERIFY2(shown.explanation.startsWith(u"No program on this computer opens folders:"_s),
                 qPrintable(shown.explanation));
        // The explanation must end with the folder as a file URL, the same form as the program's
        // other open failures.
        QVERIFY2(shown.explanation.endsWith(u"URL: "_s + QUrl::fromLocalFile(myFolder.path()).toString()),
                 qPrintable(shown.explanation));
    }

    void listsFollowTheQueue() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        VmScriptedDialogs dialogs;
        settings.SetText(u"Tovrin_LocalFolder"_s, myFolder.path());
        VmScriptedHttpServer server;
        // The held path never answers, so downloads of it stay running until they are stopped.
        server.SetAnswer("/hold", VmScriptedHttpServer::Silent());
        server.SetAnswer("/done.txt", VmScriptedHttpServer::Reply(200, "done"));

        // Instance creates and shows the window on first use and returns the same window
        // afterwards.
        auto* window = DownloaderWindow::Instance();
        QVERIFY(window->isVisible());
        QCOMPARE(DownloaderWindow::Instance(), window);
        QTreeView* running = List(window, "DownloadsListbox");
        QTreeView* finished = List(window, "FinishedListBox");
        // The model testers check every change the two models report while the case runs.
        QAbstractItemModelTester runningTester(running->model());
        QAbstractItemModelTester finishedTester(finished->model());
        auto* arrows = window->findChild<QProgressBar*>(u"MainChasingArrows"_s);
        QCOMPARE(running->model()->rowCount(), 0);
        QVERIFY(arrows->isHidden());

        window->AppendURL(server.BaseUrl() + u"/done.txt"_s);
        // Drawn before the pass that started it: still waiting.
        QCOMPARE(running->model()->rowCount(), 1);
        QCOMPARE(Cell(running, 0, 0), u"Waiting"_s);
        QCOMPARE(Cell(running, 0, 1), u"0"_s);
        QCOMPARE(Cell(running, 0, 2), QString());
        QCOMPARE(Cell(running, 0, 3), server.BaseUrl() + u"/done.txt"_s);
        QCOMPARE(running->model()->headerData(3, Qt::Horizontal).toString(), u"URL"_s);
        // QTRY_COMPARE polls until the download thread reaches its finished state; the view is
        // only refreshed by the explicit UpdateDownloadView calls.
        QTRY_COMPARE(host.manager.GetActiveUsingIndex(0)->GetState(), qint32(VmDownloadThread::kFinished));
        // The first pass shows the new state in the upper list; the second pass moves the finished
        // row to the lower list.
        window->UpdateDownloadView();
        QCOMPARE(Cell(running, 0, 0), u"Finished"_s);
        QVERIFY(arrows->isHidden());
        window->UpdateDownloadView();
        QCOMPARE(running->model()->rowCount(), 0);
        QCOMPARE(finished->model()->rowCount(), 1);
        QCOMPARE(Cell(finished, 0, 0), u"Finished"_s);
        // The size column gives the four-byte body of the scripted reply as "4 B", matching the
        // saved file checked below.
        QCOMPARE(Cell(finished, 0, 1), u"4 B"_s);
        // The drag text of a finished row is its URL followed by a carriage return.
        QCOMPARE(window->DragTextOfFinishedRow(0), server.BaseUrl() + u"/done.txt\r"_s);
        QCOMPARE(QFile(myFolder.filePath(u"done.txt"_s)).size(), qint64(4));

        // Two running downloads show the busy indicator, a bar whose chunk moves while they run; Stop All
        // empties the upper list only.
        window->AppendURL(QStringList{server.BaseUrl() + u"/hold"_s, server.BaseUrl() + u"/hold"_s});
        window->UpdateDownloadView();
        QCOMPARE(running->model()->rowCount(), 2);
        QVERIFY(!arrows->isHidden());
        // ChangedShare measures how much of the bar changes while it animates; above 0.05 means
        // the chunk visibly moves.
        const double moved = VmTestSupport::ChangedShare(arrows);
        QVERIFY2(moved > 0.05, qPrintable(QString::number(moved)));
        QVERIFY2(arrows->width() >= 3 * arrows->height(), "a bar, not a square");
        window->HandleCommand(u"stop all"_s);
        QCOMPARE(running->model()->rowCount(), 0);
        QCOMPARE(finished->model()->rowCount(), 1);

        // A long queue: the rows show it as it stood before the pass that started 21 of it.
        QStringList many;
        for (int i = 0; i < 25; ++i) {
            // The query number keeps each of the 25 URLs distinct.
            many.append(server.BaseUrl() + u"/hold?"_s + QString::number(i));
        }
        window->AppendURL(many);
        // An upper bound of 20 means 21 jobs started; the other four wait.
        QCOMPARE(host.manager.GetUBoundOfActives(), 20);
        QCOMPARE(running->model()->rowCount(), 25);
        // Rows 0 and 20 are among the started jobs and rows 21 and 24 among the waiting ones, yet
        // all read "Waiting" because the rows were drawn before the pass started them.
        for (int row : {0, 20, 21, 24}) {
            QCOMPARE(Cell(running, row, 0), u"Waiting"_s);
            QCOMPARE(Cell(running, row, 3), many.at(row));
        }
        window->HandleCommand(u"Stop All"_s);

        // A new window lists every finished download again.
        window->close();
        // Closing deletes the window later, so the case polls until no window exists before asking
        // for a new one.
        QTRY_VERIFY(!DownloaderWindow::Existing());
        auto* again = DownloaderWindow::Instance();
        // A new window starts with an empty finished list and fills it from the manager on its
        // first update pass.
        QCOMPARE(List(again, "FinishedListBox")->model()->rowCount(), 0);
        again->UpdateDownloadView();
        QCOMPARE(List(again, "FinishedListBox")->model()->rowCount(), 1);
        again->close();
        QTRY_VERIFY(!DownloaderWindow::Existing());
    }

    // A cell whose text does not fit (a state like "E-Malformed Address" in its narrow column, a long
    // address) shows the whole text as its tool tip; a cell that fits shows none.
    void cutCellsShowTheirWholeText() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        VmScriptedDialogs dialogs;
        settings.SetText(u"Tovrin_LocalFolder"_s, myFolder.path());
        auto* window = DownloaderWindow::Instance();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Text that is not an address, long enough to be cut in the URL column.
        const QString address = u"no address, only words that say what they are, more than fits the column"_s;
        window->AppendURL(address);
        QTreeView* list = nullptr;
        // The malformed job may still be in the upper list or already moved to the lower one, so
        // both are searched after each update pass until one shows the error state.
        QTRY_VERIFY([&] {
            window->UpdateDownloadView();
            for (QTreeView* candidate : {List(window, "DownloadsListbox"), List(window, "FinishedListBox")}) {
                if (candidate->model()->rowCount() > 0 && Cell(candidate, 0, 0) == u"E-Malformed Address")
                    list = candidate;
            }
            return list != nullptr;
        }());
        // Reads the tool tip shown at the center of a cell in row 0 of the list found above.
        const auto tipOf = [list](int column) {
            return VmTestSupport::TipAt(list->viewport(),
                                        list->visualRect(list->model()->index(0, column)).center())
                .text;
        };
        QCOMPARE(tipOf(0), u"E-Malformed Address"_s);
        QCOMPARE(tipOf(3), address);
        // The size column's text fits, so it has no tool tip.
        QCOMPARE(tipOf(1), QString());
        window->close();
        QTRY_VERIFY(!DownloaderWindow::Existing());
    }

    void drops() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        VmScriptedDialogs dialogs;
        settings.SetText(u"Tovrin_LocalFolder"_s, myFolder.path());
        DownloaderWindow window;
        QAbstractItemModel* model = List(&window, "DownloadsListbox")->model();

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(myFolder.filePath(u"a.txt"_s))});
        // File URLs are refused; only text drops queue downloads.
        QVERIFY(!model->canDropMimeData(&files, Qt::CopyAction, -1, -1, {}));

        // Each non-empty line becomes a job of its own, whatever the line ends.
        QMimeData text;
        // Two addresses separated by blank and space-only lines, with CRLF endings, yield exactly
        // two jobs.
        text.setText(u"http://127.0.0.1:9/one\r\n\r\n  \r\nhttp://127.0.0.1:9/two\r\n"_s);
        QVERIFY(model->dropMimeData(&text, Qt::CopyAction, -1, -1, {}));
        // An upper bound of 1 means both lines became active jobs.
        QTRY_COMPARE(host.manager.GetUBoundOfActives(), 1);
        QCOMPARE(host.manager.GetActiveUsingIndex(0)->GetURL()->GetProperty(u"1"_s),
                 u"http://127.0.0.1:9/one"_s);
        QCOMPARE(host.manager.GetActiveUsingIndex(1)->GetURL()->GetProperty(u"1"_s),
                 u"http://127.0.0.1:9/two"_s);
        // Stops both jobs before the host that owns the manager is destroyed.
        host.manager.StopAllDownloads();
    }
};

VORL_TEST_MAIN(TestDownloaderWindow)
#include "TestDownloaderWindow.moc"
