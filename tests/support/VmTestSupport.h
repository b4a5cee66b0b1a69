#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

// Helpers shared by the tests.
namespace VmTestSupport {
// Folder of the test sources (for fixtures), as CTest hands it over.
QString SourceDir();
// The bytes of a collection document holding `urls`, as the program saves it (written to `path` on the way).
QByteArray SavedDocument(const QString& path, const QStringList& urls);
// `size` random bytes: nothing compresses them.
QByteArray Noise(qsizetype size);
// The share (0 to 1) of a shown widget's pixels that change clearly between two looks at it a moment
// apart: many for a busy indicator that moves, none for one that stands still.
double ChangedShare(QWidget* widget, int milliseconds = 300);
} // namespace VmTestSupport
