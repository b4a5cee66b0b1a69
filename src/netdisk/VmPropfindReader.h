#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

struct VmDavRequest;

// The reading of a WebDAV server's PROPFIND answers, kept within bounds whatever the server sends. Answers
// are refused whole when they declare a document type (a WebDAV answer has none, and the entities declared
// there would make the reader expand one text beyond any bound), name an encoding whose markup is not the
// bytes the checks that keep the reading bounded read (UTF-7, EBCDIC, encodings of several bytes a character:
// the reader would decode them anew by that name, hiding markup from the checks), hold a byte the encoding
// they name has no character for, or give an element more attributes than a WebDAV answer does (the reader's
// work grows with their square). UTF-8 by any of its names, UTF-16 and the single-byte encodings that keep
// ASCII (ISO-8859-1, US-ASCII, windows-1252 and their kin) read as declared. The disk tools read them on a
// thread of the pool, so that no answer, however large, holds the window; a reading ends early, as a refusal,
// once `stop` is set. Only the answer's own structure is read: the responses of its multistatus root, and
// each response's own href, resource type and size; whatever a property holds (a lock's owner, a foreign
// property quoting a response) is that property's value, however it looks.
class VmPropfindReader {
public:
    // The names a PROPFIND answer of depth 1 lists in the folder at `folderUrl`, in its order: only the hrefs
    // that name an entry directly inside that folder on the same host (scheme, host and port), relative ones
    // resolved against the folder; the folder itself and hidden names (beginning with ".") left out. False
    // for an answer that is no multistatus document.
    static bool ParseListing(const QByteArray& body, const QString& folderUrl, QStringList& names,
                             const std::atomic<bool>* stop = nullptr);
    // The names of the hidden uploads beginning with `prefix` that a PROPFIND answer of depth 1 lists in the
    // folder at `folderUrl`, taken as ParseListing takes names. Only what is certainly a document of that
    // name counts: a name the answer gives as a collection anywhere (an href ending in "/", or a response
    // whose resource type is a collection), whose removal would take a folder's contents with it, is left
    // out, and so is a name holding a "\", which some servers take for a folder's separator. None for an
    // answer that is no multistatus document.
    static QStringList ParseOwnUploads(const QByteArray& body, const QString& folderUrl,
                                       const QString& prefix, const std::atomic<bool>* stop = nullptr);
    // The size a PROPFIND answer of depth 0 gives its resource ("getcontentlength"); nothing when the answer
    // is no multistatus document or gives no size in digits.
    static std::optional<qint64> ParseContentLength(const QByteArray& body,
                                                    const std::atomic<bool>* stop = nullptr);
};

// A listing's temporary file, by name: its reading removes it, or else it goes when its last holder lets go.
// Removed once, by whichever comes first: its name, free again, may be another's by the time the other comes.
// No descriptor stays open on it, so that the reading's removal frees its pages (tens of megabytes) on the
// pool, work the window's thread is spared; the last close of an open descriptor would do it wherever that
// close happened.
class VmListingFile {
public:
    // Largest folder listing read.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    explicit VmListingFile(QString path);
    VmListingFile(const VmListingFile&) = delete;
    VmListingFile& operator=(const VmListingFile&) = delete;
    ~VmListingFile();

    const QString& Path() const { return myPath; }
    // Removes the file, unless it was removed already.
    void Remove();

    // Where a folder's listing goes as it arrives: a temporary file, read back on the pool. Filling memory
    // with an answer of tens of megabytes as it arrives would hold the window for a good part of a second
    // (each new page of memory costs the thread that first touches it), where writing it to a file costs a
    // small part of that. Without a temporary file the answer is kept in memory all the same.
    static std::shared_ptr<VmListingFile> Receive(VmDavRequest& request);
    // A listing's answer as Receive kept it, read on the pool and its file removed there; nothing when its
    // file could not be read.
    static std::optional<QByteArray> Body(const QByteArray& inMemory, VmListingFile* listing);

private:
    QString myPath;
    std::atomic<bool> myRemoved = false;
};
