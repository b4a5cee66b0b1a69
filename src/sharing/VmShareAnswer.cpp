/*
 * Builds and caches the framed texts of the local collection for one content stamp. Want compares
 * the stored stamp with the collection's own and calls Start when they differ. Start copies the
 * groups' text, then TakeSlice copies the records' texts on the event loop, a few milliseconds per
 * turn. A worker then writes, packs and frames the copy. Finish stores the frames under their
 * stamp and emits Ready. Clear abandons every stage, and a change of stamp between slices starts
 * the copy over.
 */
#include "sharing/VmShareAnswer.h"

#include "core/VmWorkPool.h"
#include "model/XMLDictionary.h"
#include "sharing/VmFrameReader.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <utility>

VmShareAnswer::VmShareAnswer(QObject* parent)
    : QObject(parent) {}

VmShareAnswer::~VmShareAnswer() = default;

// With no local collection this returns true and leaves the frames empty. Otherwise it returns
// true only when the stored frames carry the current stamp. A false result means a build for this
// stamp is running, either started here or already under way, and Ready will follow.
bool VmShareAnswer::Want() {
    VmUrlManager* collection = VmSharingHost::Current().LocalCollection();
    if (!collection) {
        myFrames.clear();
        myHaveFrames = false;
        return true;
    }
    const VmUrlManager::ContentStamp stamp = collection->Stamp();
    if (myHaveFrames && myFramesStamp == stamp)
        return true;
    // A build of the same state is under way; one of an older state is given up for a fresh one.
    if (!(myBuilding && *myBuilding == stamp))
        Start();
    return false;
}

void VmShareAnswer::Clear() {
    myFrames.clear();
    myHaveFrames = false;
    // With the copy dropped and mySlicing false below, any TakeSlice still queued on a timer
    // returns at once.
    myCopy.reset();
    myBuilding.reset();
    mySlicing = false;
    if (myWorker) {
        // A worker cannot be stopped; it finishes unheard and its watcher goes with it.
        disconnect(myWorker, &QFutureWatcher<QByteArray>::finished, this, nullptr);
        connect(myWorker, &QFutureWatcher<QByteArray>::finished, myWorker, &QObject::deleteLater);
        myWorker = nullptr;
    }
}

// Start always clears first, so only one copy or worker is ever current. In the two early cases
// Finish is queued for a later turn of the event loop, so Ready comes after Want has returned
// false.
void VmShareAnswer::Start() {
    Clear();
    VmUrlManager* collection = VmSharingHost::Current().LocalCollection();
    if (!collection) {
        QTimer::singleShot(0, this, [this] { Finish({}, std::nullopt); });
        return;
    }
    std::optional<QByteArray> categories = collection->CategoriesData();
    // The empty answer is recorded under this stamp, so Want returns true with empty frames until
    // the collection changes.
    if (!categories) {
        myBuilding = collection->Stamp();
        QTimer::singleShot(0, this, [this, stamp = *myBuilding] { Finish({}, stamp); });
        return;
    }
    myCopy = std::make_shared<Copy>();
    myCopy->stamp = collection->Stamp();
    myBuilding = myCopy->stamp;
    // The record count is fixed at this stamp. Build indexes texts by record times key count, so
    // every record must add exactly one text per key.
    myCopy->records = collection->URLs().size();
    myCopy->categories = std::move(*categories);
    myNextRecord = 0;
    mySlicing = true;
    TakeSlice();
}

