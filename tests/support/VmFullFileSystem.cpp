/*
 * Mounts a tmpfs of the given size in KiB over a temporary folder and fills it at once, so the
 * object starts on a full file system. Free() deletes the filler, and Fill() recreates it,
 * truncated, and writes until the space runs out.
 */
#include "support/VmFullFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

VmFullFileSystem::VmFullFileSystem(int kilobytes) {
    const QByteArray path = QFile::encodeName(myFolder.path());
    // For 256 the options read "size=256k".
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    if (::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0) {
        myProblem = QStringLiteral("cannot mount a tmpfs (root needed): ") +
                    QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    myMounted = true;
    // The result is dropped here; a test that needs it calls Fill() itself.
    Fill();
}

bool VmFullFileSystem::Fill() {
    // Unbuffered 512-byte writes, then single bytes: a write that leaves a few KB free shows other faults.
    const QByteArray filler = QFile::encodeName(QDir(myFolder.path()).filePath(QStringLiteral("filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const char block[512] = {};
    // Whole 512-byte blocks first, then single bytes, so that not even a partial block stays free.
    for (size_t size : {size_t(512), size_t(1)}) {
        while (::write(fd, block, size) == ssize_t(size)) {
        }
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void VmFullFileSystem::Free() {
    QFile::remove(QDir(myFolder.path()).filePath(QStringLiteral("filler")));
}

VmFullFileSystem::~VmFullFileSystem() {
    // MNT_DETACH unmounts lazily, so files still open inside do not block it.
    if (myMounted) {
        ::umount2(QFile::encodeName(myFolder.path()).constData(), MNT_DETACH);
    }
}
