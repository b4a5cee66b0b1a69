#pragma once

#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <memory>

class VmAnchors;

namespace Ui {
class QTPreview;
}

// The media player: plays one movie named by a URL, with choices of the window's size relative to the
// movie's natural size and of the playback speed. A new movie is opened in a second player first and takes
// the place of the shown one only once it opened, so a movie that fails to open leaves the previous one.
class QTPreview : public QWidget {
    Q_OBJECT
public:
    // The single player window, created and opened (not shown) when none is open.
    static QTPreview* Instance();
    static QTPreview* Existing();

    QTPreview();
    ~QTPreview() override;

    // Plays the movie at the URL (http, https or a file URL); the collection window's "Play Media".
    void PlayURLMovie(const QString& url);
    void PlayFileMovie(const QFileInfo& file);

    void Init();
    void ChangeWindowSize(const QString& choice);
    void ChangePlaybackRate(const QString& choice);

    // The player of the movie shown; nullptr before the first movie opened.
    QMediaPlayer* Player() const { return myPlayer; }
    // The movie's natural size, once known (0 x 0 for sound without pictures).
    QSize NaturalSize() const { return myNaturalSize; }

    // The window size a size choice gives for a natural size and the margins around the player; an unknown
    // choice gives the minimum size.
    static QSize WindowSizeFor(const QString& choice, QSize natural, QSize margins);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool Open(const QUrl& url);
    void Adopt(QMediaPlayer* candidate);
    void Refuse(QMediaPlayer* candidate);
    void QTPlayer_ControllerSizeChanged();
    void QTPlayer_Play();
    void UpdateController();

    std::unique_ptr<Ui::QTPreview> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    QPointer<QMediaPlayer> myPlayer;
    QPointer<QMediaPlayer> myCandidate;
    QUrl myMovie;
    QSize myNaturalSize;
    bool myAdaptSizeOnStart = false;
    bool myWaitingForSize = false;
    bool myPositionRestored = false;
};
