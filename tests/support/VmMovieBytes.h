#pragma once

// QuickTime movie files built byte by byte, for the inspector's tests and the atom reader's fuzz seeds.

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace VmMovieBytes {

inline QByteArray BigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray BigEndian64(quint64 value) {
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// An atom with a 32-bit size.
inline QByteArray Atom(const QByteArray& type, const QByteArray& payload) {
    return BigEndian32(quint32(8 + payload.size())) + type + payload;
}

// An atom with the 64-bit size form (32-bit size 1).
inline QByteArray Atom64(const QByteArray& type, const QByteArray& payload) {
    return BigEndian32(1) + type + BigEndian64(quint64(16 + payload.size())) + payload;
}

// An atom that runs to the end of its parent (32-bit size 0).
inline QByteArray AtomToEnd(const QByteArray& type, const QByteArray& payload) {
    return BigEndian32(0) + type + payload;
}

// A QuickTime text item: [16-bit length][16-bit language][text].
inline QByteArray TextItem(const QByteArray& type, const QByteArray& text, quint16 language = 0) {
    QByteArray record(4, '\0');
    qToBigEndian(quint16(text.size()), record.data());
    qToBigEndian(language, record.data() + 2);
    return Atom(type, record + text);
}

// The item type for three letters after the copyright sign, in MacRoman ("\xA9" + "nam").
inline QByteArray Type(const char* letters) {
    return QByteArray("\xA9") + letters;
}

// A movie header atom of the usual size (its contents do not matter to the inspector).
inline QByteArray MovieHeader() {
    return Atom("mvhd", QByteArray(100, '\0'));
}

inline QByteArray FileType() {
    return Atom("ftyp", QByteArray("qt  ") + BigEndian32(0x200) + QByteArray("qt  "));
}

// ftyp, moov (mvhd, udta with the items).
inline QByteArray Movie(const QList<QByteArray>& items) {
    QByteArray userData;
    for (const QByteArray& item : items)
        userData += item;
    return FileType() + Atom("moov", MovieHeader() + Atom("udta", userData));
}

} // namespace VmMovieBytes
