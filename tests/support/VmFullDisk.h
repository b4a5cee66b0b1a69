#pragma once

#include <QString>
#include <QTemporaryDir>

// A real, small file system (tmpfs of 256 KiB) mounted for one test, which the test fills to the last byte.
// Mounting needs root, as CI runs; where it cannot be mounted, Error() says why and the test fails with it.
class VmFullDisk {
public:
    VmFullDisk();
    ~VmFullDisk();
    VmFullDisk(const VmFullDisk&) = delete;
    VmFullDisk& operator=(const VmFullDisk&) = delete;

    bool IsMounted() const { return myMounted; }
    QString Error() const { return myError; }
    QString Path() const { return myFolder.path(); }

    // Fills every free byte with a file of its own, writing 512 bytes at a time unbuffered, then single
    // bytes, so that not even a partial block is left; false when that did not end on a full disk.
    bool Fill();
    // Frees the space Fill() took.
    void Free();

private:
    QTemporaryDir myFolder;
    bool myMounted = false;
    QString myError;
};
