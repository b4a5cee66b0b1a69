#include "media/QTPreview.h"

#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "media/VmMediaBackend.h"
#include "media/VmMovieView.h"
#include "model/VmMessageBox.h"
#include "platform/VmDialogService.h"
#include "platform/VmScreenFit.h"
#include "ui_QTPreview.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QResizeEvent>
#include <QVideoSink>

#include <cmath>

namespace {

QPointer<QTPreview> thePlayer;
const QString kQTPreviewPostfix = QStringLiteral("QTP");
constexpr int kMinimumWidth = 274;
constexpr int kMinimumHeight = 253;

// The message the player gives for any movie it cannot play, with what it knows of the reason below it.
void CannotPlay(const QString& explanation) {
    VmDialogRequest request;
    request.message = QStringLiteral("Can't play this QuickTime media file.");
    request.explanation = explanation;
    request.actionCaption = QStringLiteral("OK");
    VmDialogService::Current().ShowModal(request);
}

// Why a movie opened without a sound output failed.
QString SilentReason() {
    return QStringLiteral("The sound output does not answer: movies play without sound, and sound alone "
                          "cannot play.");
}

// The explanation of a failed movie where the missing sound output is the reason: a movie of sound without
// pictures. A file that is broken, or holds neither sound nor pictures (the back end takes a few bytes for a
// stream of subtitles), fails for what it is, whatever order the back end reports its findings in.
QString SilenceIfTheReason(const QMediaPlayer* player) {
    return !player->audioOutput() && player->hasAudio() && !player->hasVideo() ? SilentReason() : QString();
}

// Whether the media back end can play at all (its plug-ins are installed).
bool MediaBackendAvailable() {
    QMediaPlayer probe;
    return probe.isAvailable();
}

} // namespace

QTPreview* QTPreview::Instance() {
    if (!thePlayer)
        thePlayer = new QTPreview;
    return thePlayer;
}

QTPreview* QTPreview::Existing() {
    return thePlayer;
}

QTPreview::QTPreview(int loadLimitMs)
    : myUi(std::make_unique<Ui::QTPreview>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!thePlayer)
        thePlayer = this;
    VmUseLayoutFont(this);
    // The movie has the whole player area; the controller bar lies in the margin below it.
    myView = new VmMovieView(myUi->QTPlayer);
    myUi->playerLayout->addWidget(myView);
    connect(myView, &VmMovieView::PictureSized, this, &QTPreview::PicturesSized);
    myAnchors = std::make_unique<VmAnchors>(size());
    using A = VmAnchors;
    myAnchors->Tie(myUi->QTPlayer, A::Left | A::Top | A::Right | A::Bottom);
    myAnchors->Tie(myUi->ControllerBar, A::Left | A::Right | A::Bottom);
    myAnchors->Tie(myUi->Separator1, A::Left | A::Top | A::Right);
    myAnchors->Tie(myUi->SizePopUp, A::Top | A::Right);
    myAnchors->Tie(myUi->RatePopUp, A::Top | A::Right);
    myAnchors->Tie(myUi->SizeText, A::Right);
    myAnchors->Tie(myUi->RateText, A::Right);

    connect(myUi->SizePopUp, &QComboBox::currentIndexChanged, this,
            [this] { ChangeWindowSize(myUi->SizePopUp->currentText()); });
    connect(myUi->RatePopUp, &QComboBox::currentIndexChanged, this,
            [this] { ChangePlaybackRate(myUi->RatePopUp->currentText()); });
    connect(myUi->PlayButton, &QToolButton::clicked, this, [this] {
        if (!myPlayer)
            return;
        if (myPlayer->playbackState() == QMediaPlayer::PlayingState)
            myPlayer->pause();
        else
            myPlayer->play();
    });
    connect(myUi->PositionSlider, &QSlider::sliderMoved, this, [this](int position) {
        if (myPlayer)
            myPlayer->setPosition(position);
    });
    const auto step = [this](int direction) {
        if (myPlayer)
            myPlayer->setPosition(qMax<qint64>(0, myPlayer->position() + direction * 100));
    };
    connect(myUi->StepBackButton, &QToolButton::clicked, this, [step] { step(-1); });
    connect(myUi->StepForwardButton, &QToolButton::clicked, this, [step] { step(1); });
    connect(myUi->SpeakerButton, &QToolButton::toggled, this, [this](bool on) {
        if (myPlayer && myPlayer->audioOutput())
            myPlayer->audioOutput()->setMuted(!on);
    });
    myLoadTimer.setSingleShot(true);
    myLoadTimer.setInterval(loadLimitMs);
    connect(&myLoadTimer, &QTimer::timeout, this, [this] { LoadFailed(); });
    VmStandardEvent::Attach(this);
    Init();
    UpdateController();
}

