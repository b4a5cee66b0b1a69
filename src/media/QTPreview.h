#pragma once

#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>

class VmAnchors;
class VmMovieView;

namespace Ui {
class QTPreview;
}

// The media player: plays one movie named by a URL, with choices of the window's size relative to the
// movie's natural size and of the playback speed. Opening a movie stops the one shown; the new movie is
// opened in a second player and takes the place of the shown one only once it can play, so a movie that fails
// to open leaves the previous one, stopped; meanwhile the window says that a movie is loading. A load that
// has not started playing within the load limit (the program's: 30 seconds) ends with the can't-play message.
// The window fits a movie once its pictures' size is known, or once it plays without pictures, within the
// screen's room: a movie too large for it is scaled down. Where the system's sound output does not answer, a
// movie plays its pictures without sound.
class QTPreview : public QWidget {
    Q_OBJECT
public:
    // The single player window, created and opened (not shown) when none is open.
    static QTPreview* Instance();
    static QTPreview* Existing();

    // A load that has not started playing within `loadLimitMs` ends with the can't-play message.
    explicit QTPreview(int loadLimitMs = kLoadLimitMs);
    ~QTPreview() override;

    // Plays the movie at the URL (http, https or a file URL); the collection window's "Play Media".
    void PlayURLMovie(const QString& url);
    void PlayFileMovie(const QFileInfo& file);

    static constexpr int kLoadLimitMs = 30000;

    void Init();
    void ChangeWindowSize(const QString& choice);
    void ChangePlaybackRate(const QString& choice);

    // The player of the movie shown; nullptr before the first movie opened.
    QMediaPlayer* Player() const { return myPlayer; }
    // The movie's natural size, once known (0 x 0 for sound without pictures).
    QSize NaturalSize() const { return myNaturalSize; }
    // Whether a movie is loading: opened, but not playing yet.
    bool IsLoading() const { return myLoadTimer.isActive(); }
    int LoadLimitMs() const { return myLoadTimer.interval(); }

    // The window size a size choice gives for a natural size and the margins around the player; an unknown
    // choice gives the minimum size.
    static QSize WindowSizeFor(const QString& choice, QSize natural, QSize margins);
    // A window size that fits in the room a screen gives: the size itself where it fits, or else the movie
    // scaled down, keeping its proportions, until the window fits (never below the minimum size).
    static QSize WindowSizeWithin(QSize window, QSize margins, QSize room);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool Open(const QUrl& url);
    // Opens the movie in a second player, with a sound output where one answers. The first media object
    // starts Qt's media back end on the GUI thread, where it would wait for GStreamer's start: the players
    // are made only once the sound check has started GStreamer off it.
    void Load(const QUrl& url, bool sound);
    void Adopt(QMediaPlayer* candidate);
    // The movie's pictures are known to have this size (from the media back end or from a picture shown): the
    // window is fitted to it, the first time only.
    void PicturesSized(QSize size);
    // The movie could not be opened: `why` where the window knows it, else the missing plug-ins looked for.
    void Refuse(QMediaPlayer* candidate, const QString& why = {});
    // The movie plays: the load is over, and a movie without pictures is fitted now.
    void Started();
    // The load failed or ran out of time: the movie before stays, stopped. The message says why where the
    // player knows (a plug-in missing, no sound output).
    void LoadFailed(const QString& explanation = {});
    void ShowLoading(bool loading);
    void QTPlayer_ControllerSizeChanged();
    void QTPlayer_Play();
    void UpdateController();

    std::unique_ptr<Ui::QTPreview> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    VmMovieView* myView = nullptr;
    QPointer<QMediaPlayer> myPlayer;
    QPointer<QMediaPlayer> myCandidate;
    QUrl myMovie;
    QSize myNaturalSize;
    QTimer myLoadTimer;
    bool myAdaptSizeOnStart = false;
    bool myWaitingForSize = false;
    bool myPositionRestored = false;
    // From the open of a movie until it plays or fails: while the sound output is checked, the movie loads
    // in the second player, or its missing plug-ins are looked for.
    bool myOpening = false;
    // Counts the movies opened, so that the answer about a failed one is dropped once another was opened.
    int myOpenCount = 0;
};