void VmShareAnswer::TakeSlice() {
    if (!mySlicing || !myCopy)
        return;
    VmUrlManager* collection = VmSharingHost::Current().LocalCollection();
    if (!collection) {
        Clear();
        Finish({}, std::nullopt);
        return;
    }
    // The collection changed between two slices: the copy starts again from its new state.
    if (!(collection->Stamp() == myCopy->stamp)) {
        Start();
        return;
    }
    const VmURLList& urls = collection->URLs();
    // A slice ends after its time, looked at every so many records, whatever the machine's speed.
    QElapsedTimer slice;
    slice.start();
    // Each batch covers at most kCheckEvery records. When the last record of a batch is done in
    // under kSliceMs, end moves on by another kCheckEvery. Example: with 1000 records on a fast
    // machine, end goes 256, 512, 768, 1000 in one turn. If 5 ms pass within the first batch, the
    // turn stops at 256 and a timer resumes it.
    qsizetype end = std::min(urls.size(), myNextRecord + kCheckEvery);
    XMLDictionary::TextRecord pairs;
    for (; myNextRecord < end; ++myNextRecord) {
        urls.at(myNextRecord)->GetAsTextRecord(pairs);
        // The first record's keys fix the order that every later record must match pair by pair.
        // The text vector is reserved for records times keys.
        if (myCopy->keys.isEmpty()) {
            for (const auto& pair : std::as_const(pairs))
                myCopy->keys.append(pair.first);
            myCopy->texts.reserve(size_t(myCopy->records) * size_t(myCopy->keys.size()));
        }
        const bool sameKeys =
            pairs.size() == myCopy->keys.size() &&
            std::equal(pairs.cbegin(), pairs.cend(), myCopy->keys.cbegin(),
                       [](const auto& pair, const QString& key) { return pair.first == key; });
        if (!sameKeys)
            break;
        for (auto& pair : pairs)
            myCopy->texts.push_back(std::move(pair.second));
        if (myNextRecord + 1 == end && end < urls.size() && slice.elapsed() < kSliceMs)
            end = std::min(urls.size(), end + kCheckEvery);
    }
    // A break for mismatched keys leaves myNextRecord short of end. The whole collection is then
    // saved and framed on this thread, and a failed save records empty frames under the stamp.
    if (myNextRecord < end) {
        // Records that do not all carry the same keys are written here, the plain way.
        QByteArray urlText;
        QByteArray categories;
        const bool saved = collection->SaveToData(urlText, categories);
        const VmUrlManager::ContentStamp stamp = myCopy->stamp;
        Clear();
        Finish(saved ? MakeFrames(urlText, categories) : QByteArray(), stamp);
        return;
    }
    if (myNextRecord < urls.size()) {
        QTimer::singleShot(0, this, &VmShareAnswer::TakeSlice);
        return;
    }
    mySlicing = false;
    myWorker = new QFutureWatcher<QByteArray>(this);
    QFutureWatcher<QByteArray>* worker = myWorker;
    // Clear disconnects this handler, so when it does run myBuilding still holds the stamp the
    // copy was taken at.
    connect(worker, &QFutureWatcher<QByteArray>::finished, this, [this, worker] {
        const QByteArray frames = worker->result();
        const VmUrlManager::ContentStamp stamp = *myBuilding;
        worker->deleteLater();
        myWorker = nullptr;
        Finish(frames, stamp);
    });
    // The copy goes with the work, and is let go there: its references are many.
    worker->setFuture(QtConcurrent::run(VmWorkPool(), &VmShareAnswer::Build, std::exchange(myCopy, nullptr)));
}

void VmShareAnswer::Finish(const QByteArray& frames, std::optional<VmUrlManager::ContentStamp> stamp) {
    // A collection too large to send stays known as such until it changes.
    myBuilding.reset();
    myFrames = frames;
    // Any stamp, even one with empty frames, lets Want answer true until the collection's stamp
    // changes. A missing stamp, when the collection went away mid-copy, makes the next Want start
    // over.
    myHaveFrames = stamp.has_value();
    if (stamp)
        myFramesStamp = *stamp;
    Q_EMIT Ready(frames);
}

// Runs on the worker pool. The exporter asks for records by index, and record r reads the width
// texts starting at r times width; with 3 keys, record 2 reads texts 6 to 8. A failed export gives
// empty frames.
QByteArray VmShareAnswer::Build(const std::shared_ptr<Copy>& copy) {
    const qsizetype width = copy->keys.size();
    const std::optional<QByteArray> urls = XMLDictionary::ExportTextRecords(
        copy->records, false, [&copy, width](qsizetype record, XMLDictionary::TextRecord& pairs) {
            pairs.clear();
            const QString* texts = copy->texts.data() + record * width;
            for (qsizetype key = 0; key < width; ++key)
                pairs.append({copy->keys.at(key), texts[key]});
        });
    // Nothing else holds the copy now: its texts go before the frames are made.
    std::vector<QString>().swap(copy->texts);
    return urls ? MakeFrames(*urls, copy->categories) : QByteArray();
}

// Both packed sizes are known before packing, so the result is allocated once, uninitialised. Each
// text is packed straight after its command@length= head, the layout VmFrameReader reads. The
// pointer moves on by PackedSize, so PackInto must write exactly that many bytes.
QByteArray VmShareAnswer::MakeFrames(const QByteArray& urls, const QByteArray& categories) {
    const qsizetype urlsPacked = VmSharingManager::PackedSize(urls.size());
    const qsizetype categoriesPacked = VmSharingManager::PackedSize(categories.size());
    if (urlsPacked > VmFrameReader::kMaxPayload || categoriesPacked > VmFrameReader::kMaxPayload)
        return {};
    const auto head = [](qint32 command, qsizetype length) -> QByteArray {
        return QByteArray::number(command) + '@' + QByteArray::number(length) + '=';
    };
    const QByteArray urlsHead = head(VmSharingManager::kTransfer_URLs, urlsPacked);
    const QByteArray categoriesHead = head(VmSharingManager::kTransfer_Categories, categoriesPacked);
    QByteArray frames(urlsHead.size() + urlsPacked + categoriesHead.size() + categoriesPacked,
                      Qt::Uninitialized);
    char* out = frames.data();
    std::memcpy(out, urlsHead.constData(), size_t(urlsHead.size()));
    out += urlsHead.size();
    VmSharingManager::PackInto(urls, out);
    out += urlsPacked;
    std::memcpy(out, categoriesHead.constData(), size_t(categoriesHead.size()));
    out += categoriesHead.size();
    VmSharingManager::PackInto(categories, out);
    return frames;
}