QTPreview::~QTPreview() = default;

void QTPreview::Init() {
    QComboBox* sizes = myUi->SizePopUp;
    sizes->clear();
    sizes->addItem(QStringLiteral("Default "));
    sizes->insertSeparator(1);
    sizes->addItem(QStringLiteral("Double"));
    sizes->addItem(QStringLiteral("Half"));
    QComboBox* rates = myUi->RatePopUp;
    rates->clear();
    rates->addItem(QStringLiteral("Normal"));
    rates->insertSeparator(1);
    rates->addItem(QStringLiteral("Half"));
    rates->addItem(QStringLiteral("Double"));
    sizes->setCurrentIndex(0);
    rates->setCurrentIndex(0);
}

void QTPreview::PlayURLMovie(const QString& url) {
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    QUrl movie;
    // Only web addresses of a host and file addresses reach the media back end; any other scheme could make
    // it open devices, pipes or other protocols in the user's name.
    if ((scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty()) {
        movie = parsed;
    } else if (scheme == u"file") {
        if (const std::optional<QFileInfo> file = VmTools::URLToFolderItem(url))
            movie = QUrl::fromLocalFile(file->absoluteFilePath());
    }
    Open(movie);
}

void QTPreview::PlayFileMovie(const QFileInfo& file) {
    Open(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool QTPreview::Open(const QUrl& url) {
    // The movie shown stops before the next one is fetched: it neither plays on nor sounds meanwhile, and
    // stays, stopped, should the next one fail.
    if (myPlayer)
        myPlayer->stop();
    myAdaptSizeOnStart = true;
    // Only a regular file is handed to the back end: a FIFO or a device would never finish loading.
    const bool regular = !url.isLocalFile() || QFileInfo(url.toLocalFile()).isFile();
    if (!url.isValid() || url.isEmpty() || !regular) {
        delete myCandidate.data();
        LoadFailed();
        return false;
    }
    // The newest request wins over one still opening.
    delete myCandidate.data();
    ++myOpenCount;
    myOpening = true;
    ShowLoading(true);
    VmMediaBackend::CheckSound(this, [this, url, open = myOpenCount](bool sound) {
        if (open == myOpenCount && IsLoading())
            Load(url, sound);
    });
    return true;
}

void QTPreview::PicturesSized(QSize size) {
    if (!myWaitingForSize || !myPlayer || size.isEmpty())
        return;
    myWaitingForSize = false;
    myNaturalSize = size;
    QTPlayer_ControllerSizeChanged();
}

void QTPreview::Load(const QUrl& url, bool sound) {
    if (!MediaBackendAvailable()) {
        myOpening = false;
        ShowLoading(false);
        VmShowMessageBox(QStringLiteral("This window requires QuickTime on your system. "));
        close();
        return;
    }
    auto* candidate = new QMediaPlayer(this);
    // The player's pictures go to a sink of its own, in place before the player builds its pipeline: none is
    // ever replaced in a pipeline that runs. The view follows it once the movie is adopted.
    candidate->setVideoSink(myView->NewSink(candidate));
    // Sound needs an output under every back end, or sound-only files fail to open. Where the sound output
    // does not answer, opening one would hold the program: the movie plays without sound.
    if (sound) {
        auto* output = new QAudioOutput(candidate);
        output->setMuted(!myUi->SpeakerButton->isChecked());
        candidate->setAudioOutput(output);
    }
    myCandidate = candidate;
    connect(candidate, &QMediaPlayer::mediaStatusChanged, this,
            [this, candidate](QMediaPlayer::MediaStatus status) {
                if (candidate == myCandidate) {
                    const bool loaded =
                        status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
                    // A file has shown all its streams once loaded: one of neither pictures nor sound has
                    // nothing to play, and would only run out the load limit. (A source on the network may
                    // tell its streams later.)
                    const bool nothing =
                        candidate->source().isLocalFile() && !candidate->hasVideo() && !candidate->hasAudio();
                    // Without a sound output only pictures can play: sound alone fails for that reason.
                    if (loaded && !nothing && (candidate->audioOutput() || candidate->hasVideo()))
                        Adopt(candidate);
                    else if (loaded)
                        Refuse(candidate, SilenceIfTheReason(candidate));
                    else if (status == QMediaPlayer::InvalidMedia)
                        Refuse(candidate);
                } else if (candidate == myPlayer && status == QMediaPlayer::EndOfMedia) {
                    Started();
                }
            });
    connect(candidate, &QMediaPlayer::errorOccurred, this, [this, candidate](QMediaPlayer::Error error) {
        if (candidate == myCandidate && error != QMediaPlayer::NoError)
            Refuse(candidate, SilenceIfTheReason(candidate));
    });
    candidate->setSource(url);
}

void QTPreview::Refuse(QMediaPlayer* candidate, const QString& why) {
    // GStreamer reports a missing plug-in as a resource error, a stream it cannot read as a format error.
    const bool mayLackPlugin =
        candidate->error() == QMediaPlayer::ResourceError || candidate->error() == QMediaPlayer::FormatError;
    const QUrl source = candidate->source();
    myCandidate.clear();
    candidate->deleteLater();
    if (!mayLackPlugin) {
        LoadFailed(why);
        return;
    }
    // The back end tells only that "a plug-in" is missing: the message names the one missing, if any. The
    // window goes on saying that it is loading meanwhile.
    VmMediaBackend::FindMissingPlugins(
        source, this, [this, why, open = myOpenCount](const QStringList& missing) {
            if (open != myOpenCount || !IsLoading())
                return;
            if (missing.isEmpty())
                LoadFailed(why);
            else
                LoadFailed(QStringLiteral("The media back end (GStreamer) lacks a plug-in for it: ") +
                           missing.join(QStringLiteral(", ")) + u'.');
        });
}

void QTPreview::LoadFailed(const QString& explanation) {
    myOpening = false;
    delete myCandidate.data();
    ShowLoading(false);
    // The player keeps its movie, stopped, and the next size change of a movie still fits the window.
    if (myPlayer)
        myPlayer->stop();
    CannotPlay(explanation);
}

void QTPreview::ShowLoading(bool loading) {
    if (loading)
        myLoadTimer.start();
    else
        myLoadTimer.stop();
    myUi->LoadingText->setVisible(loading);
}

void QTPreview::Adopt(QMediaPlayer* candidate) {
    myOpening = false;
    myCandidate.clear();
    QMediaPlayer* previous = myPlayer;
    if (previous) {
        previous->stop();
        previous->deleteLater();
    }
    myPlayer = candidate;
    myMovie = candidate->source();
    myNaturalSize = QSize();
    // The view shows the movie before's last picture until this one's first comes.
    myView->Follow(candidate->videoSink());
    connect(candidate, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            QTPlayer_Play();
        UpdateController();
    });
    connect(candidate, &QMediaPlayer::durationChanged, this, [this] { UpdateController(); });
    // A movie from the network may learn only now that it has no pictures: without sound it fails here.
    connect(candidate, &QMediaPlayer::errorOccurred, this, [this, candidate](QMediaPlayer::Error error) {
        if (candidate == myPlayer && !myCandidate && IsLoading() && error != QMediaPlayer::NoError)
            LoadFailed(SilenceIfTheReason(candidate));
    });
    connect(candidate, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!myUi->PositionSlider->isSliderDown())
            myUi->PositionSlider->setValue(int(position));
        if (position > 0)
            Started();
    });
    // A loaded movie shows the speaker button and no step buttons; the speaker does nothing without sound.
    myUi->SpeakerButton->setVisible(true);
    myUi->SpeakerButton->setEnabled(candidate->audioOutput() != nullptr);
    myUi->StepBackButton->setVisible(false);
    myUi->StepForwardButton->setVisible(false);
    UpdateController();
    // A source on the network may not know yet whether it has pictures: the window is fitted once their
    // size is known, or once the movie plays without them. The media back end mostly knows it on loading,
    // before any picture reaches the view: the first pictures then come to a view of their own size.
    myWaitingForSize = true;
    const auto reported = [this, candidate] {
        if (candidate == myPlayer)
            PicturesSized(candidate->metaData().value(QMediaMetaData::Resolution).toSize());
    };
    connect(candidate, &QMediaPlayer::metaDataChanged, this, reported);
    reported();
    candidate->play();
}

