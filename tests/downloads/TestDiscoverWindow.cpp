#include "downloads/DiscoverWindow.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmWorkplaceFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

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

class TestDiscoverWindow : public QObject {
    Q_OBJECT
private:
    VmMemorySettings mySettings;
    VmScriptedHttpServer myServer;

    template <typename T> static T* Child(DiscoverWindow* window, const QString& name) {
        return window->findChild<T*>(name);
    }

    static QStringList CheckedRows(DiscoverWindow* window) {
        QStringList checked;
        auto* list = Child<QTreeWidget>(window, u"URLsListbox"_s);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->checkState(0) == Qt::Checked) {
                checked << list->topLevelItem(i)->text(1);
            }
        }
        return checked;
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

private Q_SLOTS:
    void initTestCase() {
        myServer.SetAnswer("/p",
                           VmScriptedHttpServer::Reply(
                               200, "href=\"a.pdf\" href=\"B.HTML\" href=\"mailto:x@y\" href=\"c.htm\""));
        myServer.SetAnswer("/q", VmScriptedHttpServer::Reply(200, "href=\"d.pdf\""));
        myServer.SetAnswer("/c",
                           VmScriptedHttpServer::Reply(200, "href=\"http://host/0\" href=\"http://new/1\""));
    }

    void filtersCountsAndMarks() {
        DiscoverWindow* window = DiscoverWindow::Instance();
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
        QCOMPARE(Child<QTreeWidget>(window, u"URLsListbox"_s)->topLevelItemCount(), 5);
        QCOMPARE(CheckedRows(window), QStringList{u"mailto:x@y"_s});

        window->HandleSpecificSelection(u"Select all"_s);
        window->HandleCMAction(3);
        window->UpdateViewAll();
        QCOMPARE(window->Engine().Queue().size(), 4);
        QCOMPARE(Child<QLabel>(window, u"NumberLeftField"_s)->text(), u"[4]"_s);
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

QTEST_MAIN(TestDiscoverWindow)
#include "TestDiscoverWindow.moc"
