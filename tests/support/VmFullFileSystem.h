#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs, mounted by the test; needs root, as CI runs) filled to its last
// byte by one file, "filler". Unmounted when the object goes. Mounted() tells whether it worked; Problem()
// says why not.
class VmFullFileSystem {
public:
    explicit VmFullFileSystem(int kilobytes = 256);
    ~VmFullFileSystem();
    VmFullFileSystem(const VmFullFileSystem&) = delete;
    VmFullFileSystem& operator=(const VmFullFileSystem&) = delete;

    bool Mounted() const { return myMounted; }
    QString Problem() const { return myProblem; }
    QString Path() const { return myFolder.path(); }

    // Frees the space "filler" takes, so that a test can lay down the files it expects to survive, and fills
    // it again; Fill() is false when that did not end on a full file system.
    void Free();
    bool Fill();

private:
    QTemporaryDir myFolder;
    bool myMounted = false;
    QString myProblem;
};
