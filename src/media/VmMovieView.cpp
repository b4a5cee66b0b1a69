#include "media/VmMovieView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QThread>
#include <QThreadPool>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// One thread makes the images of every view. Qt's conversion of a picture in memory sets up a graphics
// context on the thread that converts, where the platform offers one, and renders with it: the program's
// windows draw without one (it has no OpenGL widget), so the conversion is kept to the processor too, which
// needs no context and no window system on the converting thread.
QThreadPool& ImageMaker() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
    }
    return *pool;
}

// The thread the players' sinks live on: Qt's media back end hands each picture to the sink's thread and
// waits for it there (up to 300 ms a picture, up to a second for the first), so a sink of the window's thread
// would have the back end wait on it, and the window's thread, stopping or pausing a movie, waits for the
// back end in turn, until the back end gives up. Its own thread is always free to take the pictures.
class SinkThread : public QThread {
public:
    SinkThread()
        : QThread(QCoreApplication::instance()) {
        setObjectName(QStringLiteral("VmMovieSinks"));
        start();
    }
    ~SinkThread() override {
        quit();
        wait();
    }
};

QThread* SinkHome() {
    static QPointer<QThread> thread;
    if (!thread)
        thread = new SinkThread;
    return thread;
}

// The picture as an image that fills `room` with its proportions kept.
QImage ImageOf(const QVideoFrame& frame, QSize room) {
    QImage image = frame.toImage();
    if (image.isNull())
        return image;
    const QSize size = image.size().scaled(room, Qt::KeepAspectRatio);
    if (size.isEmpty())
        return {};
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

VmMovieView::VmMovieView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MovieView"));
    // Every pixel is drawn by the view once it shows a picture; before that the window's background shows.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&myMaking, &QFutureWatcher<QImage>::finished, this, [this] {
        const QImage made = myMaking.result();
        if (myMakingFor == myGeneration && !made.isNull()) {
            myPicture = made;
            if (myMakingNew)
                ++myShownCount;
            update();
        }
        MakeImage();
    });
}

VmMovieView::~VmMovieView() = default;

QVideoSink* VmMovieView::NewSink(QObject* owner) {
    auto* sink = new QVideoSink;
    sink->moveToThread(SinkHome());
    // Deleted on its own thread once the player it served is gone.
    connect(owner, &QObject::destroyed, sink, &QObject::deleteLater);
    const int number = ++mySinksMade;
    mySinks.insert(sink, number);
    myNewestSinksFrame = QVideoFrame();
    // The sink is only ever asked on its own thread: its pictures come here queued, each with the sink's
    // number.
    connect(sink, &QVideoSink::videoFrameChanged, this,
            [this, number](const QVideoFrame& frame) { Offered(number, frame); });
    connect(sink, &QObject::destroyed, this, [this, sink] { mySinks.remove(sink); });
    return sink;
}

void VmMovieView::Offered(int sink, const QVideoFrame& frame) {
    if (sink == myFollowed)
        Take(frame);
    else if (sink == mySinksMade && frame.isValid())
        myNewestSinksFrame = frame;
}

void VmMovieView::Follow(QVideoSink* sink) {
    myFollowed = mySinks.value(sink, 0);
    myFrameSize = QSize();
    myFrameDue = false;
    // An image still being made of the last sink's picture is not shown once another sink is followed.
    ++myGeneration;
    if (myFollowed != 0 && myFollowed == mySinksMade && myNewestSinksFrame.isValid())
        Take(std::exchange(myNewestSinksFrame, QVideoFrame()));
}

void VmMovieView::Clear() {
    myFrame = QVideoFrame();
    myFrameDue = false;
    myPicture = QImage();
    ++myGeneration;
    update();
}

QRect VmMovieView::PictureRect() const {
    if (myPicture.isNull())
        return {};
    const QSize size = myPicture.size().scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void VmMovieView::Take(const QVideoFrame& frame) {
    // A movie stopped or flushed sends an empty picture: the last one stays.
    if (!frame.isValid())
        return;
    myFrame = frame;
    myFrameDue = true;
    myFrameIsNew = true;
    if (frame.size() != myFrameSize) {
        myFrameSize = frame.size();
        Q_EMIT PictureSized(myFrameSize);
    }
    MakeImage();
}

void VmMovieView::MakeImage() {
    if (!myFrameDue || myMaking.isRunning() || size().isEmpty())
        return;
    myFrameDue = false;
    myMakingFor = myGeneration;
    myMakingNew = myFrameIsNew;
    myFrameIsNew = false;
    myMaking.setFuture(QtConcurrent::run(&ImageMaker(), &ImageOf, myFrame, size()));
}

void VmMovieView::paintEvent(QPaintEvent* /*event*/) {
    if (myPicture.isNull())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Drawn at its own size but while the view's size has just changed: until the image for the new size is
    // made, the one there is stretched quickly.
    painter.drawImage(PictureRect(), myPicture);
}

void VmMovieView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (myFrame.isValid()) {
        myFrameDue = true;
        MakeImage();
    }
}
