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

private:
    QTemporaryDir myFolder;
    bool myMounted = false;
    QString myProblem;
};
