#include "media/VmQTUserData.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <functional>

namespace {

struct Atom {
    QByteArray type;
    qint64 offset = 0;
    qint64 headerSize = 0;
    qint64 size = 0;

    qint64 PayloadStart() const { return offset + headerSize; }
    qint64 End() const { return offset + size; }
};

// Walks lists of atoms on a device, checking every size against the list's bounds before anything is read.
class AtomWalker {
public:
    explicit AtomWalker(QIODevice& device)
        : myDevice(device) {}

    // Visits the atoms that fill [begin, end) in order; `visit` answers false to stop early. False (with
    // the reason) when the list is damaged.
    bool Walk(qint64 begin, qint64 end, int depth, const std::function<bool(const Atom&)>& visit) {
        if (depth > VmQTUserData::kMaxDepth)
            return Fail(QStringLiteral("atoms nest deeper than %1").arg(VmQTUserData::kMaxDepth));
        qint64 position = begin;
        while (position < end) {
            const qint64 left = end - position;
            uchar header[16];
            if (left < 8) {
                // A user-data list may end in four zero bytes.
                if (left == 4 && depth > 0 && ReadAt(position, header, 4) &&
                    qFromBigEndian<quint32>(header) == 0)
                    return true;
                return Fail(QStringLiteral("an atom header at %1 runs past its parent").arg(position));
            }
            if (!ReadAt(position, header, 8))
                return Fail(QStringLiteral("the file cannot be read at %1").arg(position));
            Atom atom;
            atom.offset = position;
            atom.type = QByteArray(reinterpret_cast<const char*>(header + 4), 4);
            const quint32 size32 = qFromBigEndian<quint32>(header);
            if (size32 == 1) {
                if (left < 16 || !ReadAt(position + 8, header + 8, 8))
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

    bool ReadAt(qint64 position, void* into, qint64 count) {
        if (!myDevice.seek(position))
            return false;
        const qint64 got = myDevice.read(static_cast<char*>(into), count);
        if (got > 0)
            myBytesRead += got;
        return got == count;
    }

    bool Fail(const QString& reason) {
        if (myReason.isEmpty())
            myReason = reason;
        return false;
    }

    const QString& Reason() const { return myReason; }
    qint64 BytesRead() const { return myBytesRead; }

private:
    QIODevice& myDevice;
    QString myReason;
    qint64 myBytesRead = 0;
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
    AtomWalker walker(device);
    std::optional<Atom> movie;
    std::optional<Atom> userData;
    bool readable = walker.Walk(0, device.size(), 0, [&](const Atom& atom) {
        if (atom.type == "moov" && !movie)
            movie = atom;
        return true;
    });
    if (readable && movie) {
        readable = walker.Walk(movie->PayloadStart(), movie->End(), 1, [&](const Atom& atom) {
            if (atom.type != "udta")
                return true;
            userData = atom;
            return false;
        });
    }
    VmQTUserData data;
    if (readable && userData) {
        readable = walker.Walk(userData->PayloadStart(), userData->End(), 2, [&](const Atom& atom) {
            if (!wantedTypes.contains(atom.type) || data.myFirstItems.contains(atom.type))
                return true;
            const qint64 length = qMin(atom.size - atom.headerSize, kMaxItemBytes);
            QByteArray item(length, Qt::Uninitialized);
            if (!walker.ReadAt(atom.PayloadStart(), item.data(), length))
                return walker.Fail(QStringLiteral("the item at %1 cannot be read").arg(atom.offset));
            data.myFirstItems.insert(atom.type, ItemText(item));
            return true;
        });
    }
    result.bytesRead = walker.BytesRead();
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VmMovieOpen result;
        result.reason = file.errorString();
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
