#pragma once

#include <QByteArray>
#include <QString>

// The four-character file type and creator codes the documents carry, kept in the extended attributes
// "user.vorl.type" and "user.vorl.creator". Best effort: a file system without extended attributes keeps
// none, and nothing depends on them being there.
namespace VmFileCodes {

void Set(const QString& path, const QByteArray& type, const QByteArray& creator);
// Removes both codes.
void Clear(const QString& path);
// The stored code; empty when there is none.
QByteArray Type(const QString& path);
QByteArray Creator(const QString& path);

} // namespace VmFileCodes
