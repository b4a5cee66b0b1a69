/*
 * Drives the application's single drop box with synthetic drag-enter and drop events, then checks
 * what lands in the default collection window's store and list. Each test starts from a store
 * holding one known link and a fresh dialog recorder, so dialog counts cover that test only. Drop
 * sends the entry first and then the drop, because the box must accept the entry before it gets
 * the drop. Two tests close the default window first, one with no other window open and one with a
 * peer open, to see where a drop goes then. The last test drags the box and checks its stored
 * position, and also checks that keys leave it alone.
 */
#include "app/DropWindow.h"
#include "app/VmInterimWorkplace.h"
#include "core/VmWindowKinds.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "support/VmAppTestMain.h"
#include "support/VmScriptedDialogs.h"
#include "widgets/MenuBar1.h"

#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

// The drop box with synthetic drops: text, files, other data; duplicates; no collection window.
class TestDropWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void noCollectionWindowNoAction();
    void textLinesBecomeLinks_data();
    void textLinesBecomeLinks();
    void filesWithDuplicates();
    void otherDataIsIgnored();
    void textGoesToANewDefaultWindowBesideAPeer();
    void dragMovesTheBoxAndKeysDoNothing();

private:
    static void Drop(QMimeData* data);
    // The rows the collection window shows.
    static int RowsShown() {
        // Counts the rows of the list widget named URLListBox in the default window, so the tests
        // check the view as well as the store.
        return App::Instance()
            ->DefaultWorkplace()
            ->Window()
            ->findChild<QListWidget*>(u"URLListBox"_qs)
            ->count();
    }
    static VmUrlManager* DefaultStore() { return App::Instance()->DefaultWorkplace()->GetURLManager(); }
    // Collects the "1" property of every link in store order; the comparisons below match it
    // against the dropped addresses, so the order matters.
    static QStringList Addresses(VmUrlManager* store) {
        QStringList addresses;
        for (const VmURLPtr& url : store->URLs()) {
            addresses << url->GetProperty(u"1"_qs);
        }
        return addresses;
    }

    // Replaced before every test and dropped after it, so Shown and CountWithMessage count only
    // the current test's dialogs.
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    const QString myNotAllAdded =
        u"URL or URLs not all added, since at least some are already in the collection."_qs;
};

void TestDropWindow::initTestCase() {
    App::Instance()->MakeDefaultView();
    // The spy is made before Start so that the Opened signal cannot pass unseen; the wait fails
    // the run if opening takes more than five seconds.
    QSignalSpy opened(App::Instance(), &App::Opened);
    App::Instance()->Start();
    QVERIFY(opened.wait(5000));
    // The box is shown once here and stays shown for every test, because Drop sends its events
    // straight to this one instance.
    DropWindow::Instance()->show();
}

void TestDropWindow::init() {
    myDialogs = std::make_unique<VmScriptedDialogs>();
    VmWorkplace* workplace = App::Instance()->DefaultWorkplace();
    // Resets the store and adds one known address, so each test begins with exactly one link;
    // UpdateAllViews makes the list show that row too, which RowsShown relies on.
    workplace->GetURLManager()->ReInitClass();
    workplace->GetURLManager()->AppendUrl(u"http://known.example/"_qs);
    workplace->UpdateAllViews();
}

void TestDropWindow::cleanup() {
    myDialogs.reset();
}

void TestDropWindow::Drop(QMimeData* data) {
    DropWindow* box = DropWindow::Instance();
    // Qt delivers a drop only to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    // Even data that is later ignored must pass this check, so the box accepts every drag entry.
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &event);
    // Neither event owns the mime data, so it is freed here after both events have been delivered.
    delete data;
}

