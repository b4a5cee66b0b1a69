#pragma once

#include "model/VmUrlManager.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The answer to a collection request: the two frames of the local collection's texts (the URLs, then the
// Smart Groups), built once for each state of the collection and shared by every connection that asks while
// that state stands. The window's thread only copies the records' texts (each a reference), in slices of
// kSlice records per turn of the event loop, so a large collection never holds it long; the texts are
// written, packed and framed on a worker thread.
class VmShareAnswer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSliceMs = 5;
    static constexpr qsizetype kCheckEvery = 256;

    explicit VmShareAnswer(QObject* parent = nullptr);
    ~VmShareAnswer() override;

    // True when the answer for the local collection as it stands is known: Frames() then holds it, empty
    // when there is no local collection or it is too large to send. Otherwise it is being built, and Ready
    // follows.
    bool Want();
    const QByteArray& Frames() const { return myFrames; }
    // Lets the frames go and stops a build under way; no Ready follows.
    void Clear();

    // The frames of two texts: command and length heads, each text packed in lines of Base64. Empty when a
    // packed text would be longer than a frame may be.
    static QByteArray MakeFrames(const QByteArray& urls, const QByteArray& categories);

Q_SIGNALS:
    // The frames asked for; empty when there is no local collection or it is too large to send.
    void Ready(const QByteArray& frames);

private:
    // What the worker writes from: the records' texts and the groups' text, as they were at `stamp`.
    struct Copy {
        VmUrlManager::ContentStamp stamp;
        QStringList keys;
        std::vector<QString> texts;
        qsizetype records = 0;
        QByteArray categories;
    };

    void Start();
    void TakeSlice();
    void Finish(const QByteArray& frames, std::optional<VmUrlManager::ContentStamp> stamp);
    static QByteArray Build(const std::shared_ptr<Copy>& copy);

    QByteArray myFrames;
    VmUrlManager::ContentStamp myFramesStamp;
    bool myHaveFrames = false;
    // The copy being taken, and the state of the collection whose frames are being built.
    std::shared_ptr<Copy> myCopy;
    std::optional<VmUrlManager::ContentStamp> myBuilding;
    qsizetype myNextRecord = 0;
    bool mySlicing = false;
    QFutureWatcher<QByteArray>* myWorker = nullptr;
};
