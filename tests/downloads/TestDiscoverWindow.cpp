#include "core/VmWorkPool.h"
#include "downloads/DiscoverWindow.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"
#include "support/VmWorkplaceFixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

// Records every progress sheet that comes up while it lives: the window it is attached to, how it blocks
// that window and the maximum it counts to.
class ProgressSheetWatch : public QObject {
public:
    ProgressSheetWatch() { qApp->installEventFilter(this); }
    struct Sheet {
        QWidget* owner;
        Qt::WindowModality modality;
        int maximum;
    };
    QList<Sheet> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == u"GeneralProgressWindow"_s) {
            auto* sheet = static_cast<QWidget*>(watched);
            shown.append({sheet->parentWidget(), sheet->windowModality(),
                          sheet->findChild<QProgressBar*>(u"MainProgressBar"_s)->maximum()});
        }
        return false;
    }
};

// Notes which status picture a label draws each time it is painted, and when.
class PaintedPictures : public QObject {
public:
    enum Picture { Activity, Quiet, Error, Other };
    struct Paint {
        qint64 at;
        int picture;
    };

    explicit PaintedPictures(QLabel* label)
        : myLabel(label) {
        const QString names[] = {u":/images/214-Wemtugb16.svg"_s, u":/images/215-Wemtugg16.svg"_s,
                                 u":/images/213-Wemtugr16.svg"_s};
        for (const QString& name : names)
            myPictures.append(QIcon(name).pixmap(16, 16).toImage());
        myClock.start();
        label->installEventFilter(this);
    }

    // The paints from the first of `picture` on.
    QList<Paint> Since(Picture picture) const {
        const auto first = std::find_if(myPaints.cbegin(), myPaints.cend(),
                                        [picture](const Paint& paint) { return paint.picture == picture; });
        return QList<Paint>(first, myPaints.cend());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == myLabel && event->type() == QEvent::Paint) {
            const QImage shown = myLabel->pixmap().toImage();
            const qsizetype index = myPictures.indexOf(shown);
            myPaints.append({myClock.elapsed(), index < 0 ? int(Other) : int(index)});
        }
        return false;
    }

private:
    QLabel* myLabel;
    QList<QImage> myPictures;
    QElapsedTimer myClock;
    QList<Paint> myPaints;
};

class TestDiscoverWindow : public QObject {
    Q_OBJECT
private:
    VmMemorySettings mySettings;
    VmScriptedHttpServer myServer;

    template <typename T> static T* Child(DiscoverWindow* window, const QString& name) {
        return window->findChild<T*>(name);
    }

    static QTreeView* List(DiscoverWindow* window) { return Child<QTreeView>(window, u"URLsListbox"_s); }

