#include "media/VmQTUserData.h"

#include "core/VmSafeFile.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

struct Atom {
    quint32 type = 0;
    qint64 offset = 0;
    qint64 headerSize = 0;
    qint64 size = 0;

    qint64 PayloadStart() const { return offset + headerSize; }
    qint64 End() const { return offset + size; }
};

constexpr quint32 TypeCode(const char (&letters)[5]) {
    return quint32(uchar(letters[0])) << 24 | quint32(uchar(letters[1])) << 16 |
           quint32(uchar(letters[2])) << 8 | quint32(uchar(letters[3]));
}

// Reads a device through one buffer. Reads that follow each other closely (a run of small atoms) make the
// next read larger, up to kMaxReadAhead, so a file of many atoms is read in a few large pieces; a jump past a
// large atom starts small again, so skipping media data never reads it.
class BufferedSource {
public:
    static constexpr qint64 kMinReadAhead = 64;
    static constexpr qint64 kMaxReadAhead = 1024 * 1024;

    explicit BufferedSource(QIODevice& device)
        : myDevice(device)
        , mySize(device.size()) {}

    qint64 Size() const { return mySize; }
    qint64 BytesRead() const { return myBytesRead; }

    // Copies count bytes at position; false when the device holds fewer.
    bool ReadAt(qint64 position, char* into, qint64 count) {
        if (position < 0 || count < 0 || position > mySize - count)
            return false;
        if (!Holds(position, count) && !Fill(position, count))
            return false;
        std::memcpy(into, myBuffer.constData() + (position - myStart), size_t(count));
        return true;
    }

private:
    bool Holds(qint64 position, qint64 count) const {
        return myStart >= 0 && position >= myStart && position + count <= myStart + myBuffer.size();
    }

    bool Fill(qint64 position, qint64 count) {
        const bool following =
            myStart >= 0 && position >= myStart && position <= myStart + myBuffer.size() + myReadAhead;
        myReadAhead = following ? qMin(2 * myReadAhead, kMaxReadAhead) : kMinReadAhead;
        const qint64 want = qMin(qMax(count, myReadAhead), mySize - position);
        myStart = -1;
        if (!myDevice.seek(position))
            return false;
        myBuffer.resize(want);
        const qint64 got = myDevice.read(myBuffer.data(), want);
        if (got < count)
            return false;
        myBuffer.truncate(got);
        myStart = position;
        myBytesRead += got;
        return true;
    }

    QIODevice& myDevice;
    const qint64 mySize;
    QByteArray myBuffer;
    qint64 myStart = -1;
    qint64 myReadAhead = kMinReadAhead;
    qint64 myBytesRead = 0;
};

// Walks lists of atoms, checking every size against the list's bounds before anything is read, and the
// number of atoms in one list against kMaxAtomsPerList.
class AtomWalker {
public:
    explicit AtomWalker(BufferedSource& source)
        : mySource(source) {}

    // Visits the atoms that fill [begin, end) in order; `visit` answers false to stop early. False (with
    // the reason) when the list is damaged.
    template <typename Visit> bool Walk(qint64 begin, qint64 end, int depth, Visit&& visit) {
        if (depth > VmQTUserData::kMaxDepth)
            return Fail(QStringLiteral("atoms nest deeper than %1").arg(VmQTUserData::kMaxDepth));
        qint64 position = begin;
        qint64 count = 0;
        while (position < end) {
            if (++count > VmQTUserData::kMaxAtomsPerList)
                return Fail(
                    QStringLiteral("more than %1 atoms in one list").arg(VmQTUserData::kMaxAtomsPerList));
            const qint64 left = end - position;
            char header[16];
            if (left < 8) {
                // A user-data list may end in four zero bytes.
                if (left == 4 && depth > 0 && mySource.ReadAt(position, header, 4) &&
                    qFromBigEndian<quint32>(header) == 0)
                    return true;
                return Fail(QStringLiteral("an atom header at %1 runs past its parent").arg(position));
            }
            if (!mySource.ReadAt(position, header, 8))
                return Fail(QStringLiteral("the file cannot be read at %1").arg(position));
            Atom atom;
            atom.offset = position;
            atom.type = qFromBigEndian<quint32>(header + 4);
            const quint32 size32 = qFromBigEndian<quint32>(header);
            if (size32 == 1) {
                if (left < 16 || !mySource.ReadAt(position + 8, header + 8, 8))
                    return Fail(
                        QStringLiteral("a 64-bit atom header at %1 runs past its parent").arg(position));
                const quint64 size64 = qFromBigEndian<quint64>(header + 8);
                atom.headerSize = 16;
                // Compared unsigned first, so a size beyond qint64 cannot wrap.
                if (size64 > quint64(left))
                    return Fail(QStringLiteral("the atom at %1 runs past its parent").arg(position));
                atom.size = qint64(size64);
            } else if (size32 == 0) {
                atom.headerSize = 8;
                atom.size = left;
            } else {
                atom.headerSize = 8;
                if (qint64(size32) > left)
                    return Fail(QStringLiteral("the atom at %1 runs past its parent").arg(position));
                atom.size = qint64(size32);
            }
            // An atom shorter than its header would never move the walk forward.
            if (atom.size < atom.headerSize)
                return Fail(QStringLiteral("the atom at %1 is shorter than its header").arg(position));
            if (!visit(atom))
                return myReason.isEmpty();
            position = atom.End();
        }
        return true;
    }