void TestDropWindow::noCollectionWindowNoAction() {
    // The window's save prompt: drop the changes.
    myDialogs->ScriptAnswer(VmDialogButton::Alternate);
    App::Instance()->DefaultWorkplace()->Window()->close();
    QTRY_VERIFY(!App::Instance()->ExistingDefaultWorkplace());
    // A fresh recorder forgets the save prompt answered above, so the final count covers only the
    // two drops.
    myDialogs = std::make_unique<VmScriptedDialogs>();
    auto* text = new QMimeData;
    text->setText(u"http://new.example/"_qs);
    Drop(text);
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(u"/etc/hostname"_qs)});
    Drop(files);
    // Neither the text drop nor the file drop reopens the collection window.
    QVERIFY(!App::Instance()->ExistingDefaultWorkplace());
    QVERIFY(!App::Instance()->IsWindowVisible(VmWindowKinds::kWorkplaceWindow));
    QCOMPARE(myDialogs->Shown().size(), 0);
}

void TestDropWindow::textLinesBecomeLinks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("notAllAdded");
    QTest::newRow("new") << u"http://new.example/"_qs << QStringList{u"http://new.example/"_qs} << false;
    // Addresses match without regard to case, so the upper-case form of the known link counts as a
    // duplicate and brings the not-all-added message.
    QTest::newRow("other case") << u"HTTP://KNOWN.example/"_qs << QStringList() << true;
    // Trailing carriage returns are cut before matching, so this is the known address too.
    QTest::newRow("trailing CR") << u"http://known.example/\r\r"_qs << QStringList() << true;
    // Whitespace-only text adds nothing, yet it still counts as not all added, so the message
    // appears.
    QTest::newRow("blank") << u"   "_qs << QStringList() << true;
    QTest::newRow("blank lines") << u" \t\r\n  \r\n"_qs << QStringList() << true;
    // Each non-empty line is a link of its own, as on the collection window and the downloader.
    QTest::newRow("two lines") << u"http://h.example/pic04.jpg\nhttp://h.example/pic05.jpg"_qs
                               << QStringList{u"http://h.example/pic04.jpg"_qs,
                                              u"http://h.example/pic05.jpg"_qs}
                               << false;
    // The empty line is skipped and the known line is left out, while the other two are appended
    // in their order; the message appears once for the whole drop.
    QTest::newRow("CR LF lines, one known, an empty one")
        << u"http://a.example/\r\n\r\nhttp://known.example/\r\nhttp://b.example/\r\n"_qs
        << QStringList{u"http://a.example/"_qs, u"http://b.example/"_qs} << true;
}

void TestDropWindow::textLinesBecomeLinks() {
    QFETCH(QString, text);
    QFETCH(QStringList, added);
    QFETCH(bool, notAllAdded);
    auto* data = new QMimeData;
    data->setText(text);
    Drop(data);
    // New links follow the known one in drop order, and the list's row count shows that the view
    // was refreshed to match.
    QCOMPARE(Addresses(DefaultStore()), QStringList{u"http://known.example/"_qs} + added);
    QCOMPARE(RowsShown(), added.size() + 1);
    QCOMPARE(myDialogs->CountWithMessage(myNotAllAdded), notAllAdded ? 1 : 0);
    // No other dialog may appear, because the total must equal the count of that one message.
    QCOMPARE(myDialogs->Shown().size(), notAllAdded ? 1 : 0);
}

void TestDropWindow::filesWithDuplicates() {
    QTemporaryDir folder;
    QList<QUrl> urls;
    // Five empty files are created; b and d are stored beforehand, so the drop holds two
    // duplicates among its five files.
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        urls << QUrl::fromLocalFile(file.fileName());
    }
    VmUrlManager* store = DefaultStore();
    store->AppendUrl(QFileInfo(urls.at(1).toLocalFile()));
    store->AppendUrl(QFileInfo(urls.at(3).toLocalFile()));
    const QStringList before = Addresses(store);
    auto* data = new QMimeData;
    data->setUrls(urls);
    // Text is set too, to show that a drop with files ignores its text; the size check below
    // allows only the three new files.
    data->setText(u"ignored, the drop holds files"_qs);
    Drop(data);
    const QStringList after = Addresses(store);
    // With b and d already known, only a, c and e are appended, at the end of the store and in
    // drop order.
    QCOMPARE(after.size(), before.size() + 3);
    QVERIFY(after.at(before.size()).endsWith(u"a.txt"_qs));
    QVERIFY(after.at(before.size() + 1).endsWith(u"c.txt"_qs));
    QVERIFY(after.at(before.size() + 2).endsWith(u"e.txt"_qs));
    QCOMPARE(myDialogs->CountWithMessage(myNotAllAdded), 1);
    // After the append, the store must be marked as changed.
    QVERIFY(store->IsDirty());
}

