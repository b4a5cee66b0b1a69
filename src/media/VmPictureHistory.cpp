#include "media/VmPictureHistory.h"

#include "core/VmSafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Decodes one picture from a reader set up on a file or on bytes; the outcome says why it failed.
QImage Decode(QImageReader& reader, VmPictureHistory::Outcome& outcome) {
    reader.setAllocationLimit(VmPictureHistory::kAllocationLimitMB);
    outcome = VmPictureHistory::Outcome::NotAPicture;
    if (!reader.canRead())
        return {};
    const QSize declared = reader.size();
    if (declared.isValid() && declared.isEmpty()) {
        outcome = VmPictureHistory::Outcome::NoSize;
        return {};
    }
    // The pixels take the room of the format the reader decodes to: a picture of 16 bits per channel takes
    // twice that of 8 bits.
    const QImage::Format format = reader.imageFormat();
    const qint64 bitsPerPixel =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 limit = qint64(VmPictureHistory::kAllocationLimitMB) << 20;
    const qint64 pixels = declared.isValid() ? qint64(declared.width()) * declared.height() : 0;
    if (pixels * bitsPerPixel / 8 > limit) {
        outcome = VmPictureHistory::Outcome::TooLarge;
        return {};
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        // A reader may decode to a wider format than it announced; a picture that would be too large in the
        // widest one is taken for too large rather than passed over without a word.
        if (pixels * 8 > limit)
            outcome = VmPictureHistory::Outcome::TooLarge;
        return {};
    }
    if (picture.width() <= 0 || picture.height() <= 0) {
        outcome = VmPictureHistory::Outcome::NoSize;
        return {};
    }
    outcome = VmPictureHistory::Outcome::Added;
    return picture;
}

// Decodes an entry's picture from its kept bytes, or from its file when none are kept.
QImage DecodeEntry(const VmPictureHistory::Entry& entry, QIODevice* file,
                   VmPictureHistory::Outcome& outcome) {
    if (!entry.encoded.isEmpty()) {
        QByteArray bytes = entry.encoded;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        return Decode(reader, outcome);
    }
    if (file) {
        file->seek(0);
        QImageReader reader(file);
        return Decode(reader, outcome);
    }
    QFile again;
    if (!VmSafeFile::OpenRegular(again, entry.path)) {
        outcome = VmPictureHistory::Outcome::NotAPicture;
        return {};
    }
    QImageReader reader(&again);
    return Decode(reader, outcome);
}

} // namespace

VmPictureHistory::Outcome VmPictureHistory::Add(const QString& path) {
    // Only a regular file is read: a FIFO would block the open, a device never end.
    QFile file;
    if (!VmSafeFile::OpenRegular(file, path))
        return Outcome::NotAPicture;
    Entry entry;
    entry.path = QFileInfo(path).absoluteFilePath();
    entry.displayName = QFileInfo(path).fileName();
    const qint64 size = file.size();
    if (size <= kMaxKeptFile && myEncodedBytes + size <= kEncodedBudget)
        entry.encoded = file.readAll();
    Outcome outcome = Outcome::NotAPicture;
    const QImage picture = DecodeEntry(entry, &file, outcome);
    if (outcome != Outcome::Added)
        return outcome;
    entry.size = picture.size();
    entry.depth = picture.depth();
    myEncodedBytes += entry.encoded.size();
    myEntries.append(std::move(entry));
    Remember(Count() - 1, picture);
    return Outcome::Added;
}

QImage VmPictureHistory::Picture(int index) {
    if (index < 0 || index >= Count())
        return {};
    for (qsizetype i = 0; i < myCache.size(); ++i) {
        if (myCache.at(i).first == index) {
            auto hit = myCache.takeAt(i);
            myCache.append(hit);
            return hit.second;
        }
    }
    Outcome outcome = Outcome::NotAPicture;
    const QImage picture = DecodeEntry(myEntries.at(index), nullptr, outcome);
    if (!picture.isNull())
        Remember(index, picture);
    return picture;
}

qint64 VmPictureHistory::CachedBytes() const {
    qint64 bytes = 0;
    for (const auto& cached : myCache)
        bytes += cached.second.sizeInBytes();
    return bytes;
}

void VmPictureHistory::Remember(int index, const QImage& picture) {
    myCache.append({index, picture});
    // The newest stays whatever its size; older ones go once the rest exceeds the budget.
    qint64 bytes = 0;
    for (qsizetype i = myCache.size() - 1; i >= 0; --i) {
        bytes += myCache.at(i).second.sizeInBytes();
        if (i < myCache.size() - 1 && bytes - picture.sizeInBytes() > kCacheBytes) {
            myCache.remove(0, i + 1);
            break;
        }
    }
}
