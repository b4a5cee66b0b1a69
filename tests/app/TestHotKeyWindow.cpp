/*
 * Exercises the quick-entry window that the hot key opens, finding its controls by object name,
 * with VmFakeQuickCaptureHost for the host program and VmUrlOpenerRecorder for opened addresses.
 * HotKeyWindow::Instance builds the window on its first call and puts the clipboard's first line
 * into both fields; while the window exists, later calls return that same window. cleanup deletes
 * the window and clears the clipboard, so each test starts afresh. The tests check the window's
 * size, flags and layout, then what each button does: save to the store, queue a download, run a
 * search, open the typed address, and open flagged links from the quick-jump list. Escape and
 * Ctrl+W close it.
 */
#include "VmQuickCaptureFakes.h"

#include "app/HotKeyWindow.h"
#include "support/VmMemorySettings.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmTestPrograms.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Finds a line edit by object name; the result is null if no such child exists.
QLineEdit* Field(HotKeyWindow* window, const char* name) {
    return window->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The four quick-search buttons share one object name, so they are told apart by their "index"
// property; the result is null when none matches.
QPushButton* QuickBevel(HotKeyWindow* window, int index) {
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>(QStringLiteral("QuickBevel"));
    for (QPushButton* button : buttons) {
        if (button->property("index").toInt() == index) {
            return button;
        }
    }
    return nullptr;
}

void Click(HotKeyWindow* window, const char* name) {
    // Clicks the button that has that object name.
    window->findChild<QPushButton*>(QString::fromLatin1(name))->click();
}

// Builds a link whose "3" property is set from the title and whose boolean "7" property is set
// from quickJump; the quick-jump test lists only links with "7" true.
VmURLPtr Link(const QString& address, const QString& title, bool quickJump) {
    auto link = std::make_shared<VmURL>(address);
    link->SetProperty(QStringLiteral("3"), title);
    link->SetBooleanProperty(QStringLiteral("7"), quickJump);
    return link;
}

} // namespace

// The quick-entry window: what it takes from the clipboard and what each of its buttons and its list does.
class TestHotKeyWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void opensWithTheClipboardsFirstLine_data();
    void opensWithTheClipboardsFirstLine();
    void isOneFloatingWindowThatKeepsWhatWasTyped();
    void controlsWhereTheLayoutPutsThem_data();
    void controlsWhereTheLayoutPutsThem();
    void save_data();
    void save();
    void downloadHidesTheDownloaderWhileTheProgramIsInactive_data();
    void downloadHidesTheDownloaderWhileTheProgramIsInactive();
    void quickSearch_data();
    void quickSearch();
    void quickJumpListShowsFlaggedLinksOnStripesAndOpensThem();
    void openEntryOpensTheFieldAndStaysOpen();
    void standardKeysCloseIt_data();
    void standardKeysCloseIt();
};

void TestHotKeyWindow::cleanup() {
    delete HotKeyWindow::Existing();
    // Clearing the clipboard keeps one test's text out of the fields of the next test's window.
    QGuiApplication::clipboard()->clear();
}

void TestHotKeyWindow::opensWithTheClipboardsFirstLine_data() {
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one line") << true << QStringLiteral("http://a.example/")
                              << QStringLiteral("http://a.example/");
    // CR LF, a lone LF and a lone CR each end the first line, and only that line is taken.
    QTest::newRow("CR LF") << true << QStringLiteral("http://a.example/\r\nsecond")
                           << QStringLiteral("http://a.example/");
    QTest::newRow("LF") << true << QStringLiteral("first line\nsecond") << QStringLiteral("first line");
    QTest::newRow("CR") << true << QStringLiteral("first\rsecond") << QStringLiteral("first");
    // An empty first line gives empty fields, even though the next line holds an address.
    QTest::newRow("empty first line") << true << QStringLiteral("\r\nhttp://a.example/") << QString();
    QTest::newRow("no text") << false << QString() << QString();
}

