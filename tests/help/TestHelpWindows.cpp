/*
 * Drives the help windows through Qt Test: the start-up assistant's five pages, its ways of
 * closing and its preference box, the about box's version line, logo and links, and the functional
 * overview's tabs and resizing. initTestCase installs TestHost with VmHelpHost::Replace, so the
 * windows take preferences, logo and maker's server from it, and cleanupTestCase puts the earlier
 * host back. cleanup closes every top-level window after each test function and data row, then
 * lets the event loop turn once, so the next Instance() call builds a new window. Each data-driven
 * test pairs a _data method with the slot of the same name.
 */
#include "help/AboutWindow.h"
#include "help/AssistWindow.h"
#include "help/ENFunctionWindow.h"
#include "help/VmHelpHost.h"
#include "help/VmWebForm.h"
#include "model/VmPreferences.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The application as the help windows see it: a real preference store in the test's own folder, a logo
// of an odd size and the maker's server.
class TestHost final : public VmHelpHost {
public:
    // assistantPreference checks the stored value through a separate VmPreferences object, so a
    // write that stayed only in this object would not pass.
    std::unique_ptr<VmPreferences> preferences = std::make_unique<VmPreferences>();
    // Empty until aboutBox gives it a 40 x 20 red pixmap, and AppLogo hands out whatever is held
    // when the window asks.
    QPixmap logo;

    QString MakerServer() override { return u"http://maker.test"_s; }
    VmPreferences* GetPreferences() override { return preferences.get(); }
    QPixmap AppLogo() override { return logo; }
};

using VmTestSupport::Child;

// Collects the object name of each visible top-level widget, and tests compare the whole list, so
// any extra visible window makes them fail.
QStringList VisibleWindows() {
    QStringList names;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            names << window->objectName();
        }
    }
    return names;
}

} // namespace

// The start-up assistant, the about box and the functional overview.
class TestHelpWindows : public QObject {
    Q_OBJECT
private:
    TestHost myHost;
    // Keeps the host that was active before initTestCase, so the swap ends with this test class.
    VmHelpHost* myPrevious = nullptr;

    // The assistant shows the page heading in StaticText1 and the page text in StaticText2.
    static QString Title(AssistWindow* assistant) {
        return Child<QLabel>(assistant, u"StaticText1"_s)->text();
    }
    static QString Body(AssistWindow* assistant) {
        return Child<QLabel>(assistant, u"StaticText2"_s)->text();
    }

private Q_SLOTS:
    void initTestCase() {
        myPrevious = VmHelpHost::Replace(&myHost);
        // Sets only a default of false for the key, which assistantPreference overrides with
        // SetProperty(true).
        myHost.preferences->SetDefaultProperty(u"Tovrin_ShowAssistant"_s, VmValue(false));
    }

    void cleanupTestCase() { VmHelpHost::Replace(myPrevious); }

