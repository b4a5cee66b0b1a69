#include "media/QTPreview.h"
#include "media/VmMovieView.h"
#include "support/VmMediaFixtures.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int kMovieMs = 5000;
// How long a movie that plays may show the same picture, or stand at the same position, on a loaded machine;
// a movie whose playback stopped stands still for good.
constexpr int kMostStillMs = 2500;
// Loading the first movie of a new profile (GStreamer reads every plug-in anew) on a loaded machine.
constexpr int kLoadMs = 60000;

// The view's place on the screen as the display shows it (not as the view would draw itself).
QImage OnScreen(const QWidget* view) {
    const QPoint at = view->mapTo(view->window(), QPoint(0, 0));
    return view->screen()
        ->grabWindow(view->window()->winId(), at.x(), at.y(), view->width(), view->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool Black(const QImage& image) {
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (qGray(image.pixel(x, y)) > 16)
                return false;
        }
    }
    return true;
}
} // namespace

// The first movie a new user plays, on a real display under a window manager, on a profile of its own that
// nothing ran on before (tests/media/run-on-a-new-profile): its pictures reach the screen and its position
// moves from the start to the end, and the window's thread is not held meanwhile. Then a second movie
// asked for after a menu covered the view: until its pictures come, the view shows the first one's last
// picture as it draws it, with nothing of the menu left over.
class TestMediaOnDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
        // GStreamer keeps its registry there: none yet, so the first movie has it built anew.
        QVERIFY(!QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                      u"/gstreamer-1.0"_s)
                     .exists());
        QVERIFY(myDir.isValid());
        myMovie = myDir.filePath(u"first.mov"_s);
        mySecond = myDir.filePath(u"second.mov"_s);
        QVERIFY(VmMediaFixtures::Movie(myMovie, 320, 240, kMovieMs / 1000.0));
        QVERIFY(VmMediaFixtures::Movie(mySecond, 320, 240, 2));
    }

    void firstMoviePlaysWithItsPictures() {
        VmScriptedDialogs dialogs;
        QTPreview* player = QTPreview::Instance();
        player->show();
        QVERIFY(QTest::qWaitForWindowExposed(player));
        const VmMovieView* view = player->findChild<VmMovieView*>();
        QVERIFY(view);

        VmStallWatch watch;
        QElapsedTimer clock;
        clock.start();
        player->PlayFileMovie(QFileInfo(myMovie));
        // From the first move of the position to the movie's end: the longest time the picture on the screen,
        // and the position, stood still.
        QImage picture;
        qint64 pictureSince = -1;
        qint64 mostPictureStill = 0;
        int pictures = 0;
        qint64 position = 0;
        qint64 positionSince = -1;
        qint64 mostPositionStill = 0;
        const auto ended = [&] {
            const QMediaPlayer* media = player->Player();
            return media && media->mediaStatus() == QMediaPlayer::EndOfMedia;
        };
        while (!ended() && clock.elapsed() < kLoadMs + kMovieMs) {
            QTest::qWait(50);
            const qint64 now = clock.elapsed();
            const qint64 at = player->Player() ? player->Player()->position() : 0;
            if (at != position) {
                position = at;
                if (positionSince >= 0)
                    mostPositionStill = qMax(mostPositionStill, now - positionSince);
                positionSince = now;
            }
            const QImage shown = view->HasPicture() ? OnScreen(view) : QImage();
            if (!shown.isNull() && !Black(shown) && shown != picture) {
                picture = shown;
                ++pictures;
                if (pictureSince >= 0)
                    mostPictureStill = qMax(mostPictureStill, now - pictureSince);
                pictureSince = positionSince >= 0 ? now : -1;
            }
            if (pictureSince >= 0)
                mostPictureStill = qMax(mostPictureStill, now - pictureSince);
            if (positionSince >= 0)
                mostPositionStill = qMax(mostPositionStill, now - positionSince);
            if (mostPictureStill > kMostStillMs || mostPositionStill > kMostStillMs)
                break;
        }
        const QString figures =
            u"%1 pictures on the screen, at most %2 ms on one; position %3 ms, at most %4 ms on one; "
            u"the window's thread held at most %5 in one turn (%6 ms without turning); %7 ms in all"_s
                .arg(pictures)
                .arg(mostPictureStill)
                .arg(position)
                .arg(mostPositionStill)
                .arg(watch.LongestTurn())
                .arg(watch.LongestGapMs(), 0, 'f', 0)
                .arg(clock.elapsed());
        qInfo().noquote() << figures;
        QVERIFY2(pictures > 0, qPrintable(u"no picture of the movie reached the screen: "_s + figures));
        QVERIFY2(mostPictureStill <= kMostStillMs,
                 qPrintable(u"the movie's pictures stopped coming: "_s + figures));
        QVERIFY2(mostPositionStill <= kMostStillMs,
                 qPrintable(u"the movie's position stopped: "_s + figures));
        QVERIFY2(ended(), qPrintable(u"the movie did not play to its end: "_s + figures));
        // The movie lasts 5 s at 10 pictures a second: a sample of its pictures came, not one or two.
        QVERIFY2(pictures >= 10, qPrintable(figures));
        QVERIFY2(watch.LongestMs() < VmStallWatch::kMostTurnMs, qPrintable(figures));
        QVERIFY(dialogs.Shown().isEmpty());
    }

    void nextMovieShowsTheLastPictureUntilItsOwn() {
        VmScriptedDialogs dialogs;
        QTPreview* player = QTPreview::Existing();
        QVERIFY(player);
        VmMovieView* view = player->findChild<VmMovieView*>();
        QVERIFY(view && view->HasPicture());
        // The collection window's contextual menu came over the view as the user chose Play Media.
        QMenu menu;
        for (const QString& item : {u"Open URL"_s, u"Copy URL"_s, u"Play Media"_s, u"Media Properties..."_s})
            menu.addAction(item);
        menu.popup(view->mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::qWait(100);
        menu.close();
        const int shown = view->PicturesShown();
        player->PlayFileMovie(QFileInfo(mySecond));
        QElapsedTimer clock;
        clock.start();
        int samples = 0;
        while (view->PicturesShown() == shown && clock.elapsed() < kLoadMs) {
            const QImage drawn = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QImage screen = OnScreen(view);
            // The display may lag the view's drawing by one flush.
            if (screen != drawn && view->PicturesShown() == shown) {
                QTest::qWait(100);
                screen = OnScreen(view);
            }
            if (view->PicturesShown() != shown)
                break;
            QVERIFY2(!Black(drawn), "the view showed no picture of the movie before");
            if (screen != drawn) {
                const QString kept = QDir::current().filePath(u"TestMediaOnDisplay-screen.png"_s);
                screen.save(kept);
                QFAIL(qPrintable(u"the view's place on the screen is not what the view draws %1 ms after the "
                                 u"next movie was asked for (the screen: %2)"_s.arg(clock.elapsed())
                                     .arg(kept)));
            }
            ++samples;
            QTest::qWait(20);
        }
        qInfo() << samples << "samples of the view until the next movie's first picture," << clock.elapsed()
                << "ms";
        QTRY_VERIFY_WITH_TIMEOUT(view->PicturesShown() > shown, kLoadMs);
        QVERIFY(dialogs.Shown().isEmpty());
    }

private:
    QTemporaryDir myDir;
    QString myMovie;
    QString mySecond;
};

VORL_TEST_MAIN(TestMediaOnDisplay)
#include "TestMediaOnDisplay.moc"
