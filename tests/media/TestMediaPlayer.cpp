#include "core/VmTools.h"
#include "media/QTPreview.h"
#include "media/VmMediaBackend.h"
#include "media/VmMovieView.h"
#include "support/VmFifoGuard.h"
#include "support/VmMediaFixtures.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QString kCannotPlay = u"Can't play this QuickTime media file."_s;
constexpr int kWait = 20000;

// What GStreamer's type finder takes the bytes for, with its certainty; none where it finds no type.
QString TypeOf(const QByteArray& bytes) {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return u"(GStreamer did not start)"_s;
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
    GstTypeFindProbability certainty = GST_TYPE_FIND_NONE;
    GstCaps* caps = gst_type_find_helper_for_buffer(nullptr, buffer, &certainty);
    gst_buffer_unref(buffer);
    if (!caps)
        return {};
    gchar* text = gst_caps_to_string(caps);
    const QString type = u"%1 (%2)"_s.arg(QString::fromUtf8(text)).arg(int(certainty));
    g_free(text);
    gst_caps_unref(caps);
    return type;
}

// Tells, at the window's first change of size, whether a picture of the movie had reached its view.
class PictureAtFirstResize : public QObject {
public:
    explicit PictureAtFirstResize(QWidget* window)
        : myWindow(window) {
        window->installEventFilter(this);
    }
    std::optional<bool> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == myWindow && event->type() == QEvent::Resize && !shown) {
            const auto* view = myWindow->findChild<VmMovieView*>();
            shown = view && view->FrameSize().isValid();
        }
        return false;
    }

private:
    QWidget* myWindow;
};
} // namespace

