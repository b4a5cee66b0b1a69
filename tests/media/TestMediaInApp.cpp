/*
 * Runs the media commands inside the started application. initTestCase installs the workplace
 * factory, downloads and media support, starts the app, waits for its Opened signal, and then
 * writes a movie titled "Clip". The first test appends that movie to the local workplace, selects
 * it and sends "Media Properties..." and "Play Media". It checks the inspector's name field and
 * the player's size, activation, reuse and playback. The second test checks that a finished
 * download reaches the image preview only while that window is open. Both tests depend on the
 * folder and movie path set up once in initTestCase.
 */
#include "app/VmAppDownloads.h"
#include "app/VmAppMedia.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmTools.h"
#include "downloads/VmDownloadHost.h"
#include "media/PreviewImageWindow.h"
#include "media/QTInfoWindow.h"
#include "media/QTPreview.h"
#include "model/VmUrlManager.h"
#include "support/VmAppTestMain.h"
#include "support/VmMediaFixtures.h"
#include "support/VmWorkplaceFixture.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// Media preview inside the running application: the collection window's "Play Media" and "Media
// Properties..." reach the player and the inspector, and completed downloads reach an open image preview.
class TestMediaInApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        App* app = App::Instance();
        app->SetWorkplaceFactory([] { return new WorkplaceWindow; });
        app->MakeDefaultView();
        VmAppDownloads::Install(*app);
        VmAppMedia::Install(*app);
        // The spy exists before Start, so an Opened emitted during Start is still caught.
        QSignalSpy opened(app, &App::Opened);
        app->Start();
        QVERIFY(opened.wait(5000));
        myMovie = myDir.filePath(u"clip.mov"_s);
        QVERIFY(VmMediaFixtures::Movie(myMovie, 320, 240, 3, {u"title=Clip"_s}));
    }

    void collectionCommandsReachPlayerAndInspector() {
        auto* window = qobject_cast<WorkplaceWindow*>(App::Instance()->GetLocalWorkplace()->Window());
        QVERIFY(window);
        window->GetURLManager()->AppendUrl(VmTools::FolderItemToURL(QFileInfo(myMovie)));
        window->UpdateAllViews();
        // Selects row 0, the one URL just appended, before the commands are sent.
        VmWorkplaceFixture::SelectURLRows(window, {0});

        window->HandleCMAction(u"Media Properties..."_s);
        QTInfoWindow* inspector = QTInfoWindow::Existing();
        QVERIFY(inspector && inspector->isVisible());
        // Polled, since the text may appear only after the window has read the file.
        QTRY_COMPARE(inspector->findChild<QLineEdit*>(u"NameField"_s)->text(), u"Clip"_s);

        window->HandleCMAction(u"Play Media"_s);
        QTPreview* player = QTPreview::Existing();
        QVERIFY(player && player->isVisible());
        // The player the program makes gives a load half a minute before it says it cannot play.
        QCOMPARE(player->LoadLimitMs(), 30'000);
        // Polled for up to 20 seconds, as the player may reach this size only after loading.
        QTRY_COMPARE_WITH_TIMEOUT(player->size(), QSize(360, 346), 20000);
        QTRY_VERIFY(player->isActiveWindow());

        // The player, back behind the collection window, comes to the front again for the next movie.
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        window->HandleCMAction(u"Play Media"_s);
        // A second "Play Media" brings back the same window instead of making another.
        QCOMPARE(QTPreview::Existing(), player);
        QTRY_VERIFY(player->isActiveWindow());
        // A position past zero shows the movie really plays.
        QTRY_VERIFY_WITH_TIMEOUT(player->Player() && player->Player()->position() > 0, 20000);
        // Both windows are deleted so that Existing() finds neither in a later test.
        delete player;
        delete inspector;
    }

    void downloadsReachOnlyAnOpenPreview() {
        QImage picture(12, 9, QImage::Format_ARGB32);
        picture.fill(Qt::yellow);
        const QString file = myDir.filePath(u"done.png"_s);
        QVERIFY(picture.save(file));

        App* app = App::Instance();
        QVERIFY(!app->IsWindowVisible(3));
        // With no preview open, the file is passed over and no preview window is made.
        VmDownloadHost::Current().PreviewFile(QFileInfo(file));
        QVERIFY(!PreviewImageWindow::Existing());

        app->OpenImagePreviewWindow_Action();
        PreviewImageWindow* preview = PreviewImageWindow::Existing();
        QVERIFY(preview && preview->isVisible());
        QVERIFY(app->IsWindowVisible(3));
        // Now the same file becomes the open preview's first entry.
        VmDownloadHost::Current().PreviewFile(QFileInfo(file));
        QCOMPARE(preview->findChild<QLabel*>(u"CounterField"_s)->text(), u"1/1"_s);
        QCOMPARE(preview->windowTitle(), u"Preview : done.png [12 x 9 pixels, 32 b depth]"_s);
        delete preview;
        // Deleting the preview makes IsWindowVisible(3) false again.
        QVERIFY(!app->IsWindowVisible(3));
    }

private:
    // One folder for the whole test case, holding both the movie and the picture.
    QTemporaryDir myDir;
    QString myMovie;
};

VM_APP_TEST_MAIN(TestMediaInApp)
#include "TestMediaInApp.moc"