void QTPreview::Started() {
    // While another movie is opening, the load is that one's: the movie shown playing on ends nothing.
    if (myOpening || (!IsLoading() && !myWaitingForSize))
        return;
    ShowLoading(false);
    if (myWaitingForSize && myPlayer && !myPlayer->hasVideo()) {
        // The picture of a movie before is no picture of this one.
        myView->Clear();
        myWaitingForSize = false;
        myNaturalSize = QSize(0, 0);
        QTPlayer_ControllerSizeChanged();
    }
}

void QTPreview::UpdateController() {
    const bool loaded = myPlayer != nullptr;
    myUi->PlayButton->setEnabled(loaded);
    myUi->PositionSlider->setEnabled(loaded);
    myUi->PlayButton->setText(loaded && myPlayer->playbackState() == QMediaPlayer::PlayingState
                                  ? QStringLiteral("Pause")
                                  : QStringLiteral("Play"));
    if (loaded)
        myUi->PositionSlider->setRange(0, int(qMin<qint64>(myPlayer->duration(), INT_MAX)));
}

void QTPreview::QTPlayer_ControllerSizeChanged() {
    if (myAdaptSizeOnStart)
        ChangeWindowSize(myUi->SizePopUp->currentText());
    myAdaptSizeOnStart = false;
}

