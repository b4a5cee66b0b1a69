#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;
struct VmMovieOpen;

// The user data of a QuickTime movie file, read by our own bounds-checked walk of its atoms: the top-level
// atoms, the 'moov' atom among them and its 'udta' child. Only atom headers and the asked-for items are
// read, never media data, so a movie of any size is inspected in a few reads; runs of small atoms are read
// in large pieces, and a list holds at most kMaxAtomsPerList atoms.
//
// A file is a movie when its top-level atoms fill it exactly and one of them is 'moov'. Every atom's size
// (32-bit, 64-bit when the 32-bit size is 1, "to the end" when it is 0) must lie inside its parent and the
// file; anything else is refused, so a truncated or damaged file is no movie.
class VmQTUserData {
public:
    // The largest part of one item that is kept; longer items are cut there.
    static constexpr qint64 kMaxItemBytes = 1024 * 1024;
    // Atoms nest at most this deep before the file is refused.
    static constexpr int kMaxDepth = 32;
    // A list of more atoms than this is refused: no movie has them, and a file of nothing but tiny atoms
    // would otherwise be walked to its end.
    static constexpr qint64 kMaxAtomsPerList = 100000;

    // Opens a movie from a device (a file or a buffer) and keeps the first item of each of the wanted
    // four-byte types. The device must be open for reading and seekable.
    static VmMovieOpen Read(QIODevice& device, const QList<QByteArray>& wantedTypes);
    // Reads a regular file only; anything else (a FIFO, a device, a folder) is refused without waiting.
    static VmMovieOpen ReadFile(const QString& path, const QList<QByteArray>& wantedTypes);

    // The first item of a wanted type, or none. Text items ([length][language][text]) come back as the
    // text's bytes, any other item as its raw bytes; at most kMaxItemBytes of either.
    std::optional<QByteArray> GetUserData(const QByteArray& type) const;

private:
    QHash<QByteArray, QByteArray> myFirstItems;
};

// What opening a file as a movie gave.
struct VmMovieOpen {
    // Ok is a movie (with or without user data).
    enum class Status { Ok, NoMovie, Unreadable };
    Status status = Status::Unreadable;
    // Why a file is no movie; empty for a movie.
    QString reason;
    // Set when the movie has a user-data list, even an empty one.
    std::optional<VmQTUserData> userData;
    // How many bytes the open read from the device (headers and items).
    qint64 bytesRead = 0;
};