void TestHotKeyWindow::opensWithTheClipboardsFirstLine() {
    QFETCH(bool, hasText);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    if (hasText) {
        QGuiApplication::clipboard()->setText(clipboard);
    } else {
        // Only a binary type is set, so the clipboard holds data but no text, and the fields stay
        // empty.
        auto* data = new QMimeData;
        data->setData(QStringLiteral("application/octet-stream"), "bytes");
        QGuiApplication::clipboard()->setMimeData(data);
    }
    HotKeyWindow* window = HotKeyWindow::Instance();
    QCOMPARE(Field(window, "URLField")->text(), expected);
    // The URL field and the search field both get the same line.
    QCOMPARE(Field(window, "QuickSearchField")->text(), expected);
}

void TestHotKeyWindow::isOneFloatingWindowThatKeepsWhatWasTyped() {
    VmMemorySettings settings;
    // The position is stored before the window exists, and the window then opens at that position.
    settings.SetText(QStringLiteral("Tovrin_WindowPositionPrefix_HOTK"), QStringLiteral("120,90"));
    QGuiApplication::clipboard()->setText(QStringLiteral("http://first.example/"));
    HotKeyWindow* window = HotKeyWindow::Instance();
    QCOMPARE(window->windowTitle(), QStringLiteral("Vorl Hotkey Request"));
    QCOMPARE(window->size(), QSize(520, 227));
    // A tool window that stays on top of other windows.
    QVERIFY(window->windowFlags().testFlag(Qt::Tool));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window->pos(), QPoint(120, 90));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("TabPanel1"));
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Vorl"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("QuickSearch"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("QuickJump"));
    QCOMPARE(tabs->currentIndex(), 0);
    const QStringList captions = {QStringLiteral("Google"), QStringLiteral("Apple Insider"),
                                  QStringLiteral("MacNN"), QStringLiteral("-")};
    for (int index = 0; index < 4; ++index) {
        QCOMPARE(QuickBevel(window, index)->text(), captions.at(index));
        // The fourth button's caption is "-" and it is hidden; the other three are shown.
        QCOMPARE(!QuickBevel(window, index)->isHidden(), index != 3);
    }

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    Field(window, "URLField")->setText(QStringLiteral("typed"));
    // The next hot key finds the open window; the clipboard is not read again.
    QGuiApplication::clipboard()->setText(QStringLiteral("http://second.example/"));
    // Instance returns the open window unchanged, so the typed text survives and the new clipboard
    // address is not taken.
    QCOMPARE(HotKeyWindow::Instance(), window);
    QCOMPARE(Field(window, "URLField")->text(), QStringLiteral("typed"));
}

void TestHotKeyWindow::controlsWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("frame");
    // Window coordinates, whatever height the style gives the tab bar.
    const auto row = [](const char* tag, const char* name, int index, QRect frame) {
        QTest::newRow(tag) << QString::fromLatin1(name) << index << frame;
    };
    // Controls on different tabs share positions: StaticText1 with StaticText2, and URLField with
    // QuickSearchField, sit at the same points.
    row("TabPanel1", "TabPanel1", -1, QRect(20, 0, 480, 207));
    row("StaticText1", "StaticText1", -1, QRect(42, 36, 209, 20));
    row("URLField", "URLField", -1, QRect(42, 64, 436, 22));
    row("BevelButton1", "BevelButton1", -1, QRect(42, 98, 110, 22));
    row("DownloadBevel", "DownloadBevel", -1, QRect(164, 98, 202, 22));
    row("SaveToVorlBevel", "SaveToVorlBevel", -1, QRect(378, 98, 100, 22));
    row("StaticText2", "StaticText2", -1, QRect(42, 36, 242, 20));
    row("QuickSearchField", "QuickSearchField", -1, QRect(42, 64, 436, 22));
    // The quick-search buttons are 100 wide and start 112 apart, at 42, 154, 266 and 378, so the
    // last one ends at 478, just as the fields (42 + 436) do.
    row("QuickBevel 0", "QuickBevel", 0, QRect(42, 98, 100, 22));
    row("QuickBevel 1", "QuickBevel", 1, QRect(154, 98, 100, 22));
    row("QuickBevel 2", "QuickBevel", 2, QRect(266, 98, 100, 22));
    row("QuickBevel 3", "QuickBevel", 3, QRect(378, 98, 100, 22));
    row("QuickJumpListBox", "QuickJumpListBox", -1, QRect(48, 44, 425, 145));
}