void QTPreview::QTPlayer_Play() {
    ChangePlaybackRate(myUi->RatePopUp->currentText());
}

QSize QTPreview::WindowSizeFor(const QString& choice, QSize natural, QSize margins) {
    int width = 0;
    int height = 0;
    if (choice.compare(u"Default ", Qt::CaseInsensitive) == 0) {
        width = natural.width() + margins.width();
        height = natural.height() + margins.height();
    } else if (choice.compare(u"Half", Qt::CaseInsensitive) == 0) {
        width = int(natural.width() / 2.0 + margins.width());
        height = int(natural.height() / 2.0 + margins.height());
    } else if (choice.compare(u"Double", Qt::CaseInsensitive) == 0) {
        width = 2 * natural.width() + margins.width();
        height = 2 * natural.height() + margins.height();
    }
    return QSize(qMax(width, kMinimumWidth), qMax(height, kMinimumHeight));
}

QSize QTPreview::WindowSizeWithin(QSize window, QSize margins, QSize room) {
    if (window.width() <= room.width() && window.height() <= room.height())
        return window;
    const QSize movieRoom = room - margins;
    if (movieRoom.isEmpty())
        return QSize(kMinimumWidth, kMinimumHeight);
    const QSize movie = (window - margins).scaled(movieRoom, Qt::KeepAspectRatio);
    return QSize(qMax(movie.width() + margins.width(), kMinimumWidth),
                 qMax(movie.height() + margins.height(), kMinimumHeight));
}

void QTPreview::ChangeWindowSize(const QString& choice) {
    if (!myPlayer || !myNaturalSize.isValid())
        return;
    const QRect player = myUi->QTPlayer->geometry();
    const QSize margins(player.left() + (width() - (player.left() + player.width())),
                        player.top() + (height() - (player.top() + player.height())));
    // A movie larger than the screen would put the controller bar and the window's close box out of reach.
    resize(WindowSizeWithin(WindowSizeFor(choice, myNaturalSize, margins), margins,
                            VmAvailableContentSize(this)));
    // Grown for a larger movie, it stays wholly on the screen.
    VmKeepWhollyOnScreen(this);
}

void QTPreview::ChangePlaybackRate(const QString& choice) {
    if (!myPlayer)
        return;
    if (choice.compare(u"Normal", Qt::CaseInsensitive) == 0)
        myPlayer->setPlaybackRate(1.0);
    else if (choice.compare(u"Half", Qt::CaseInsensitive) == 0)
        myPlayer->setPlaybackRate(0.5);
    else if (choice.compare(u"Double", Qt::CaseInsensitive) == 0)
        myPlayer->setPlaybackRate(2.0);
}

void QTPreview::closeEvent(QCloseEvent* event) {
    myOpening = false;
    if (myPlayer)
        myPlayer->stop();
    delete myCandidate.data();
    ShowLoading(false);
    myMovie.clear();
    QWidget::closeEvent(event);
}

void QTPreview::showEvent(QShowEvent* event) {
    if (!myPositionRestored) {
        myPositionRestored = true;
        VmTools::SetWindowPositionBasedOnPostfix(this, kQTPreviewPostfix);
    }
    QWidget::showEvent(event);
}

void QTPreview::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible())
        VmTools::SaveWindowPositionBasedOnPostfix(this, kQTPreviewPostfix);
}

void QTPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    myAnchors->Resize(event->size());
}
