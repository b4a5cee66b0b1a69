/*
 * Keeps a file's type and creator codes in two user extended attributes, each call turning the
 * path into its native bytes. Results of writing or removing are not checked.
 */
#include "platform/VmFileCodes.h"

#include <QFile>

#include <sys/xattr.h>

namespace VmFileCodes {
namespace {
constexpr char kTypeAttribute[] = "user.vorl.type";
constexpr char kCreatorAttribute[] = "user.vorl.creator";

QByteArray Read(const QString& path, const char* attribute) {
    const QByteArray native = QFile::encodeName(path);
    // With 16 bytes, a longer stored value makes getxattr fail, and it reads as empty, like a
    // missing attribute or any other error.
    char buffer[16];
    const ssize_t size = ::getxattr(native.constData(), attribute, buffer, sizeof buffer);
    return size > 0 ? QByteArray(buffer, qsizetype(size)) : QByteArray();
}
} // namespace

// The two attributes are written separately, so one may be stored while the other fails.
void Set(const QString& path, const QByteArray& type, const QByteArray& creator) {
    const QByteArray native = QFile::encodeName(path);
    ::setxattr(native.constData(), kTypeAttribute, type.constData(), size_t(type.size()), 0);
    ::setxattr(native.constData(), kCreatorAttribute, creator.constData(), size_t(creator.size()), 0);
}

void Clear(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    ::removexattr(native.constData(), kTypeAttribute);
    ::removexattr(native.constData(), kCreatorAttribute);
}

QByteArray Type(const QString& path) {
    return Read(path, kTypeAttribute);
}

QByteArray Creator(const QString& path) {
    return Read(path, kCreatorAttribute);
}

} // namespace VmFileCodes
