#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Helpers shared by the tests.
namespace VmTestSupport {
// Folder of the test sources (for fixtures), as CTest hands it over.
QString SourceDir();
// The bytes of a collection document holding `urls`, as the program saves it (written to `path` on the way).
QByteArray SavedDocument(const QString& path, const QStringList& urls);
// `size` random bytes: nothing compresses them.
QByteArray Noise(qsizetype size);
} // namespace VmTestSupport