void TestHotKeyWindow::controlsWhereTheLayoutPutsThem() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QRect, frame);
    HotKeyWindow* window = HotKeyWindow::Instance();
    window->show();
    // A negative index means a lookup by name; any other index picks the quick-search button with
    // that index.
    QWidget* control = index < 0 ? window->findChild<QWidget*>(name) : QuickBevel(window, index);
    QVERIFY(control);
    // The control's top left, mapped into window coordinates, plus its size must equal the
    // expected frame.
    QCOMPARE(QRect(control->mapTo(window, QPoint(0, 0)), control->size()), frame);
}

void TestHotKeyWindow::save_data() {
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("closes");
    // The known address is stored with a capital K, so the upper-case row tests matching without
    // regard to case.
    const QString known = QStringLiteral("http://Known.example/");
    QTest::newRow("new") << true << QStringLiteral("http://new.example/")
                         << QStringList{known, QStringLiteral("http://new.example/")} << true;
    QTest::newRow("known in other case")
        << true << QStringLiteral("HTTP://KNOWN.EXAMPLE/") << QStringList{known} << true;
    // Blank input stores nothing, but it still closes the window and updates the views once.
    QTest::newRow("blank") << true << QStringLiteral("  ") << QStringList{known} << true;
    // Without a local collection window, nothing is stored, no view is updated and the window
    // stays open.
    QTest::newRow("no local window") << false << QStringLiteral("http://new.example/") << QStringList{known}
                                     << false;
}

void TestHotKeyWindow::save() {
    QFETCH(bool, windowOpen);
    QFETCH(QString, typed);
    QFETCH(QStringList, stored);
    QFETCH(bool, closes);
    VmFakeQuickCaptureHost host;
    host.myStore.AppendUrlIfNew(QStringLiteral("http://Known.example/"));
    host.myWindowOpen = windowOpen;
    HotKeyWindow* window = HotKeyWindow::Instance();
    window->show();
    Field(window, "URLField")->setText(typed);

    Click(window, "SaveToVorlBevel");
    QStringList addresses;
    for (const VmURLPtr& link : host.myStore.URLs()) {
        addresses.append(link->GetProperty(QStringLiteral("1")));
    }
    QCOMPARE(addresses, stored);
    // The host counts view updates; a save that closes the window updates them exactly once.
    QCOMPARE(host.myViewUpdates, closes ? 1 : 0);
    // The window counts as closed when it no longer exists or is hidden.
    QCOMPARE(!HotKeyWindow::Existing() || !HotKeyWindow::Existing()->isVisible(), closes);
}

void TestHotKeyWindow::downloadHidesTheDownloaderWhileTheProgramIsInactive_data() {
    QTest::addColumn<bool>("frontmost");
    QTest::newRow("program active") << true;
    QTest::newRow("program in the background") << false;
}