    // The rows' links as the list shows them, and those whose check box is set.
    static QStringList Rows(DiscoverWindow* window, bool checkedOnly = false) {
        QStringList rows;
        const QAbstractItemModel* model = List(window)->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (!checkedOnly || model->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) {
                rows << model->index(i, 1).data().toString();
            }
        }
        return rows;
    }
    static QStringList CheckedRows(DiscoverWindow* window) { return Rows(window, true); }

    // Toggles a row's check box as the user does from the keyboard: the row made current, then the space bar.
    static void ToggleRow(DiscoverWindow* window, int row) {
        QTreeView* list = List(window);
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Space);
    }

    // Chooses an item of the action button's menu, as a click on it does.
    static void ChooseAction(DiscoverWindow* window, int index) {
        Child<QToolButton>(window, u"ActionBevel"_s)->menu()->actions().at(index)->trigger();
    }

    void Analyse(DiscoverWindow* window, const QString& path) {
        QSignalSpy analysed(&window->Engine(), &VmDiscoverEngine::PageAnalysed);
        window->SetURL(myServer.BaseUrl() + path);
        window->StartDiscovery();
        for (int i = 0; i < 300 && analysed.isEmpty(); ++i) {
            QTest::qWait(10);
            window->Engine().CheckForResults();
        }
        QCOMPARE(analysed.count(), 1);
    }

    // A page of many links of every kind the table treats apart: absolute, relative, spelled twice in
    // different case, "javascript:" links, over several tag pairs.
    static QByteArray ManyLinks() {
        QByteArray page;
        for (int i = 0; i < 60000; ++i) {
            const QByteArray n = QByteArray::number(i);
            page += "<a href=\"http://h" + QByteArray::number(i % 50) + "/p" + n + ".html\"> ";
            if (i % 7 == 0)
                page += "<img src=\"r" + n + ".gif\">";
            if (i % 11 == 0)
                page += "<a href=\"javascript:go(" + n + ")\">";
            if (i % 13 == 0)
                page += "<link>HTTP://H" + QByteArray::number(i % 50) + "/P" + n + ".HTML</link>";
            page += "\n";
        }
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        myServer.SetAnswer("/p",
                           VmScriptedHttpServer::Reply(
                               200, "href=\"a.pdf\" href=\"B.HTML\" href=\"mailto:x@y\" href=\"c.htm\""));
        myServer.SetAnswer("/q", VmScriptedHttpServer::Reply(200, "href=\"d.pdf\""));
        myServer.SetAnswer("/big", VmScriptedHttpServer::Reply(200, ManyLinks()));
        myServer.SetAnswer("/c",
                           VmScriptedHttpServer::Reply(200, "href=\"http://host/0\" href=\"http://new/1\""));
    }

    void filtersCountsAndMarks() {
        DiscoverWindow* window = DiscoverWindow::Instance();
        QAbstractItemModelTester tester(&window->ListModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        Analyse(window, u"/p"_s);
        QCOMPARE(window->windowTitle(), u"Analyse "_s + myServer.BaseUrl() + u"/p"_s);
        auto* count = Child<QLabel>(window, u"SelectionMessageField"_s);
        auto* action = Child<QToolButton>(window, u"ActionBevel"_s);
        QCOMPARE(count->text(), QString());
        QVERIFY(!action->isEnabled());
        QVERIFY(Child<QComboBox>(window, u"SelectPopup"_s)->isEnabled());

        window->HandleSpecificSelection(u"html files"_s);
        const QString base = myServer.BaseUrl() + u"/"_s;
        QCOMPARE(CheckedRows(window), (QStringList{base + u"B.HTML"_s, base + u"c.htm"_s}));
        QCOMPARE(count->text(), u"2 URL(s) selected"_s);
        QVERIFY(action->isEnabled());
        window->HandleSpecificSelection(u"PDF Files"_s);
        QCOMPARE(CheckedRows(window), QStringList{base + u"a.pdf"_s});

        // Queue the checked page; a mail link is never queued.
        window->HandleSpecificSelection(u"Email Links"_s);
        QCOMPARE(CheckedRows(window), QStringList{u"mailto:x@y"_s});
        ProgressSheetWatch sheets;
        ChooseAction(window, 3);
        QVERIFY(window->Engine().Queue().isEmpty());
        QCOMPARE(sheets.shown.size(), 1);
        QCOMPARE(sheets.shown[0].owner, window);
        QCOMPARE(sheets.shown[0].modality, Qt::WindowModal);
        QCOMPARE(sheets.shown[0].maximum, 1);

        // A second analysis clears the list, then shows every link with the marks kept.
        Analyse(window, u"/q"_s);
        QCOMPARE(List(window)->model()->rowCount(), 5);
        QCOMPARE(CheckedRows(window), QStringList{u"mailto:x@y"_s});

        // A check box changed by hand is kept in the link table and counted.
        ToggleRow(window, 1);
        QCOMPARE(CheckedRows(window), (QStringList{base + u"B.HTML"_s, u"mailto:x@y"_s}));
        QCOMPARE(count->text(), u"2 URL(s) selected"_s);
        QVERIFY(window->Engine().Links().IsChecked(base + u"b.html"_s));
        ToggleRow(window, 1);
        QCOMPARE(count->text(), u"1 URL(s) selected"_s);
        window->HandleSpecificSelection(u"Deselect all"_s);
        QCOMPARE(count->text(), QString());
        QVERIFY(!action->isEnabled());
        window->HandleSpecificSelection(u"Email Links"_s);

        window->HandleSpecificSelection(u"Select all"_s);
        window->HandleCMAction(3);
        window->UpdateViewAll();
        QCOMPARE(window->Engine().Queue().size(), 4);
        QCOMPARE(Child<QLabel>(window, u"NumberLeftField"_s)->text(), u"[4]"_s);
        window->close();
        QTRY_VERIFY(!DiscoverWindow::Existing());
    }

    // While a large page's links are worked out the window goes on answering: its event loop turns and a
    // check box can be changed; then the list shows what analysing the pages in one go gives, marks kept.
    // Closing the window in the middle of an analysis drops it.
    void answersWhileAnalysing() {
        DiscoverWindow* window = DiscoverWindow::Instance();
        Analyse(window, u"/p"_s);
        const QStringList before = Rows(window);
        VmDiscoverEngine& engine = window->Engine();
        QSignalSpy analysed(&engine, &VmDiscoverEngine::PageAnalysed);
        bool started = false;
        bool turnedBeforeAnalysed = false;
        QTimer turn;
        turn.setSingleShot(true);
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, this, [&] {
            turnedBeforeAnalysed = analysed.isEmpty();
            QCOMPARE(Rows(window), before);
            ToggleRow(window, 0);
        });
        // Analysis starts the moment the page is in, before the engine's own tick could start it.
        connect(&engine, &VmDiscoverEngine::StatusChanged, this, [&](const QString& status) {
            if (started || status != u"URL downloaded..."_s)
                return;
            started = true;
            engine.CheckForResults();
            QVERIFY(engine.IsAnalysing());
            QVERIFY(analysed.isEmpty());
            turn.start();
        });
        window->SetURL(myServer.BaseUrl() + u"/big"_s);
        window->AddDiscovery();
        QVERIFY(analysed.wait(30000));
        QVERIFY(turnedBeforeAnalysed);

        VmLinkTable expected;
        expected.AddLinksOfPage(myServer.BaseUrl() + u"/p"_s,
                                "href=\"a.pdf\" href=\"B.HTML\" href=\"mailto:x@y\" href=\"c.htm\"");
        expected.AddLinksOfPage(myServer.BaseUrl() + u"/big"_s, ManyLinks());
        QCOMPARE(Rows(window), expected.Links());
        QCOMPARE(CheckedRows(window), QStringList{before.first()});
        QCOMPARE(Child<QLabel>(window, u"SelectionMessageField"_s)->text(), u"1 URL(s) selected"_s);

        // A second large page, and the window closed while its links are worked out.
        disconnect(&engine, &VmDiscoverEngine::StatusChanged, this, nullptr);
        bool closedWhileAnalysing = false;
        started = false;
        connect(&engine, &VmDiscoverEngine::StatusChanged, window, [&](const QString& status) {
            if (status == u"URL downloaded..."_s && !started) {
                started = true;
                engine.CheckForResults();
                QTimer::singleShot(0, window, [&] {
                    closedWhileAnalysing = engine.IsAnalysing();
                    window->close();
                });
            }
        });
        window->SetURL(myServer.BaseUrl() + u"/big"_s);
        window->StartDiscovery();
        QTRY_VERIFY_WITH_TIMEOUT(!DiscoverWindow::Existing(), 30000);
        QVERIFY(closedWhileAnalysing);
        VmWorkPool()->waitForDone();
        QTest::qWait(10);
    }

    // While a fetch runs a busy bar moves; a fetch that fails stops it and tells why, readable whole at the
    // window's own size, and in its tool tip where a narrower window cuts it.
    void failedFetchIsToldWhole() {
        VmScriptedHttpServer server;
        server.SetAnswer("/slow", VmScriptedHttpServer::Drip("<a href=\"http://slow/page\">", 1, 400));
        // The program's analyser gives up on a page that comes at fewer than 64 bytes a second for a minute;
        // this one, after two seconds.
        const auto stallLimit = [](DiscoverWindow* window) {
            const VmHttpClient& fetcher = window->Engine().Fetcher();
            return QList<int>{fetcher.StallBytesPerSecond(), fetcher.StallSeconds()};
        };
        DiscoverWindow* program = DiscoverWindow::Instance();
        QCOMPARE(stallLimit(program), (QList<int>{64, 60}));
        delete program;
        auto* window = new DiscoverWindow({64, 2});
        QCOMPARE(DiscoverWindow::Instance(), window);
        QCOMPARE(stallLimit(window), (QList<int>{64, 2}));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* busy = Child<QProgressBar>(window, u"MainChasingArrows"_s);
        auto* status = Child<QLabel>(window, u"MessageField"_s);
        window->SetURL(server.BaseUrl() + u"/slow"_s);
        QTest::mouseClick(Child<QToolButton>(window, u"BevelButton1"_s), Qt::LeftButton);
        QVERIFY(busy->isVisible());
        const QImage before = busy->grab().toImage();
        QTRY_VERIFY(busy->grab().toImage() != before);
        const QString failed = u"The page could not be fetched (E-Timeout)."_s;
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), failed, 8000);
        QVERIFY(!busy->isVisible());
        // The whole text lies within the label as laid out: on lines of its width, or on one line.
        const auto showsWhole = [status] {
            const QRect room = status->contentsRect();
            return status->wordWrap()
                       ? status->heightForWidth(status->width()) <= status->height()
                       : status->fontMetrics().horizontalAdvance(status->text()) <= room.width();
        };
        QTRY_VERIFY(showsWhole());
        // Narrowed, the window cuts the status: the pointer resting on it shows it whole, on the screen.
        window->resize(100, window->height());
        QTRY_VERIFY(!showsWhole());
        VmTestSupport::ShownTip tip = VmTestSupport::TipAt(status, status->rect().center());
        QCOMPARE(tip.text.remove(u'\n'), failed);
        QVERIFY2(status->screen()->availableGeometry().contains(tip.frame),
                 qPrintable(QDebug::toString(tip.frame)));
        window->close();
        QTRY_VERIFY(!DiscoverWindow::Existing());
    }

    // While a page comes in, the status picture flashes at each progress report: the activity picture is
    // drawn and stands long enough to be seen before the quiet picture is drawn again.
    void transferFlashesThePicture() {
        VmScriptedHttpServer server;
        server.SetAnswer("/slow", VmScriptedHttpServer::Drip("<a href=\"http://slow/page\">", 1, 100));
        DiscoverWindow* window = DiscoverWindow::Instance();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* canvas = Child<QLabel>(window, u"StatusIconCanvas"_s);
        PaintedPictures painted(canvas);
        QSignalSpy analysed(&window->Engine(), &VmDiscoverEngine::PageAnalysed);
        window->SetURL(server.BaseUrl() + u"/slow"_s);
        QTest::mouseClick(Child<QToolButton>(window, u"BevelButton1"_s), Qt::LeftButton);
        QVERIFY(analysed.wait(20000));
        // From the connection on: the quiet picture, then flashes.
        const QList<PaintedPictures::Paint> paints = painted.Since(PaintedPictures::Quiet);
        QStringList seen;
        int flashes = 0;
        for (qsizetype i = 0; i < paints.size(); ++i) {
            seen.append(u"%1:%2"_s.arg(paints[i].at).arg(paints[i].picture));
            if (paints[i].picture != PaintedPictures::Activity ||
                (i > 0 && paints[i - 1].picture == PaintedPictures::Activity))
                continue;
            const auto quiet =
                std::find_if(paints.cbegin() + i, paints.cend(), [](const PaintedPictures::Paint& p) {
                    return p.picture == PaintedPictures::Quiet;
                });
            if (quiet != paints.cend() && quiet->at - paints[i].at >= 50)
                ++flashes;
        }
        QVERIFY2(flashes >= 3, qPrintable(seen.join(u' ')));
        window->close();
        QTRY_VERIFY(!DiscoverWindow::Existing());
    }

    void copyToCollection() {
        VmWorkplaceScene scene;
        ProgressSheetWatch sheets;
        DiscoverWindow* window = DiscoverWindow::Instance();
        Analyse(window, u"/c"_s);
        window->HandleSpecificSelection(u"Select all"_s);
        // Without a collection window nothing happens, and no sheet comes up.
        ChooseAction(window, 0);
        QVERIFY(sheets.shown.isEmpty());

        // A peer's window is open; the links go to the default collection window all the same.
        WorkplaceWindow* peer = VmWorkplaceFixture::Open(VmWorkplaceFixture::Store({}), u"10.0.0.9/Peer"_s);
        WorkplaceWindow* workplace =
            VmWorkplaceFixture::Open(VmWorkplaceFixture::Store({u"http://host/0"_s}));
        scene.host.defaultWorkplace = workplace;
        ChooseAction(window, 0);
        VmUrlManager* store = workplace->GetURLManager();
        QCOMPARE(VmWorkplaceFixture::Addresses(*store), (QStringList{u"http://host/0"_s, u"http://new/1"_s}));
        QVERIFY(VmWorkplaceFixture::Addresses(*peer->GetURLManager()).isEmpty());
        const QString page = myServer.BaseUrl() + u"/c"_s;
        QCOMPARE(store->GetUrlUsingURL(u"http://host/0"_s)->GetProperty(u"2"_s), page);
        QCOMPARE(store->GetUrlUsingURL(u"http://new/1"_s)->GetProperty(u"2"_s), page);
        QCOMPARE(sheets.shown.size(), 1);
        QCOMPARE(sheets.shown[0].owner, window);
        QCOMPARE(sheets.shown[0].modality, Qt::WindowModal);
        QCOMPARE(sheets.shown[0].maximum, 2);
        QTRY_VERIFY(!window->findChild<QDialog*>(u"GeneralProgressWindow"_s));
        window->close();
        QTRY_VERIFY(!DiscoverWindow::Existing());
    }
};

VORL_TEST_MAIN(TestDiscoverWindow)
#include "TestDiscoverWindow.moc"
