/*
 * Mounts a 256 KiB tmpfs over a fresh temporary folder and keeps a reason in myError when the
 * folder or the mount fails. The destructor detaches the mount. Fill() uses up the space with one
 * appended file and Free() deletes that file.
 */
#include "VmFullDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
const char kFiller[] = "filler";
}

VmFullDisk::VmFullDisk() {
    if (!myFolder.isValid()) {
        myError = QStringLiteral("no temporary folder to mount on");
        return;
    }
    const QByteArray target = QFile::encodeName(myFolder.path());
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
        myError = QStringLiteral("cannot mount a 256 KiB tmpfs on %1 (%2); this test needs root")
                      .arg(myFolder.path(), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    myMounted = true;
}

VmFullDisk::~VmFullDisk() {
    if (myMounted)
        ::umount2(QFile::encodeName(myFolder.path()).constData(), MNT_DETACH);
}

bool VmFullDisk::Fill() {
    const QByteArray path = QFile::encodeName(QDir(myFolder.path()).filePath(QString::fromLatin1(kFiller)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    char block[512];
    std::memset(block, 'f', sizeof block);
    // Whole 512-byte writes use up the full blocks, then single bytes take the rest; each loop
    // ends at its first short or failed write.
    for (size_t size : {sizeof block, size_t(1)}) {
        while (::write(fd, block, size) == ssize_t(size)) {
        }
    }
    // Only ENOSPC from the last write counts as a full disk; any other error gives false.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void VmFullDisk::Free() {
    QFile::remove(QDir(myFolder.path()).filePath(QString::fromLatin1(kFiller)));
}
