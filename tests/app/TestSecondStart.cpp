#include "model/VmUrlManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real program started twice: the second start hands its document to the first and ends.
class TestSecondStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartMakesTheRunningProgramLoadTheFile();
};

void TestSecondStart::secondStartMakesTheRunningProgramLoadTheFile() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const char* folder : {"home", "config", "data", "runtime", "tmp"}) {
        QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
    }
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Its own runtime folder, so its own socket: neither a real copy of the program nor a parallel test meets
    // it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    const QString document = root.filePath(QStringLiteral("handed over.tvr"));
    VmUrlManager collection;
    collection.AppendUrl(QStringLiteral("http://second-start.example/"));
    QVERIFY(collection.SaveToFile(QFileInfo(document), true));

    const QString program = qEnvironmentVariable("VORL_PROGRAM");
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    // The socket lives in the user's own runtime folder; the shared temporary folder holds none.
    const QString socket = root.filePath(QStringLiteral("runtime/vorl-documents"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);
    QVERIFY(QDir(root.filePath(QStringLiteral("tmp"))).entryList({QStringLiteral("vorl*")}).isEmpty());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, {document});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);

    // Loading the document records it as the last file in the running program's preferences.
    const QString preferences = root.filePath(QStringLiteral("config/Tovrin.plist"));
    const auto recorded = [&] {
        QFile file(preferences);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(document);
    };
    QTRY_VERIFY_WITH_TIMEOUT(recorded(), 20000);
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(20000));
}

QTEST_GUILESS_MAIN(TestSecondStart)
#include "TestSecondStart.moc"