void TestHotKeyWindow::downloadHidesTheDownloaderWhileTheProgramIsInactive() {
    QFETCH(bool, frontmost);
    VmFakeQuickCaptureHost host;
    // Whether the program is the active one decides, below, whether the downloader is shown.
    host.myFrontmost = frontmost;
    HotKeyWindow* window = HotKeyWindow::Instance();
    window->show();
    Field(window, "URLField")->setText(QStringLiteral("http://files.example/a.zip"));

    Click(window, "DownloadBevel");
    QCOMPARE(host.myQueued, QStringList{QStringLiteral("http://files.example/a.zip")});
    // The typed address is queued in both rows, but the downloader is visible only while the
    // program is frontmost; the quick-entry window closes either way.
    QCOMPARE(host.myDownloader.isVisible(), frontmost);
    QVERIFY(!HotKeyWindow::Existing() || !HotKeyWindow::Existing()->isVisible());
}

void TestHotKeyWindow::quickSearch_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("opened");
    // Space, &, = and # are percent-encoded, so typed query characters stay inside the q value
    // rather than adding parameters: "two words&hl=en#x" becomes two%20words%26hl%3Den%23x.
    QTest::newRow("Google, words and query characters")
        << 0 << QStringLiteral("two words&hl=en#x")
        << QByteArray("http://www.google.de/search?hl=de&q=two%20words%26hl%3Den%23x");
    // Non-ASCII text is encoded as UTF-8 bytes: ü becomes %C3%BC and ß becomes %C3%9F.
    QTest::newRow("Apple Insider, non-ASCII")
        << 1 << QStringLiteral("Grüße")
        << QByteArray("http://appleinsider.com/search.php?keyword=Gr%C3%BC%C3%9Fe");
    QTest::newRow("MacNN") << 2 << QStringLiteral("mac")
                           << QByteArray("http://www.macnn.com/search.php?term=mac");
    // An empty field opens nothing, yet the window still closes, as the last check shows for every
    // row.
    QTest::newRow("empty field") << 0 << QString() << QByteArray();
}

void TestHotKeyWindow::quickSearch() {
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QByteArray, opened);
    VmUrlOpenerRecorder opener;
    HotKeyWindow* window = HotKeyWindow::Instance();
    window->show();
    Field(window, "QuickSearchField")->setText(typed);

    QuickBevel(window, index)->click();
    if (opened.isEmpty()) {
        QVERIFY(opener.Opened().isEmpty());
    } else {
        QCOMPARE(opener.Opened().size(), 1);
        // Compares the encoded bytes, so the exact escaping is checked.
        QCOMPARE(opener.Opened().at(0).toEncoded(), opened);
    }
    QVERIFY(!HotKeyWindow::Existing() || !HotKeyWindow::Existing()->isVisible());
}

void TestHotKeyWindow::quickJumpListShowsFlaggedLinksOnStripesAndOpensThem() {
    VmFakeQuickCaptureHost host;
    // Four links are added, and all but Plain are flagged.
    host.myStore.AppendUrl(Link(QStringLiteral("http://one.example/"), QStringLiteral("One"), true));
    host.myStore.AppendUrl(Link(QStringLiteral("http://plain.example/"), QStringLiteral("Plain"), false));
    host.myStore.AppendUrl(Link(QStringLiteral("http://two.example/"), QStringLiteral("Two"), true));
    host.myStore.AppendUrl(Link(QStringLiteral("http://three.example/"), QStringLiteral("Three"), true));
    VmUrlOpenerRecorder opener;
    HotKeyWindow* window = HotKeyWindow::Instance();
    auto* list = window->findChild<QTreeWidget*>(QStringLiteral("QuickJumpListBox"));
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("Name"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("URL"));
    // Only the three flagged links are listed, in store order, with the title in the first column
    // and the address in the second.
    QCOMPARE(list->topLevelItemCount(), 3);
    const QStringList names = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(list->topLevelItem(row)->text(0), names.at(row));
        QCOMPARE(list->topLevelItem(row)->text(1),
                 QStringLiteral("http://%1.example/").arg(names.at(row).toLower()));
    }

    // The quick-jump tab is made current and the window shown, so the list is drawn before it is
    // grabbed.
    window->findChild<QTabWidget*>(QStringLiteral("TabPanel1"))->setCurrentIndex(2);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QImage image = list->viewport()->grab().toImage();
    const QColor stripe(237, 243, 254);
    for (int row = 0; row < 3; ++row) {
        // A point of the row where no text is drawn: the right end of the URL column.
        const QRect cell = list->visualItemRect(list->topLevelItem(row));
        const QPoint point(cell.right() - 2, cell.center().y());
        // Rows 0 and 2 are drawn in the stripe colour and row 1 is not.
        QCOMPARE(image.pixelColor(point) == stripe, row % 2 == 0);
    }

    // A double-click opens that row's address and leaves the window open.
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    // The single click before the double click selects the second row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    // Only Two's address is opened.
    QCOMPARE(opener.Opened(), QList<QUrl>{QUrl(QStringLiteral("http://two.example/"))});
    QVERIFY(HotKeyWindow::Existing() && window->isVisible());
    // Below the last row there is nothing to open.
    const QPoint below(5, list->viewport()->height() - 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
    // Clicks on the empty space below the rows open nothing more.
    QCOMPARE(opener.Opened().size(), 1);
}

