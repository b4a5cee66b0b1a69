#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <utility>

// The image preview's history: every file that arrived and opened as a picture, in order of arrival. Each
// entry keeps its file's encoded bytes (while they fit a budget, so a picture stays viewable when its file
// goes away) or only its path, and the few pictures shown last stay decoded in a small cache; no more than
// that is held, so a long history of large pictures costs little memory.
class VmPictureHistory {
public:
    struct Entry {
        QString path;
        QString displayName;
        // Empty when the bytes did not fit the budget; the picture is then read from the path again.
        QByteArray encoded;
        QSize size;
        int depth = 0;
    };

    enum class Outcome { Added, NotAPicture, NoSize, TooLarge };

    // Decoding refuses pictures whose pixels would need more than this many megabytes.
    static constexpr int kAllocationLimitMB = 256;
    // All entries' encoded bytes together stay below this; a single file above kMaxKeptFile is never kept.
    static constexpr qint64 kEncodedBudget = 64LL * 1024 * 1024;
    static constexpr qint64 kMaxKeptFile = 16LL * 1024 * 1024;
    // Decoded pictures kept beyond the one shown last.
    static constexpr qint64 kCacheBytes = 64LL * 1024 * 1024;

    // Opens the file as a picture (decoding it once) and appends it when it is one.
    Outcome Add(const QString& path);

    int Count() const { return int(myEntries.size()); }
    const Entry& At(int index) const { return myEntries.at(index); }
    // The picture of an entry: from the cache, or decoded again (a null picture when that fails now).
    QImage Picture(int index);

    // How many bytes the encoded files and the cache hold.
    qint64 EncodedBytes() const { return myEncodedBytes; }
    qint64 CachedBytes() const;

private:
    void Remember(int index, const QImage& picture);

    QList<Entry> myEntries;
    qint64 myEncodedBytes = 0;
    // Most recently used last.
    QList<std::pair<int, QImage>> myCache;
};