    bool Fail(const QString& reason) {
        if (myReason.isEmpty())
            myReason = reason;
        return false;
    }

    const QString& Reason() const { return myReason; }

private:
    BufferedSource& mySource;
    QString myReason;
};

// A QuickTime text item is a list of records [16-bit length][16-bit language][text] that fills it exactly;
// its first text is what the item says. Anything else is shown as it is.
QByteArray ItemText(const QByteArray& item) {
    qsizetype position = 0;
    while (item.size() - position >= 4) {
        const qsizetype length = qFromBigEndian<quint16>(item.constData() + position);
        if (length + 4 > item.size() - position)
            break;
        position += 4 + length;
    }
    if (item.size() < 4 || position != item.size())
        return item;
    return item.mid(4, qFromBigEndian<quint16>(item.constData()));
}

} // namespace

VmMovieOpen VmQTUserData::Read(QIODevice& device, const QList<QByteArray>& wantedTypes) {
    VmMovieOpen result;
    if (!device.isOpen() || !device.isReadable() || device.isSequential()) {
        result.reason = QStringLiteral("the file cannot be read");
        return result;
    }
    QList<quint32> wanted;
    for (const QByteArray& type : wantedTypes) {
        if (type.size() == 4)
            wanted.append(qFromBigEndian<quint32>(type.constData()));
    }
    BufferedSource source(device);
    AtomWalker walker(source);
    std::optional<Atom> movie;
    std::optional<Atom> userData;
    bool readable = walker.Walk(0, source.Size(), 0, [&](const Atom& atom) {
        if (atom.type == TypeCode("moov") && !movie)
            movie = atom;
        return true;
    });
    if (readable && movie) {
        readable = walker.Walk(movie->PayloadStart(), movie->End(), 1, [&](const Atom& atom) {
            if (atom.type != TypeCode("udta"))
                return true;
            userData = atom;
            return false;
        });
    }
    VmQTUserData data;
    if (readable && userData) {
        readable = walker.Walk(userData->PayloadStart(), userData->End(), 2, [&](const Atom& atom) {
            QByteArray type(4, Qt::Uninitialized);
            qToBigEndian(atom.type, type.data());
            if (!wanted.contains(atom.type) || data.myFirstItems.contains(type))
                return true;
            const qint64 length = qMin(atom.size - atom.headerSize, kMaxItemBytes);
            QByteArray item(length, Qt::Uninitialized);
            if (!source.ReadAt(atom.PayloadStart(), item.data(), length))
                return walker.Fail(QStringLiteral("the item at %1 cannot be read").arg(atom.offset));
            data.myFirstItems.insert(type, ItemText(item));
            return true;
        });
    }
    result.bytesRead = source.BytesRead();
    if (!readable) {
        result.status = VmMovieOpen::Status::NoMovie;
        result.reason = walker.Reason();
        return result;
    }
    if (!movie) {
        result.status = VmMovieOpen::Status::NoMovie;
        result.reason = QStringLiteral("the file holds no movie atom");
        return result;
    }
    result.status = VmMovieOpen::Status::Ok;
    if (userData)
        result.userData = std::move(data);
    return result;
}

VmMovieOpen VmQTUserData::ReadFile(const QString& path, const QList<QByteArray>& wantedTypes) {
    // Only a regular file is read: a FIFO would block the open, a device never end.
    QFile file;
    if (!VmSafeFile::OpenRegular(file, path)) {
        VmMovieOpen result;
        result.reason = QStringLiteral("no regular file can be read at %1").arg(path);
        return result;
    }
    return Read(file, wantedTypes);
}

std::optional<QByteArray> VmQTUserData::GetUserData(const QByteArray& type) const {
    const auto found = myFirstItems.constFind(type);
    if (found == myFirstItems.constEnd())
        return std::nullopt;
    return *found;
}
