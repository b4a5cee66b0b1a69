#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QVideoFrame>
#include <QWidget>

#include <QVideoSink>

// The media player's view of a movie: shows the pictures that reach a video sink, each scaled to the view
// with its proportions kept and centred on black. The view draws them itself, as any other widget draws,
// rather than through a graphics context of its own: Qt's video widget sets its context up only once its
// window first shows, and its media back end then replaces the sink of a pipeline already running, which
// may never be fed again (the movie's pictures and its position stop); setting that context up also holds
// the window's thread for a good part of a second on a new profile. A sink that never has a graphics
// context gets its pictures in memory: they are made into images off the window's thread, the newest one
// only, so the thread merely draws a finished image. The sinks live on a thread of their own: the back end
// waits for a sink's thread to take each picture, and the window's thread, stopping a movie, would wait for
// the back end in turn.
//
// The view keeps the picture it shows until the sink it follows brings another, so a movie that replaces
// another shows the old one's last picture, drawn as always, until its own pictures come.
class VmMovieView : public QWidget {
    Q_OBJECT
public:
    explicit VmMovieView(QWidget* parent = nullptr);
    ~VmMovieView() override;

    // A sink for a player that `owner` holds, which lives as long as the owner, on a thread of its own (see
    // the file). The view takes its pictures once it follows it; until then it keeps the newest.
    QVideoSink* NewSink(QObject* owner);

    // Follows the pictures of this sink (one the view made) from now on (none: the view keeps what it shows).
    // The newest picture the sink had brought is shown at once.
    void Follow(QVideoSink* sink);
    // Shows no picture: the view is plain until the sink it follows brings one.
    void Clear();

    // Whether a picture is shown, where it is drawn in the view, and how many pictures the view has drawn
    // since it was made (each counts once, however often it is drawn again).
    bool HasPicture() const { return !myPicture.isNull(); }
    // The size of the last picture that reached the view from the sink it follows; none before one came.
    QSize FrameSize() const { return myFrameSize; }
    QRect PictureRect() const;
    int PicturesShown() const { return myShownCount; }

Q_SIGNALS:
    // A picture of this size (its own, before scaling) reached the view from the sink it follows.
    void PictureSized(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Offered(int sink, const QVideoFrame& frame);
    void Take(const QVideoFrame& frame);
    // Makes an image of the newest picture for the view's present size, unless one is being made.
    void MakeImage();

    // The sinks the view made, by the number each was given, and the one followed; the newest sink's newest
    // picture, until it is followed.
    QHash<QVideoSink*, int> mySinks;
    int mySinksMade = 0;
    int myFollowed = 0;
    QVideoFrame myNewestSinksFrame;
    // The newest picture from the sink, and whether its image is still to be made (or made again at a new
    // size of the view).
    QVideoFrame myFrame;
    bool myFrameDue = false;
    bool myFrameIsNew = false;
    QSize myFrameSize;
    QImage myPicture;
    int myShownCount = 0;
    // Counts the sinks followed and the clearings, so that an image made of a picture from before is
    // dropped; the image being made was asked for in this count, for a new picture or for a new size.
    int myGeneration = 0;
    int myMakingFor = 0;
    bool myMakingNew = false;
    QFutureWatcher<QImage> myMaking;
};
