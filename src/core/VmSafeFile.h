#pragma once

#include <QByteArray>
#include <QString>

class QFile;
class QSaveFile;

// Reading and replacing the program's own files (documents, preferences) so that neither a special file nor
// a full disk can hang the program or cost the user the file they had.
namespace VmSafeFile {

// Opens `path` for reading only when it is a regular file, links followed; a FIFO, device or folder is
// refused without blocking and without reading from it.
bool OpenRegular(QFile& file, const QString& path);

// Whether a save may put a new file at `path`: nothing is there yet, or a regular file (links followed).
// Replacing a device or FIFO through a link would otherwise put a plain file where the system expects one.
bool MayReplace(const QString& path);

// Writes all of `data`; false on a short or failed write.
bool Write(QSaveFile& out, const QByteArray& data);

// Pushes what is still buffered to the file, and replaces the target only when every write and that flush
// succeeded: QSaveFile itself commits a file whose buffered tail never reached the disk. On failure the
// temporary file is dropped and the old file stays as it was.
bool Commit(QSaveFile& out);

} // namespace VmSafeFile