void TestHotKeyWindow::openEntryOpensTheFieldAndStaysOpen() {
    VmUrlOpenerRecorder opener;
    HotKeyWindow* window = HotKeyWindow::Instance();
    window->show();
    Field(window, "URLField")->setText(QStringLiteral("http://entry.example/path"));
    // BevelButton1 opens the URL field's address as it stands, and the window stays visible.
    Click(window, "BevelButton1");
    QCOMPARE(opener.Opened(), QList<QUrl>{QUrl(QStringLiteral("http://entry.example/path"))});
    QVERIFY(window->isVisible());

    // Without a local collection window the quick-jump list stays empty.
    delete window;
    // After the delete, Instance builds a new window instead of returning the old one; this test
    // creates no VmFakeQuickCaptureHost.
    QCOMPARE(HotKeyWindow::Instance()
                 ->findChild<QTreeWidget*>(QStringLiteral("QuickJumpListBox"))
                 ->topLevelItemCount(),
             0);
}

VORL_TEST_MAIN(TestHotKeyWindow)
#include "TestHotKeyWindow.moc"

void TestHotKeyWindow::standardKeysCloseIt_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape in the URL field") << QStringLiteral("URLField") << int(Qt::Key_Escape) << 0;
    QTest::newRow("Ctrl+W in the URL field")
        << QStringLiteral("URLField") << int(Qt::Key_W) << int(Qt::ControlModifier);
    // The list lies on the quick-jump tab, so its page must be brought forward before the list can
    // take focus.
    QTest::newRow("Escape in the quick-jump list")
        << QStringLiteral("QuickJumpListBox") << int(Qt::Key_Escape) << 0;
    QTest::newRow("Ctrl+W in the search field")
        << QStringLiteral("QuickSearchField") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

// Escape and Ctrl+W close the window from wherever the focus is, keeping nothing and adding nothing.
void TestHotKeyWindow::standardKeysCloseIt() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    VmFakeQuickCaptureHost host;
    QGuiApplication::clipboard()->setText(QStringLiteral("http://kept.example/"));
    HotKeyWindow* window = HotKeyWindow::Instance();
    window->show();
    // The window must be active before a control inside it can take keyboard focus.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("TabPanel1"));
    QWidget* control = window->findChild<QWidget*>(focus);
    for (int page = 0; page < tabs->count(); ++page) {
        // Makes the page that holds the control current, since a widget on a hidden page cannot
        // take focus.
        if (tabs->widget(page)->isAncestorOf(control))
            tabs->setCurrentIndex(page);
    }
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());
    QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The key deletes the window rather than only hiding it.
    QTRY_VERIFY(!HotKeyWindow::Existing());
    // The clipboard address was neither saved nor queued.
    QVERIFY(host.myStore.URLs().isEmpty());
    QVERIFY(host.myQueued.isEmpty());
}
