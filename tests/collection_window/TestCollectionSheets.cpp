/*
 * Checks three parts of the collection window as plain widgets, reaching their children by object
 * name with findChild. The progress sheet and the search type chooser are obtained through
 * Instance(). The tests close each one and wait on a QPointer until it is deleted, so a later
 * Instance() call builds a new widget with default values. layoutFont builds each dialog through a
 * stored factory and owns it with a unique_ptr for the length of the case.
 */
#include "collection_window/CatEdWindow.h"
#include "collection_window/GeneralProgressWindow.h"
#include "collection_window/ImportFolderWindow.h"
#include "collection_window/SearchTypeChooser.h"
#include "collection_window/URLEdWindow.h"
#include "collection_window/ValueRequestWindow.h"
#include "support/VmTestPrograms.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

// The progress sheet (count text, forced repaints, a fresh window per batch), the search type chooser
// (pressed button, the choice as the clicked index), and the texts of the window's dialogs.
class TestCollectionSheets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progressCounts();
    void progressStartsAfresh();
    void chooser_data();
    void chooser();
    void layoutFont_data();
    void layoutFont();
};

namespace {
// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returns false, so every paint still reaches the bar; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

void TestCollectionSheets::progressCounts() {
    GeneralProgressWindow* window = GeneralProgressWindow::Instance();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Delivers the paints queued by show before the counter is installed, so they are not counted.
    QCoreApplication::processEvents();
    auto* bar = window->findChild<QProgressBar*>(u"MainProgressBar"_s);
    auto* text = window->findChild<QLabel*>(u"ProgressTextField"_s);
    // A fresh sheet shows a single space, not an empty text.
    QCOMPARE(text->text(), u" "_s);
    window->SetMax(12);
    PaintCounter counter;
    bar->installEventFilter(&counter);
    QList<int> forcedAt;
    QStringList texts;
    for (int step = 1; step <= 13; ++step) {
        const int before = counter.paints;
        // A paint seen inside Advance means the bar was repainted at once rather than scheduled
        // for later.
        window->Advance();
        if (counter.paints > before)
            forcedAt.append(step);
        texts.append(text->text());
    }
    // Only every fifth step paints the bar at once; the count runs past the maximum.
    QCOMPARE(forcedAt, (QList<int>{5, 10}));
    QCOMPARE(texts.first(), u"1/12"_s);
    QCOMPARE(texts.at(11), u"12/12"_s);
    QCOMPARE(texts.last(), u"13/12"_s);
    // The count text reaches 13/12 while the bar stays at its maximum of 12.
    QCOMPARE(bar->value(), 12);
    bar->removeEventFilter(&counter);
    window->close();
}

void TestCollectionSheets::progressStartsAfresh() {
    QPointer<GeneralProgressWindow> first = GeneralProgressWindow::Instance();
    first->SetMax(3);
    first->Advance();
    first->close();
    // Deletion after close can be deferred to the event loop, so the check waits for the pointer
    // to clear.
    QTRY_VERIFY(first.isNull());
    GeneralProgressWindow* second = GeneralProgressWindow::Instance();
    QCOMPARE(second->findChild<QProgressBar*>(u"MainProgressBar"_s)->value(), 0);
    // The new sheet has the default maximum of 100, not the 3 set on the closed one.
    QCOMPARE(second->findChild<QProgressBar*>(u"MainProgressBar"_s)->maximum(), 100);
    QCOMPARE(second->findChild<QLabel*>(u"ProgressTextField"_s)->text(), u" "_s);
    second->Advance();
    QCOMPARE(second->findChild<QLabel*>(u"ProgressTextField"_s)->text(), u"1/100"_s);
    second->close();
}

// current goes to SetDeafultRadio, pressed lists the checked state of buttons 0 to 2, and click is
// the button clicked afterwards.
void TestCollectionSheets::chooser_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<bool>>("pressed");
    QTest::addColumn<int>("click");
    QTest::newRow("URL pressed, click Title") << 0 << QList<bool>{true, false, false} << 1;
    QTest::newRow("click the pressed one") << 2 << QList<bool>{false, false, true} << 2;
    QTest::newRow("unknown type releases all") << -1 << QList<bool>{false, false, false} << 0;
}

void TestCollectionSheets::chooser() {
    QFETCH(int, current);
    QFETCH(int, click);
    QPointer<SearchTypeChooser> chooser = SearchTypeChooser::Instance();
    QCOMPARE(chooser->GetSelectedID(), -1);
    const QList<QToolButton*> buttons = chooser->findChildren<QToolButton*>(u"SearchTypeBevel"_s);
    QCOMPARE(buttons.size(), 3);
    // The captions are set from the last index to the first; Button(1) still carries "Title:", so
    // a caption goes with its index, not with the order of the calls.
    chooser->SetRadioTextField(2, u"Tag:"_s);
    chooser->SetRadioTextField(1, u"Title:"_s);
    chooser->SetRadioTextField(0, u"URL:"_s);
    chooser->SetDeafultRadio(current);
    QList<bool> pressed;
    for (int index = 0; index < 3; ++index)
        pressed.append(chooser->Button(index)->isChecked());
    QTEST(pressed, "pressed");
    QCOMPARE(chooser->Button(1)->text(), u"Title:"_s);
    QCOMPARE(chooser->Button(1)->property("index").toInt(), 1);
    chooser->show();
    // A click hides the chooser and records the clicked button's index, even when that button was
    // already pressed.
    QTest::mouseClick(chooser->Button(click), Qt::LeftButton);
    QVERIFY(chooser->isHidden());
    QCOMPARE(chooser->GetSelectedID(), click);
    chooser->close();
    QTRY_VERIFY(chooser.isNull());
}

void TestCollectionSheets::layoutFont_data() {
    QTest::addColumn<std::function<QWidget*()>>("make");
    QTest::newRow("URL editor") << std::function<QWidget*()>([] { return URLEdWindow::Instance(); });
    QTest::newRow("Smart Group editor") << std::function<QWidget*()>([] { return CatEdWindow::Instance(); });
    QTest::newRow("value prompt") << std::function<QWidget*()>([] { return ValueRequestWindow::Instance(); });
    QTest::newRow("folder import") << std::function<QWidget*()>(
        [] { return ImportFolderWindow::Instance(); });
    QTest::newRow("progress") << std::function<QWidget*()>([] { return GeneralProgressWindow::Instance(); });
    QTest::newRow("chooser") << std::function<QWidget*()>([] { return SearchTypeChooser::Instance(); });
}

void TestCollectionSheets::layoutFont() {
    QFETCH(std::function<QWidget*()>, make);
    std::unique_ptr<QWidget> dialog(make());
    // The layouts were drawn for 12-pixel text: every dialog uses it, and no caption is cut off.
    QCOMPARE(dialog->font().pixelSize(), 12);
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // Word-wrapped labels are skipped; for the rest, a size hint wider than the label means
        // the caption is drawn clipped.
        if (!label->wordWrap())
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
    }
}

VORL_TEST_MAIN(TestCollectionSheets)
#include "TestCollectionSheets.moc"