// The media player: its size and speed tables, and real movies made with ffmpeg played by the media back end.
class TestMediaPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(myDir.isValid());
        myMovie = myDir.filePath(u"movie.mov"_s);
        mySmall = myDir.filePath(u"small.mov"_s);
        mySound = myDir.filePath(u"sound.m4a"_s);
        QVERIFY(VmMediaFixtures::Movie(myMovie, 320, 240, 4));
        QVERIFY(VmMediaFixtures::Movie(mySmall, 160, 120, 2));
        QVERIFY(VmMediaFixtures::Ffmpeg(
            {u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440"_s, u"-t"_s, u"1"_s, u"-c:a"_s, u"aac"_s},
            mySound));
        // Bytes that are no movie at all, the same on every run: about one in 150 runs of random bytes of
        // this size is taken by GStreamer for something (pictures of H.263, subtitles, a JPEG picture).
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        QRandomGenerator(56).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QCOMPARE(TypeOf(noise), QString());
        myBroken = myDir.filePath(u"broken.mov"_s);
        QVERIFY(WriteFile(myBroken, noise));
        // Lines the back end takes for a stream of subtitles: a source with neither pictures nor sound.
        const QByteArray lines = "WEBVTT\n\n00:01.000 --> 00:02.000\nNothing to see\n";
        QVERIFY2(TypeOf(lines).startsWith(u"application/x-subtitle-vtt"_s), qPrintable(TypeOf(lines)));
        mySubtitles = myDir.filePath(u"subtitles.mov"_s);
        QVERIFY(WriteFile(mySubtitles, lines));
    }
    void cleanup() { delete QTPreview::Existing(); }

    void sizeTable_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("window");
        QTest::newRow("320x240 Default") << u"Default "_s << QSize(320, 240) << QSize(360, 346);
        QTest::newRow("320x240 Double") << u"Double"_s << QSize(320, 240) << QSize(680, 586);
        QTest::newRow("320x240 Half is below the minimum") << u"Half"_s << QSize(320, 240) << QSize(274, 253);
        QTest::newRow("640x480 Half") << u"Half"_s << QSize(640, 480) << QSize(360, 346);
        QTest::newRow("odd size Half") << u"half"_s << QSize(641, 481) << QSize(360, 346);
        QTest::newRow("0x0 Default") << u"Default "_s << QSize(0, 0) << QSize(274, 253);
        QTest::newRow("0x0 Double") << u"Double"_s << QSize(0, 0) << QSize(274, 253);
        QTest::newRow("Default without its blank") << u"Default"_s << QSize(320, 240) << QSize(274, 253);
    }
    void sizeTable() {
        QFETCH(QString, choice);
        QFETCH(QSize, natural);
        QFETCH(QSize, window);
        QCOMPARE(QTPreview::WindowSizeFor(choice, natural, QSize(40, 106)), window);
    }

    void opensWithItsChoices() {
        QTPreview* player = QTPreview::Instance();
        QCOMPARE(player->objectName(), u"QTPreview"_s);
        QCOMPARE(player->windowTitle(), u"Media Player"_s);
        QCOMPARE(player->size(), QSize(277, 269));
        QCOMPARE(player->minimumSize(), QSize(274, 253));
        QCOMPARE(Items(u"SizePopUp"_s), (QStringList{u"Default "_s, QString(), u"Double"_s, u"Half"_s}));
        QCOMPARE(Items(u"RatePopUp"_s), (QStringList{u"Normal"_s, QString(), u"Half"_s, u"Double"_s}));
        QCOMPARE(Popup(u"SizePopUp"_s)->currentText(), u"Default "_s);
        QCOMPARE(Popup(u"RatePopUp"_s)->currentText(), u"Normal"_s);
        // Without a movie the choices change nothing.
        Popup(u"SizePopUp"_s)->setCurrentIndex(2);
        QCOMPARE(player->size(), QSize(277, 269));
        QVERIFY(!player->Player());
    }

    // A movie plays, the window fits it once, the choices act at once, and a bad address keeps the movie.
    void playsFitsAndKeepsTheMovieOnFailure() {
        VmScriptedDialogs dialogs;
        VmMemorySettings settings;
        QTPreview* player = QTPreview::Instance();
        player->show();
        player->PlayURLMovie(VmTools::FolderItemToURL(QFileInfo(myMovie)));
        QTRY_COMPARE_WITH_TIMEOUT(player->size(), QSize(360, 346), kWait);
        QCOMPARE(player->NaturalSize(), QSize(320, 240));
        // The movie is shown at its own size: the whole player area is its view, the controller bar lies
        // below it.
        const VmMovieView* view = View();
        QCOMPARE(view->size(), QSize(320, 240));
        QTRY_VERIFY_WITH_TIMEOUT(view->HasPicture(), kWait);
        QCOMPARE(view->PictureRect(), QRect(0, 0, 320, 240));
        QVERIFY(!Bar()->geometry().intersects(Player()->geometry()));
        QVERIFY(dialogs.Shown().isEmpty());
        QMediaPlayer* media = player->Player();
        QTRY_COMPARE_WITH_TIMEOUT(media->playbackState(), QMediaPlayer::PlayingState, kWait);

        // Speed: at once, and again whenever playback starts.
        Popup(u"RatePopUp"_s)->setCurrentIndex(3);
        QCOMPARE(media->playbackRate(), 2.0);
        media->pause();
        media->setPlaybackRate(1.0);
        media->play();
        QTRY_COMPARE(media->playbackRate(), 2.0);

        // Size: at once, the window staying wholly on the screen as it grows; a manual size stays until the
        // next choice.
        player->setGeometry(QRect(QPoint(100, 500), player->size()));
        Popup(u"SizePopUp"_s)->setCurrentIndex(2);
        QCOMPARE(player->size(), QSize(680, 586));
        QVERIFY(player->screen()->availableGeometry().contains(player->frameGeometry()));
        player->resize(500, 400);
        QTest::qWait(200);
        QCOMPARE(player->size(), QSize(500, 400));

        // Addresses the back end never sees: the message comes at once, and the movie stays. The first comes
        // while the movie plays, which stops it without holding the window's thread: the back end waits for
        // the thread that takes the movie's pictures, which is not the window's.
        media->setPosition(0);
        media->play();
        QTRY_VERIFY_WITH_TIMEOUT(
            media->playbackState() == QMediaPlayer::PlayingState && media->position() > 0, kWait);
        {
            const VmStallWatch stopping;
            bool asked = false;
            QTimer::singleShot(0, player, [&] {
                player->PlayURLMovie(u"ftp://127.0.0.1/movie.mov"_s);
                asked = true;
            });
            QTRY_VERIFY(asked);
            QVERIFY2(stopping.LongestMs() < VmStallWatch::kMostTurnMs,
                     qPrintable(u"stopping the movie held the window's thread: "_s + stopping.LongestTurn()));
        }
        const QString fifo = myDir.filePath(u"stream.mov"_s);
        VmFifoGuard guard(fifo);
        QVERIFY(guard.Made());
        const auto kept = [&] {
            QCOMPARE(player->Player(), media);
            QCOMPARE(media->source(), QUrl::fromLocalFile(myMovie));
            QVERIFY(media->playbackState() != QMediaPlayer::PlayingState);
        };
        QCOMPARE(dialogs.CountWithMessage(kCannotPlay), 1);
        kept();
        for (const QString& bad : {u"rtsp://127.0.0.1/x"_s, u"/etc/passwd"_s, u"http:///movie.mov"_s,
                                   VmTools::FolderItemToURL(QFileInfo(myDir.filePath(u"no-such.mov"_s))),
                                   VmTools::FolderItemToURL(QFileInfo(fifo))}) {
            const int before = dialogs.CountWithMessage(kCannotPlay);
            player->PlayURLMovie(bad);
            QVERIFY2(dialogs.CountWithMessage(kCannotPlay) == before + 1 && !player->IsLoading(),
                     qPrintable(bad));
            kept();
        }
        // Files the back end opens and cannot play: a broken one, and one of neither pictures nor sound,
        // which fails at once rather than run out the load limit.
        for (const QString& bad : {myBroken, mySubtitles}) {
            const int before = dialogs.Shown().size();
            player->PlayFileMovie(QFileInfo(bad));
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), before + 1, kWait);
            QCOMPARE(dialogs.Shown().constLast().message, kCannotPlay);
            QCOMPARE(dialogs.Shown().constLast().explanation, QString());
            kept();
        }
        // The choices still act on the kept movie.
        Popup(u"SizePopUp"_s)->setCurrentIndex(0);
        QCOMPARE(player->size(), QSize(360, 346));

        // The next movie replaces it and the window fits it under the current choice.
        Popup(u"SizePopUp"_s)->setCurrentIndex(2);
        player->PlayFileMovie(QFileInfo(mySmall));
        QTRY_COMPARE_WITH_TIMEOUT(player->NaturalSize(), QSize(160, 120), kWait);
        QCOMPARE(player->size(), QSize(360, 346));
        QVERIFY(player->Player() != media);
        QCOMPARE(player->Player()->playbackRate(), 2.0);
    }

    // A movie from a web server that answers byte ranges, as players ask for them, fits its window as the
    // same file does, once the size of its pictures is known.
    void webMovieFitsItsWindow() {
        VmScriptedDialogs dialogs;
        VmMemorySettings settings;
        VmScriptedHttpServer server;
        QFile file(myMovie);
        QVERIFY(file.open(QIODevice::ReadOnly));
        VmScriptedHttpServer::Answer movie = VmScriptedHttpServer::Reply(200, file.readAll());
        movie.headers = {"Content-Type: video/quicktime"};
        movie.ranges = true;
        server.SetAnswer("/movie.mov", movie);
        QTPreview* player = QTPreview::Instance();
        // The program's player gives a load half a minute.
        QCOMPARE(player->LoadLimitMs(), 30'000);
        player->show();
        player->PlayURLMovie(server.BaseUrl() + u"/movie.mov"_s);
        QTRY_COMPARE_WITH_TIMEOUT(player->size(), QSize(360, 346), kWait);
        QCOMPARE(player->NaturalSize(), QSize(320, 240));
        QTRY_VERIFY_WITH_TIMEOUT(!player->IsLoading(), kWait);
        QVERIFY(!Loading()->isVisible());
        Popup(u"SizePopUp"_s)->setCurrentIndex(2);
        QCOMPARE(player->size(), QSize(680, 586));
        QVERIFY(dialogs.Shown().isEmpty());
    }

    // A movie that never loads (a server that sends its head and then a byte a second): the movie before
    // stops at once, neither playing on nor sounding, the window says that the new one is loading, and at the
    // load limit the message comes and the movie before stays, stopped.
    void movieThatNeverLoads() {
        VmScriptedDialogs dialogs;
        VmMemorySettings settings;
        VmScriptedHttpServer server;
        QFile file(myMovie);
        QVERIFY(file.open(QIODevice::ReadOnly));
        server.SetAnswer("/slow.mov", VmScriptedHttpServer::Drip(file.readAll(), 1, 1000));
        // The movie before lasts long enough to be playing still on a slow machine when the load gives up.
        const QString playing = myDir.filePath(u"long.mov"_s);
        QVERIFY(VmMediaFixtures::Movie(playing, 64, 48, 15));
        // The player gives a load 4 s.
        auto* player = new QTPreview(4000);
        QCOMPARE(QTPreview::Instance(), player);
        player->show();
        player->PlayFileMovie(QFileInfo(playing));
        QTRY_VERIFY_WITH_TIMEOUT(player->Player() && !player->IsLoading(), kWait);
        QMediaPlayer* media = player->Player();
        QCOMPARE(media->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(player->windowTitle(), u"Media Player"_s);

        QElapsedTimer clock;
        clock.start();
        player->PlayURLMovie(server.BaseUrl() + u"/slow.mov"_s);
        QVERIFY(player->IsLoading());
        QVERIFY(Loading()->isVisible());
        QCOMPARE(media->playbackState(), QMediaPlayer::StoppedState);
        const qint64 stoppedAt = media->position();
        QTest::qWait(1000);
        QCOMPARE(player->Player(), media);
        QCOMPARE(media->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(media->position(), stoppedAt);
        QVERIFY(dialogs.Shown().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.CountWithMessage(kCannotPlay), 1, kWait);
        QVERIFY2(clock.elapsed() >= 3500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!Loading()->isVisible());
        QCOMPARE(player->Player(), media);
        QVERIFY(media->playbackState() != QMediaPlayer::PlayingState);
    }

    // A movie whose window would not fit on the screen is scaled down, keeping its proportions, until the
    // window with its controller bar lies wholly on the screen; a size choice that fits stands as it is. The
    // window is fitted to the size the media back end reports on loading, before any picture reaches the
    // view: on a loaded machine its pictures may reach it late, or not at all.
    void largeMovieFitsTheScreen() {
        VmScriptedDialogs dialogs;
        VmMemorySettings settings;
        const QString large = myDir.filePath(u"large.mov"_s);
        QVERIFY(VmMediaFixtures::Movie(large, 1280, 720, 1));
        QTPreview* player = QTPreview::Instance();
        player->show();
        const QRect screen = player->screen()->availableGeometry();
        // The offscreen screen is smaller than the window the movie's own size would give.
        QVERIFY2(screen.width() < 1320 || screen.height() < 826, qPrintable(QDebug::toString(screen)));
        const PictureAtFirstResize picture(player);
        player->PlayFileMovie(QFileInfo(large));
        QTRY_COMPARE_WITH_TIMEOUT(player->NaturalSize(), QSize(1280, 720), kWait);
        QVERIFY2(picture.shown == false, "the window was fitted only once a picture had reached the view");
        const auto fitted = [&] {
            const QSize movie = Player()->size();
            QVERIFY2(screen.contains(player->frameGeometry()),
                     qPrintable(QDebug::toString(player->frameGeometry())));
            // The movie's proportions, to a pixel, and the screen's room used in one direction.
            QVERIFY2(qAbs(movie.width() * 720 - movie.height() * 1280) <= 1280,
                     qPrintable(QDebug::toString(movie)));
            QVERIFY(player->frameGeometry().width() == screen.width() ||
                    player->frameGeometry().height() == screen.height());
            // The view has the whole area and the picture fills it, its proportions kept.
            QCOMPARE(View()->size(), movie);
            QTRY_VERIFY_WITH_TIMEOUT(View()->HasPicture(), kWait);
            const QRect picture = View()->PictureRect();
            QVERIFY2(qAbs(picture.width() - movie.width()) <= 1 &&
                         qAbs(picture.height() - movie.height()) <= 1,
                     qPrintable(QDebug::toString(picture)));
        };
        fitted();
        Popup(u"SizePopUp"_s)->setCurrentIndex(2);
        fitted();
        Popup(u"SizePopUp"_s)->setCurrentIndex(3);
        QCOMPARE(player->size(), QSize(680, 466));
        QVERIFY(dialogs.Shown().isEmpty());
    }

    // An MPEG-1 program stream (.mpg) plays; without its demuxer the message names the plug-in missing, while
    // the movie before plays on until then.
    void mpegProgramStream() {
        VmScriptedDialogs dialogs;
        VmMemorySettings settings;
        const QString mpeg = myDir.filePath(u"program.mpg"_s);
        QVERIFY(
            VmMediaFixtures::Ffmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=320x240:rate=25"_s, u"-f"_s,
                                     u"lavfi"_s, u"-i"_s, u"sine=frequency=440"_s, u"-t"_s, u"10"_s, u"-f"_s,
                                     u"mpeg"_s, u"-c:v"_s, u"mpeg1video"_s, u"-c:a"_s, u"mp2"_s},
                                    mpeg));
        QTPreview* player = QTPreview::Instance();
        player->show();
        player->PlayFileMovie(QFileInfo(mpeg));
        QTRY_COMPARE_WITH_TIMEOUT(player->NaturalSize(), QSize(320, 240), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->Player()->position() > 0, kWait);
        QCOMPARE(player->size(), QSize(360, 346));
        QVERIFY(dialogs.Shown().isEmpty());

        // The demuxer ranked out of GStreamer's automatic choice is as good as not installed.
        QVERIFY(gst_init_check(nullptr, nullptr, nullptr));
        GstPluginFeature* demuxer = gst_registry_lookup_feature(gst_registry_get(), "mpegpsdemux");
        QVERIFY(demuxer);
        const guint rank = gst_plugin_feature_get_rank(demuxer);
        gst_plugin_feature_set_rank(demuxer, GST_RANK_NONE);
        player->PlayFileMovie(QFileInfo(mpeg));
        const bool shown = QTest::qWaitFor([&] { return !dialogs.Shown().isEmpty(); }, kWait);
        gst_plugin_feature_set_rank(demuxer, rank);
        gst_object_unref(demuxer);
        QVERIFY(shown);
        QCOMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().constFirst().message, kCannotPlay);
        const QString explanation = dialogs.Shown().constFirst().explanation;
        QVERIFY2(explanation.contains(u"MPEG-1 System Stream demuxer"_s), qPrintable(explanation));
        QVERIFY(!player->IsLoading());
    }

    // Sound alone plays, in a window of the minimum size; a message, which would say why not, fails the test
    // rather than wait for an answer.
    void soundOnlyTakesTheMinimumSize() {
        VmScriptedDialogs dialogs;
        QTPreview* player = QTPreview::Instance();
        player->show();
        player->resize(400, 400);
        player->PlayURLMovie(VmTools::FolderItemToURL(QFileInfo(mySound)));
        QTRY_COMPARE_WITH_TIMEOUT(player->NaturalSize(), QSize(0, 0), kWait);
        QCOMPARE(player->size(), QSize(274, 253));
        QVERIFY(dialogs.Shown().isEmpty());
    }

    // A sound server that takes the connection and never answers (and none in the runtime folder): a movie
    // with sound plays its pictures, without sound, in a few seconds rather than after the sound library's
    // half a minute, and sound alone says why it cannot play. It comes last: what it leaves behind (a check
    // of the sound output that may still hang on the silent server, the back end's listing of sound devices
    // switched off for the run) has a player made later open without sound.
    void soundServerThatNeverAnswers() {
        VmScriptedDialogs dialogs;
        VmMemorySettings settings;
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> held;
        // Closing them lets the sound library's waits end with the test.
        const auto close = qScopeGuard([&] { qDeleteAll(held); });
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = silent.nextPendingConnection())
                held.append(socket);
        });
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "tcp:127.0.0.1:" + QByteArray::number(silent.serverPort()));
        const auto restore = qScopeGuard([&] {
            if (server.isEmpty())
                qunsetenv("PULSE_SERVER");
            else
                qputenv("PULSE_SERVER", server);
        });
        constexpr int kBound = 15000;
        QElapsedTimer clock;
        clock.start();
        // The window opens, and the movie is asked for, without waiting for the check of the sound output,
        // which the silent server holds for the sound limit; a window closed meanwhile leaves the check's
        // answer to the next window.
        QPointer<QTPreview> closed = QTPreview::Instance();
        closed->show();
        closed->PlayFileMovie(QFileInfo(myMovie));
        QVERIFY2(clock.elapsed() < VmMediaBackend::kSoundLimitMs,
                 qPrintable(u"opening the movie held the window's thread %1 ms"_s.arg(clock.elapsed())));
        QVERIFY(closed->IsLoading());
        closed->close();
        QTRY_VERIFY(!closed);
        QTPreview* player = QTPreview::Instance();
        player->show();
        player->PlayFileMovie(QFileInfo(myMovie));
        QTRY_VERIFY_WITH_TIMEOUT(player->Player() && player->Player()->position() > 0, kBound);
        // A program held on the sound server answers only afterwards.
        QVERIFY2(clock.elapsed() < kBound, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(player->NaturalSize(), QSize(320, 240), kBound);
        QTRY_VERIFY_WITH_TIMEOUT(!player->IsLoading(), kBound);
        QVERIFY(dialogs.Shown().isEmpty());

        clock.restart();
        player->PlayFileMovie(QFileInfo(mySound));
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), 1, kBound);
        QVERIFY2(clock.elapsed() < kBound, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.Shown().constFirst().message, kCannotPlay);
        QVERIFY2(dialogs.Shown().constFirst().explanation.contains(u"sound output does not answer"_s),
                 qPrintable(dialogs.Shown().constFirst().explanation));

        // A file that is no movie, or one of neither pictures nor sound, fails for what it is, as it does
        // with sound: it cannot be played, whatever the sound output does.
        for (const QString& bad : {myBroken, mySubtitles}) {
            const int before = dialogs.Shown().size();
            player->PlayFileMovie(QFileInfo(bad));
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), before + 1, kBound);
            QCOMPARE(dialogs.Shown().constLast().message, kCannotPlay);
            QVERIFY2(dialogs.Shown().constLast().explanation.isEmpty(),
                     qPrintable(bad + u": "_s + dialogs.Shown().constLast().explanation));
        }
    }

private:
    static bool WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    VmMovieView* View() const { return QTPreview::Existing()->findChild<VmMovieView*>(); }
    QWidget* Player() const { return QTPreview::Existing()->findChild<QWidget*>(u"QTPlayer"_s); }
    QWidget* Bar() const { return QTPreview::Existing()->findChild<QWidget*>(u"ControllerBar"_s); }
    QLabel* Loading() const { return QTPreview::Existing()->findChild<QLabel*>(u"LoadingText"_s); }
    QComboBox* Popup(const QString& name) const { return QTPreview::Existing()->findChild<QComboBox*>(name); }
    QStringList Items(const QString& name) const {
        QStringList texts;
        QComboBox* popup = Popup(name);
        for (int i = 0; i < popup->count(); ++i)
            texts.append(popup->itemText(i));
        return texts;
    }

    QTemporaryDir myDir;
    QString myMovie;
    QString mySmall;
    QString mySound;
    QString myBroken;
    QString mySubtitles;
};

VORL_TEST_MAIN(TestMediaPlayer)
#include "TestMediaPlayer.moc"
