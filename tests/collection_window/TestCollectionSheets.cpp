#include "collection_window/GeneralProgressWindow.h"
#include "collection_window/SearchTypeChooser.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

// The progress sheet (count text, forced repaints, a fresh window per batch) and the search type chooser
// (pressed button, the choice as the clicked index).
class TestCollectionSheets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progressCounts();
    void progressStartsAfresh();
    void chooser_data();
    void chooser();
};

namespace {
// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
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
    QCoreApplication::processEvents();
    auto* bar = window->findChild<QProgressBar*>(u"MainProgressBar"_s);
    auto* text = window->findChild<QLabel*>(u"ProgressTextField"_s);
    QCOMPARE(text->text(), u" "_s);
    window->SetMax(12);
    PaintCounter counter;
    bar->installEventFilter(&counter);
    QList<int> forcedAt;
    QStringList texts;
    for (int step = 1; step <= 13; ++step) {
        const int before = counter.paints;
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
    QCOMPARE(bar->value(), 12);
    bar->removeEventFilter(&counter);
    window->close();
}

void TestCollectionSheets::progressStartsAfresh() {
    QPointer<GeneralProgressWindow> first = GeneralProgressWindow::Instance();
    first->SetMax(3);
    first->Advance();
    first->close();
    QTRY_VERIFY(first.isNull());
    GeneralProgressWindow* second = GeneralProgressWindow::Instance();
    QCOMPARE(second->findChild<QProgressBar*>(u"MainProgressBar"_s)->value(), 0);
    QCOMPARE(second->findChild<QProgressBar*>(u"MainProgressBar"_s)->maximum(), 100);
    QCOMPARE(second->findChild<QLabel*>(u"ProgressTextField"_s)->text(), u" "_s);
    second->Advance();
    QCOMPARE(second->findChild<QLabel*>(u"ProgressTextField"_s)->text(), u"1/100"_s);
    second->close();
}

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
    QTest::mouseClick(chooser->Button(click), Qt::LeftButton);
    QVERIFY(chooser->isHidden());
    QCOMPARE(chooser->GetSelectedID(), click);
    chooser->close();
    QTRY_VERIFY(chooser.isNull());
}

QTEST_MAIN(TestCollectionSheets)
#include "TestCollectionSheets.moc"