void TestDropWindow::otherDataIsIgnored() {
    auto* data = new QMimeData;
    // The drop carries an image and a custom type, but no text and no URLs.
    data->setImageData(QImage(4, 4, QImage::Format_RGB32));
    data->setData(u"application/x-something"_qs, "bytes");
    Drop(data);
    // Only the known link from init remains.
    QCOMPARE(Addresses(DefaultStore()).size(), 1);
    QCOMPARE(myDialogs->Shown().size(), 0);
}

void TestDropWindow::textGoesToANewDefaultWindowBesideAPeer() {
    // Answers the save prompt of the window that is closed next.
    myDialogs->ScriptAnswer(VmDialogButton::Alternate);
    App::Instance()->DefaultWorkplace()->Window()->close();
    QTRY_VERIFY(!App::Instance()->ExistingDefaultWorkplace());
    // A peer window is open while no default window exists; the drop must not go to it.
    VmInterimWorkplace remote(u"peer"_qs);
    remote.show();
    auto* data = new QMimeData;
    data->setText(u"http://peer-time.example/"_qs);
    Drop(data);
    // The drop opens a new default window whose store holds only the dropped address, without the
    // known link from init.
    QVERIFY(App::Instance()->ExistingDefaultWorkplace());
    QCOMPARE(Addresses(DefaultStore()), QStringList{u"http://peer-time.example/"_qs});
    QCOMPARE(remote.GetURLManager()->GetNrOfURLs(), -1);
}

void TestDropWindow::dragMovesTheBoxAndKeysDoNothing() {
    DropWindow* box = DropWindow::Instance();
    box->move(30, 30);
    const QPoint start = box->geometry().topLeft();
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(15, 12), box->mapToGlobal(QPointF(15, 12)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &move);
    // The press is at 10, 10 and the move at 15, 12 inside the box, so the box shifts by 5, 2.
    QCOMPARE(box->geometry().topLeft(), start + QPoint(5, 2));
    // Far beyond the top left: stops at 0, 0.
    QMouseEvent away(QEvent::MouseMove, QPointF(-500, -500), box->mapToGlobal(QPointF(-500, -500)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // Measured from the press, this move would put the box about 500 pixels past the screen
    // corner, at negative coordinates.
    QCoreApplication::sendEvent(box, &away);
    QCOMPARE(box->geometry().topLeft(), QPoint(0, 0));
    QTest::mouseRelease(box, Qt::LeftButton);
    // Every move is remembered under "DB", by the content's corner.
    const auto stored = [] {
        return App::Instance()->GetPreferences()->GetProperty(u"Tovrin_WindowPositionPrefix_DB"_qs).ToText();
    };
    // The stored value is the box's x and y joined by a comma; QTRY_COMPARE polls, so the write
    // does not have to happen at once.
    QTRY_COMPARE(stored(), u"%1,%2"_qs.arg(box->geometry().x()).arg(box->geometry().y()));
    // Keys, Command-W included, do nothing.
    QTest::keyClick(box, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_A);
    // After both keys the box is still shown and keeps its title and its fixed size.
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), u"Drop URLs!"_qs);
    QCOMPARE(box->size(), QSize(103, 93));
}

VM_APP_TEST_MAIN(TestDropWindow)
#include "TestDropWindow.moc"
