#include "app/VmInstanceChannel.h"
#include "model/VmUrlManager.h"
#include "support/VmTestPrograms.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// The real program started twice: the second start hands its document to the first and ends.
class TestSecondStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartMakesTheRunningProgramLoadTheFile();
    void busyFirstCopyGetsTheHandOverLater();
};

namespace {
// A private home, configuration, data, runtime and temporary folder under `root`.
QProcessEnvironment PrivateEnvironment(const QTemporaryDir& root) {
    for (const char* folder : {"home", "config", "data", "runtime", "tmp"}) {
        QDir(root.path()).mkpath(QString::fromLatin1(folder));
    }
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}
} // namespace

void TestSecondStart::secondStartMakesTheRunningProgramLoadTheFile() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Its own runtime folder, so its own socket: neither a real copy of the program nor a parallel test meets
    // it.
    const QProcessEnvironment environment = PrivateEnvironment(root);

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

void TestSecondStart::busyFirstCopyGetsTheHandOverLater() {
    // This test is the first copy (its lock and socket where the program looks for them), and it is busy for
    // three seconds when the second start comes: that start waits, hands its document over, and ends,
    // instead of running as a second program beside the first.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QProcessEnvironment environment = PrivateEnvironment(root);
    VmInstanceChannel first(root.filePath(QStringLiteral("runtime/vorl-documents")));
    QVERIFY(first.Listen());
    QSignalSpy received(&first, &VmInstanceChannel::DocumentsReceived);

    const QString document = root.filePath(QStringLiteral("late.tvr"));
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(qEnvironmentVariable("VORL_PROGRAM"), {document});
    QVERIFY(second.waitForStarted());
    QThread::sleep(3);
    QVERIFY(received.wait(20000));
    QCOMPARE(received.at(0).at(0).toStringList(), QStringList{document});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
}

VORL_TEST_GUILESS_MAIN(TestSecondStart)
#include "TestSecondStart.moc"
