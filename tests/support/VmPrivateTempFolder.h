#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// While alive, the program makes its temporary files in a folder of the test's own (TMPDIR points there, the
// one before comes back at the end of the scope), so that a test can tell what the program left behind and
// nothing another test or program left there counts.
class VmPrivateTempFolder {
public:
    VmPrivateTempFolder()
        : myPrevious(qgetenv("TMPDIR"))
        , myHadPrevious(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(myFolder.path()));
    }
    ~VmPrivateTempFolder() {
        if (myHadPrevious) {
            qputenv("TMPDIR", myPrevious);
        } else {
            qunsetenv("TMPDIR");
        }
    }
    VmPrivateTempFolder(const VmPrivateTempFolder&) = delete;
    VmPrivateTempFolder& operator=(const VmPrivateTempFolder&) = delete;

    bool IsValid() const { return myFolder.isValid(); }
    QString Path() const { return myFolder.path(); }
    // Whatever the folder holds, hidden files too.
    QStringList Left() const {
        return QDir(myFolder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Fails the running test unless the folder is empty, or soon is: what goes on a thread of the pool, or
    // with the last piece of an ended operation, is given a moment.
    void CheckNothingLeft() const {
        QTRY_VERIFY2(Left().isEmpty(),
                     qPrintable(QStringLiteral("left behind: ") + Left().join(QStringLiteral(", "))));
    }

private:
    // Made in the temporary folder in force before.
    QTemporaryDir myFolder;
    QByteArray myPrevious;
    bool myHadPrevious = false;
};