    void cleanup() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->close();
        }
        // As assistantCloses shows, a closed assistant deletes itself. Turning the event loop once
        // lets such deletions happen before the next row asks for Instance().
        QTest::qWait(0);
    }

    void assistantPages_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("mentions");
        // The mentions column holds a snippet that the page's body text must contain.
        QTest::newRow("1") << 1 << u"Welcome to Vorl - your smart download helper"_s << u"drag and drop"_s;
        QTest::newRow("2") << 2 << u"Manage all your URLs, independent of Type"_s << u"mailto:"_s;
        QTest::newRow("3") << 3 << u"Organize URLs the smart way"_s << u"'.wav'"_s;
        QTest::newRow("4") << 4 << u"Stop typing URLs ever and ever again"_s << u"DISCOVER"_s;
        QTest::newRow("5") << 5 << u"Stop typing - even more"_s << u"file%2d.gif"_s;
    }

    // Walks from page 1 to the page with Next, then back with Previous: texts, buttons, no other window.
    void assistantPages() {
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(QString, mentions);
        AssistWindow* assistant = AssistWindow::Instance();
        assistant->show();
        auto* next = Child<QPushButton>(assistant, u"BevelButton1"_s);
        auto* previous = Child<QPushButton>(assistant, u"BevelButton2"_s);
        QCOMPARE(Title(assistant), u"Welcome to Vorl - your smart download helper"_s);
        QVERIFY(next->isEnabled());
        QVERIFY(!previous->isEnabled());
        // Takes page - 1 clicks on Next: for page 5, four clicks move Step from 1 to 5.
        for (int i = 1; i < page; ++i) {
            QTest::mouseClick(next, Qt::LeftButton);
        }
        QCOMPARE(assistant->Step(), page);
        QCOMPARE(Title(assistant), title);
        QVERIFY2(Body(assistant).contains(mentions), qPrintable(Body(assistant)));
        // The last page's button closes the assistant.
        QVERIFY(next->isEnabled());
        // The button stays enabled on every page, and only its label changes to Close on page 5.
        QCOMPARE(next->text(), page < 5 ? u"Next"_s : u"Close"_s);
        QCOMPARE(previous->isEnabled(), page > 1);
        QCOMPARE(VisibleWindows(), QStringList{u"AssistWindow"_s});
        // The same number of Previous clicks brings the assistant back to page 1, where Previous
        // is disabled again.
        for (int i = page; i > 1; --i) {
            QTest::mouseClick(previous, Qt::LeftButton);
        }
        QCOMPARE(assistant->Step(), 1);
        QVERIFY(next->isEnabled());
        QCOMPARE(next->text(), u"Next"_s);
        QVERIFY(!previous->isEnabled());
    }

    void assistantCloses_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("key"); // 0: the last page's Close button
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Close on the last page") << 5 << 0 << 0;
        QTest::newRow("Escape") << 3 << int(Qt::Key_Escape) << 0;
        QTest::newRow("Ctrl+W") << 2 << int(Qt::Key_W) << int(Qt::ControlModifier);
    }

    // The assistant can be finished from its last page, and closed with the standard keys from any page.
    void assistantCloses() {
        QFETCH(int, page);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // The window deletes itself when closed, so a QPointer is used: it turns null then, where
        // a raw pointer would dangle and could not be checked.
        QPointer<AssistWindow> assistant = AssistWindow::Instance();
        assistant->show();
        assistant->activateWindow();
        // Key clicks are meant for an active window, and this wait keeps Escape and Ctrl+W from
        // being sent before the window has focus.
        QVERIFY(QTest::qWaitForWindowActive(assistant));
        auto* next = Child<QPushButton>(assistant, u"BevelButton1"_s);
        for (int i = 1; i < page; ++i)
            QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(assistant->Step(), page);
        if (key == 0) {
            QTest::mouseClick(next, Qt::LeftButton);
        } else {
            // The key goes to the focused Next button, so the window's close keys must work while
            // a child widget has focus.
            next->setFocus();
            QTest::keyClick(next, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        // Polls until the deferred deletion has run, which happens on a later turn of the event
        // loop.
        QTRY_VERIFY(assistant.isNull());
        QVERIFY(!VisibleWindows().contains(u"AssistWindow"_s));
    }

    // Two Next actions from page 1 reach page 3. Instance() returns the same window while it is
    // open, and after close and one event-loop turn it returns a window on page 1 with the first
    // title.
    void assistantKeepsItsPageUntilClosed() {
        AssistWindow* assistant = AssistWindow::Instance();
        assistant->show();
        assistant->BevelButton1_Action();
        assistant->BevelButton1_Action();
        QCOMPARE(AssistWindow::Instance(), assistant);
        QCOMPARE(assistant->Step(), 3);
        assistant->close();
        QTest::qWait(0);
        QCOMPARE(AssistWindow::Instance()->Step(), 1);
        QCOMPARE(Title(AssistWindow::Instance()), u"Welcome to Vorl - your smart download helper"_s);
    }

    // "Disable Assistant" is "Tovrin_ShowAssistant": read when the window opens, written at each change.
    void assistantPreference() {
        myHost.preferences->SetProperty(u"Tovrin_ShowAssistant"_s, VmValue(true));
        AssistWindow* assistant = AssistWindow::Instance();
        auto* box = Child<QCheckBox>(assistant, u"CheckBox1"_s);
        // Checked before show(): the true set just above is taken when Instance() builds the new
        // window.
        QVERIFY(box->isChecked());
        assistant->show();
        // Clicks 5 px in from the left edge at half height, where the check box draws its
        // indicator.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QVERIFY(!box->isChecked());
        // The file holds it at once, as a Boolean.
        const VmValue off = VmPreferences().GetProperty(u"Tovrin_ShowAssistant"_s);
        QVERIFY(off.GetKind() == VmValue::Kind::Boolean && !off.ToBoolean());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        const VmValue on = VmPreferences().GetProperty(u"Tovrin_ShowAssistant"_s);
        QVERIFY(on.GetKind() == VmValue::Kind::Boolean && on.ToBoolean());
    }

    void versionLine_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("line");
        // Minor numbers print as plain integers, so 12 and 10 keep both digits and 0 stays a
        // single 0.
        QTest::newRow("1.0") << 1 << 0 << u"Version 1.0 [EN]"_s;
        QTest::newRow("3.12") << 3 << 12 << u"Version 3.12 [EN]"_s;
        QTest::newRow("2.10") << 2 << 10 << u"Version 2.10 [EN]"_s;
    }

    void versionLine() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, line);
        QCOMPARE(AboutWindow::VersionLine(major, minor), line);
    }

    void aboutBox() {
        // A logo of neither the canvas size nor its shape: filling 80 x 80 needs scaling by 2
        // across and by 4 down.
        QPixmap logo(40, 20);
        logo.fill(Qt::red);
        myHost.logo = logo;
        AboutWindow* about = AboutWindow::Instance();
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(AboutWindow::Instance(), about);
        const VmAppVersion version = VmAppVersion::Current();
        QCOMPARE(Child<QLabel>(about, u"VersionInformation"_s)->text(),
                 u"Version "_s + QString::number(version.major) + u'.' + QString::number(version.minor) +
                     u" [EN]"_s);
        QCOMPARE(Child<QLabel>(about, u"StaticText1"_s)->text(), u"Vorl"_s);
        QCOMPARE(about->size(), QSize(266, 250));
        // The logo is stretched over the whole 80 x 80 canvas.
        auto* canvas = Child<QLabel>(about, u"LogoCanvas"_s);
        const QImage painted = canvas->grab().toImage();
        QCOMPARE(painted.size(), QSize(80, 80));
        // Points one pixel in from each corner. A logo drawn at 40 x 20, or scaled with its aspect
        // ratio kept, would leave at least one of them unpainted.
        for (const QPoint corner : {QPoint(1, 1), QPoint(78, 1), QPoint(1, 78), QPoint(78, 78)}) {
            QCOMPARE(painted.pixelColor(corner), QColor(Qt::red));
        }

        // Each link turns bold under the pointer, only one at a time, and opens its page when clicked.
        VmUrlOpenerRecorder opener;
        auto* maker = Child<QLabel>(about, u"StaticText2"_s);
        auto* credit = Child<QLabel>(about, u"StaticText3"_s);
        QTest::mouseMove(maker, maker->rect().center());
        // Polls because the bold font follows the hover event, which can arrive after mouseMove
        // returns.
        QTRY_VERIFY(maker->font().bold());
        QVERIFY(!credit->font().bold());
        QTest::mouseClick(maker, Qt::LeftButton, {}, maker->rect().center());
        // Clicking does not undo the hover state, so the link stays bold.
        QVERIFY(maker->font().bold());
        QTest::mouseMove(credit, credit->rect().center());
        QTRY_VERIFY(credit->font().bold());
        QVERIFY(!maker->font().bold());
        QTest::mouseClick(credit, Qt::LeftButton, {}, credit->rect().center());
        // The expected order follows the clicks: the maker's server from TestHost first, then the
        // designer page.
        QCOMPARE(opener.Opened(),
                 (QList<QUrl>{QUrl(u"http://maker.test"_s), QUrl(AboutWindow::DesignerPage())}));
    }

    void overviewTabs_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("mentions");
        // Field names do not follow tab order: index 0 shows EditField2 and index 2 shows
        // EditField1.
        QTest::newRow("General") << 0 << u"General"_s << u"EditField2"_s << u"Smart Groups"_s;
        QTest::newRow("Hotkey") << 1 << u"Hotkey"_s << u"EditField3"_s << u"Shift+Alt+Return"_s;
        QTest::newRow("Safari") << 2 << u"Safari"_s << u"EditField1"_s << u"history"_s;
        QTest::newRow("WebDisk") << 3 << u"WebDisk"_s << u"EditField4"_s << u"PL12345"_s;
        QTest::newRow("Internet") << 4 << u"Internet"_s << u"EditField5"_s << u"Find Collections..."_s;
    }

    void overviewTabs() {
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(QString, field);
        QFETCH(QString, mentions);
        ENFunctionWindow* overview = ENFunctionWindow::Instance();
        overview->show();
        auto* panel = Child<QTabWidget>(overview, u"TabPanel1"_s);
        QCOMPARE(panel->count(), 5);
        // This holds only because cleanup closed the previous row's window.
        QCOMPARE(panel->currentIndex(), 0);
        QCOMPARE(panel->tabText(tab), name);
        panel->setCurrentIndex(tab);
        auto* text = Child<QPlainTextEdit>(overview, field);
        QVERIFY(text->isVisible());
        // Every row expects the same rectangle, so all five fields sit at the same place inside
        // their tabs.
        QCOMPARE(text->geometry(), QRect(49, 59, 411, 416));
        QVERIFY(text->toPlainText().contains(mentions));
        // Read only: typing changes nothing.
        const QString before = text->toPlainText();
        text->setFocus();
        // Sends real key events, so this tests the field's own read-only handling and not a
        // setter.
        QTest::keyClicks(text, u"typed"_s);
        QCOMPARE(text->toPlainText(), before);
        // Shown again, it stays on its tab; a new window starts on "General".
        QCOMPARE(ENFunctionWindow::Instance(), overview);
        QCOMPARE(panel->currentIndex(), tab);
    }

    // Growing the window by 50 x 30 from 509 x 513 must grow the panel (468 x 477 to 518 x 507)
    // and the field by the same amounts with their corners fixed, and shrinking it back restores
    // both.
    void overviewGrowsWithItsWindow() {
        ENFunctionWindow* overview = ENFunctionWindow::Instance();
        overview->show();
        auto* panel = Child<QTabWidget>(overview, u"TabPanel1"_s);
        auto* text = Child<QPlainTextEdit>(overview, u"EditField2"_s);
        overview->resize(509 + 50, 513 + 30);
        QCOMPARE(panel->geometry(), QRect(20, 14, 468 + 50, 477 + 30));
        QCOMPARE(text->geometry(), QRect(49, 59, 411 + 50, 416 + 30));
        overview->resize(509, 513);
        QCOMPARE(panel->geometry(), QRect(20, 14, 468, 477));
        QCOMPARE(text->geometry(), QRect(49, 59, 411, 416));
    }
};

VORL_TEST_MAIN(TestHelpWindows)
#include "TestHelpWindows.moc"
