#include "model/VmUrlManager.h"
#include "netdisk/VmWebDAV.h"
#include "support/VmScriptedDav.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"
#include "support/VmX11TestTools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// The real program started twice, driven from outside as a user drives it: the first copy shares its
// collection, saves it to a network disk whose server holds the upload's answer, and quits, stopping the
// save. Its windows close, but it waits for the server before it ends, to take the hidden upload away. A copy
// started meanwhile is the program the user now has: it registers the global hot key, takes the Services name
// on the session bus, joins the sharing group and shares on the transfer port, and keeps all of them once the
// first copy has ended. Runs on a private display with a window manager, a private session bus, and in a
// network of its own where the sharing group runs over loopback (tests/sharing/run-in-loopback-group).
class TestCopyAfterQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // In this order: each goes on from where the one before left the two copies.
    void firstCopyWaitsAfterQuit();
    void newCopyHasTheHotKey();
    void newCopyHasTheServicesName();
    void newCopyHasTheGroupAndTheTransferPort();
    void newCopyKeepsAllOnceTheFirstHasEnded();

private:
    // The ids of the visible windows of the process whose titles match.
    static QStringList Windows(const QProcess& copy, const QString& title);
    static QString Window(const QProcess& copy, const QString& title) {
        return Windows(copy, title).value(0);
    }
    // xdotool with the arguments; false when it failed.
    static bool XDo(const QStringList& arguments);
    static QString XDoOutput(const QStringList& arguments);
    // Keys typed into the window, brought to the front first as a click would.
    static bool KeysTo(const QString& window, const QStringList& keys);
    // The ports on which the process holds a socket that another program may want: "udp 7654",
    // "tcp 8765 listening".
    static QStringList PortsOf(const QProcess& copy);
    // The process that owns the Services name on the session bus; 0 for none.
    static qint64 ServicesOwner();
    // Presses the hot key until a hot-key window comes up, or the copy shows a message instead; the copy
    // whose window came up.
    QProcess* PressHotKey();
    // Closes the copies' message boxes (by their default buttons, as Return does) and quick-entry windows.
    void CloseWindows();
    void StartCopy(QProcess& copy, const QStringList& arguments);

    QTemporaryDir myRoot;
    QProcessEnvironment myEnvironment;
    VmScriptedHttpServer myServer;
    QString myDocument;
    QProcess myFirst;
    QProcess mySecond;
    bool myFirstWaits = false;
};

namespace {

// What a loaded machine, and the sanitizer build, may take to start the program or show a window.
constexpr int kCopyWait = 30000;
const QString kServicesName = u"com.velmorat.Vorl"_s;
const QString kHotKeyWindow = u"^Vorl Hotkey Request$"_s;
// Message boxes carry the program's name as their title.
const QString kMessageBox = u"^Vorl$"_s;
// File > Local Network > Share Collection from the keyboard: Local Network is the File menu's last submenu,
// above Quit.
const QStringList kShareCollection{u"alt+f"_s, u"Up"_s, u"Up"_s, u"Right"_s, u"Return"_s};
// File > iDisk > Save to iDisk..., the submenu above it.
const QStringList kSaveToDisk{u"alt+f"_s, u"Up"_s, u"Up"_s, u"Up"_s, u"Right"_s, u"Return"_s};

} // namespace

QString TestCopyAfterQuit::XDoOutput(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, arguments);
    if (!xdotool.waitForFinished(kCopyWait)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(xdotool.readAllStandardOutput());
}

QStringList TestCopyAfterQuit::Windows(const QProcess& copy, const QString& title) {
    // By their shown titles: a message box has none of its own (WM_NAME), which a search by name would miss.
    const QRegularExpression wanted(title);
    QStringList windows;
    const QStringList all = XDoOutput({u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                                       QString::number(copy.processId()), u"--classname"_s, u"."_s})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& window : all) {
        if (wanted.match(XDoOutput({u"getwindowname"_s, window}).trimmed()).hasMatch()) {
            windows.append(window);
        }
    }
    return windows;
}

bool TestCopyAfterQuit::XDo(const QStringList& arguments) {
    return VmX11TestTools::XDo(arguments, kCopyWait);
}

bool TestCopyAfterQuit::KeysTo(const QString& window, const QStringList& keys) {
    return !window.isEmpty() && XDo({u"windowactivate"_s, u"--sync"_s, window}) &&
           XDo(QStringList{u"key"_s, u"--delay"_s, u"100"_s} + keys);
}

QStringList TestCopyAfterQuit::PortsOf(const QProcess& copy) {
    QSet<QByteArray> inodes;
    const QString folder = u"/proc/%1/fd"_s.arg(copy.processId());
    const QStringList descriptors =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& descriptor : descriptors) {
        char target[256];
        const ssize_t size =
            ::readlink(QFile::encodeName(folder + u'/' + descriptor).constData(), target, sizeof target - 1);
        const QByteArray link(target, size > 0 ? size : 0);
        if (link.startsWith("socket:[")) {
            inodes.insert(link.mid(8).chopped(1));
        }
    }
    QStringList ports;
    for (const char* kind : {"tcp", "udp"}) {
        QFile table(u"/proc/net/"_s + QLatin1StringView(kind));
        if (!table.open(QIODevice::ReadOnly)) {
            continue;
        }
        table.readLine();
        while (!table.atEnd()) {
            const QList<QByteArray> fields = table.readLine().simplified().split(' ');
            if (fields.size() < 10 || !inodes.contains(fields.at(9))) {
                continue;
            }
            const bool listening = fields.at(3) == "0A";
            if (qstrcmp(kind, "tcp") == 0 && !listening) {
                continue;
            }
            const uint port = fields.at(1).split(':').value(1).toUInt(nullptr, 16);
            ports.append(QLatin1StringView(kind) + u' ' + QString::number(port) +
                         (listening ? u" listening"_s : QString()));
        }
    }
    ports.sort();
    return ports;
}

qint64 TestCopyAfterQuit::ServicesOwner() {
    const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(kServicesName);
    return owner.isValid() ? qint64(owner.value()) : 0;
}

QProcess* TestCopyAfterQuit::PressHotKey() {
    QProcess* answered = nullptr;
    const auto look = [&] {
        for (QProcess* copy : {&myFirst, &mySecond}) {
            if (copy->state() == QProcess::Running && !Window(*copy, kHotKeyWindow).isEmpty()) {
                answered = copy;
            }
        }
        return answered || !Window(mySecond, kMessageBox).isEmpty();
    };
    // Pressed again until some window answers: a copy registers the key a moment after its window shows.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kCopyWait && XDo({u"key"_s, u"shift+alt+Return"_s})) {
        if (QTest::qWaitFor(look, 2000)) {
            break;
        }
    }
    return answered;
}

void TestCopyAfterQuit::CloseWindows() {
    for (QProcess* copy : {&myFirst, &mySecond}) {
        if (copy->state() != QProcess::Running) {
            continue;
        }
        for (const auto& [title, key] :
             {std::pair{kMessageBox, u"Return"_s}, std::pair{kHotKeyWindow, u"Escape"_s}}) {
            const QString window = Window(*copy, title);
            if (!window.isEmpty()) {
                KeysTo(window, {key});
                QTRY_VERIFY_WITH_TIMEOUT(Window(*copy, title).isEmpty(), kCopyWait);
            }
        }
    }
}

void TestCopyAfterQuit::StartCopy(QProcess& copy, const QStringList& arguments) {
    copy.setProcessEnvironment(myEnvironment);
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(qEnvironmentVariable("VORL_PROGRAM"), arguments);
    QVERIFY(copy.waitForStarted());
}

void TestCopyAfterQuit::initTestCase() {
    QVERIFY2(!qEnvironmentVariable("VORL_PROGRAM").isEmpty(), "VORL_PROGRAM names no program");
    QVERIFY2(
        !qEnvironmentVariable("DISPLAY").isEmpty() &&
            !qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty(),
        "runs on a display of its own with a session bus of its own (run-with-openbox, dbus-run-session)");
    // The copies join the sharing group: only in a network the test made, where it reaches nothing beyond.
    QVERIFY2(
        !qEnvironmentVariableIsSet("VORL_GROUP_OFF"),
        "runs in a network of its own where the sharing group is on (tests/sharing/run-in-loopback-group)");
    QVERIFY(myRoot.isValid());
    myEnvironment = VmTestSupport::PrivateFolders(myRoot.path());
    QVERIFY(!myEnvironment.isEmpty());

    // The disk: the scripted one, whose server holds every upload's answer until the test lets it go.
    VmScriptedDav::Serve(myServer, {});
    myServer.SetAnswer("PUT *", VmScriptedHttpServer::Held());
    // No assistant; the hot key on; the disk of kind 1 at the scripted server.
    QFile preferences(myRoot.filePath(u"config/Tovrin.plist"_s));
    QVERIFY(preferences.open(QIODevice::WriteOnly));
    preferences.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n<dict>\n"
                                 "<key>Tovrin_ShowAssistant</key><true/>\n"
                                 "<key>Vorl_HotKeyEnabledState</key><true/>\n"
                                 "<key>Tovrin_iDiskType</key><string>1</string>\n"
                                 "<key>Tovrin_iDiskNameDefault</key><string>" +
                                 VmScriptedDav::Account().toUtf8() + "</string>\n<key>" +
                                 VmWebDAV::kMacNewsDiskURLKey + "</key><string>" +
                                 VmScriptedDav::AddressPattern(myServer).toUtf8() +
                                 "</string>\n</dict>\n</plist>\n"));
    preferences.close();
    // A saved collection: Quit asks about the save only.
    myDocument = myRoot.filePath(u"home/links.tvr"_s);
    VmUrlManager collection;
    collection.AppendUrl(u"http://first-copy.example/"_s);
    QVERIFY(collection.SaveToFile(QFileInfo(myDocument), true));
}

void TestCopyAfterQuit::cleanupTestCase() {
    for (QProcess* copy : {&mySecond, &myFirst}) {
        if (copy->state() != QProcess::NotRunning) {
            copy->kill();
            copy->waitForFinished();
        }
    }
    myServer.ReleaseHeld(VmScriptedHttpServer::Reply(503, "gone"));
}

void TestCopyAfterQuit::firstCopyWaitsAfterQuit() {
    StartCopy(myFirst, {myDocument});
    QString collection;
    QTRY_VERIFY_WITH_TIMEOUT(!(collection = Window(myFirst, u"links\\.tvr"_s)).isEmpty(), kCopyWait);
    // Up as the user finds it: its Services name, its place in the group.
    QTRY_COMPARE_WITH_TIMEOUT(ServicesOwner(), myFirst.processId(), kCopyWait);
    QTRY_VERIFY_WITH_TIMEOUT(PortsOf(myFirst).contains(u"udp 7654"_s), kCopyWait);
    QVERIFY(Window(myFirst, kMessageBox).isEmpty());

    // It shares its collection.
    QVERIFY(KeysTo(collection, kShareCollection));
    QTRY_VERIFY_WITH_TIMEOUT(PortsOf(myFirst).contains(u"tcp 8765 listening"_s), kCopyWait);

    // File > iDisk > Save to iDisk..., a name, the disk's password: the upload reaches the server, which
    // holds it.
    QVERIFY(KeysTo(collection, kSaveToDisk));
    QString save;
    QTRY_VERIFY_WITH_TIMEOUT(!(save = Window(myFirst, u"^Save to Network Disk$"_s)).isEmpty(), kCopyWait);
    QVERIFY(XDo({u"windowactivate"_s, u"--sync"_s, save}));
    QVERIFY(XDo({u"type"_s, u"Mine"_s}));
    QVERIFY(XDo({u"key"_s, u"Return"_s}));
    QString password;
    QTRY_VERIFY_WITH_TIMEOUT(!(password = Window(myFirst, u"^Network Disk Password$"_s)).isEmpty(),
                             kCopyWait);
    QVERIFY(XDo({u"windowactivate"_s, u"--sync"_s, password}));
    QVERIFY(XDo({u"type"_s, u"s3cret"_s}));
    QVERIFY(XDo({u"key"_s, u"Return"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(myServer.HeldCount(), 1, kCopyWait);

    // Ctrl+Q, and "Stop Saving" (the question's default button): every window closes, and the program waits
    // for the server.
    QVERIFY(KeysTo(collection, {u"ctrl+q"_s}));
    QString question;
    QTRY_VERIFY_WITH_TIMEOUT(!(question = Window(myFirst, kMessageBox)).isEmpty(), kCopyWait);
    QVERIFY(KeysTo(question, {u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(Window(myFirst, u"."_s).isEmpty(), kCopyWait);
    // The instance channel is let go as the program ends: a start now runs as a copy of its own.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(myRoot.filePath(u"runtime/vorl-documents"_s)), kCopyWait);
    QCOMPARE(myFirst.state(), QProcess::Running);
    QCOMPARE(myServer.HeldCount(), 1);
    myFirstWaits = true;
}

void TestCopyAfterQuit::newCopyHasTheHotKey() {
    if (!myFirstWaits) {
        QSKIP("the first copy does not wait after Quit");
    }
    StartCopy(mySecond, {});
    QTRY_VERIFY_WITH_TIMEOUT(!Window(mySecond, u"^Collection"_s).isEmpty(), kCopyWait);
    const QProcess* answered = PressHotKey();
    QStringList problems;
    if (!Window(mySecond, kMessageBox).isEmpty()) {
        problems.append(u"the new copy said it failed to register the global hot key"_s);
    }
    if (answered == &myFirst) {
        problems.append(u"the hot key opened the quick-entry window of the copy that is ending"_s);
    } else if (!answered) {
        problems.append(u"the hot key opened no quick-entry window"_s);
    }
    // The copies are left as the user would leave them, whatever went wrong, for the steps that follow.
    CloseWindows();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"; "_s)));
}

void TestCopyAfterQuit::newCopyHasTheServicesName() {
    if (!myFirstWaits) {
        QSKIP("the first copy does not wait after Quit");
    }
    // By now the new copy has long run its start-up, which takes the name.
    if (!QTest::qWaitFor([this] { return ServicesOwner() == mySecond.processId(); }, 10000)) {
        QFAIL(qPrintable(
            u"the Services name belongs to process %1, not to the new copy (%2)"_s.arg(ServicesOwner())
                .arg(mySecond.processId())));
    }
    // Text from another program reaches the new copy's collection.
    QProcess gdbus;
    gdbus.start(u"gdbus"_s,
                {u"call"_s, u"--session"_s, u"-d"_s, kServicesName, u"-o"_s, u"/Services"_s, u"-m"_s,
                 u"com.velmorat.Vorl.Services.ServicePerform"_s, u"'http://services.example/'"_s});
    QTRY_COMPARE_WITH_TIMEOUT(gdbus.state(), QProcess::NotRunning, kCopyWait);
    QCOMPARE(QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed(), u"(true,)"_s);
    // "Service performed!"
    QTRY_VERIFY_WITH_TIMEOUT(!Window(mySecond, kMessageBox).isEmpty(), kCopyWait);
    CloseWindows();
}

void TestCopyAfterQuit::newCopyHasTheGroupAndTheTransferPort() {
    if (!myFirstWaits) {
        QSKIP("the first copy does not wait after Quit");
    }
    QStringList problems;
    // The copy that is ending has left the group and closed the transfer port.
    if (const QStringList held = PortsOf(myFirst); !held.isEmpty()) {
        problems.append(u"the copy that is ending still holds "_s + held.join(u", "_s));
    }
    // The new copy shares: File > Local Network > Share Collection listens on the transfer port. Where it
    // cannot, it says why in a message box.
    QVERIFY(KeysTo(Window(mySecond, u"^Collection"_s), kShareCollection));
    QTRY_VERIFY_WITH_TIMEOUT(PortsOf(mySecond).contains(u"tcp 8765 listening"_s) ||
                                 !Window(mySecond, kMessageBox).isEmpty(),
                             kCopyWait);
    if (!Window(mySecond, kMessageBox).isEmpty()) {
        problems.append(u"the new copy said it cannot share"_s);
    }
    CloseWindows();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"; "_s)));
    const QStringList ports = PortsOf(mySecond);
    QVERIFY2(ports.contains(u"udp 7654"_s) && ports.contains(u"tcp 8765 listening"_s),
             qPrintable(ports.join(u", "_s)));
}

void TestCopyAfterQuit::newCopyKeepsAllOnceTheFirstHasEnded() {
    if (!myFirstWaits) {
        QSKIP("the first copy does not wait after Quit");
    }
    // The server stores the upload; the first copy takes the hidden copy away and ends.
    myServer.ReleaseHeld(VmScriptedHttpServer::Reply(201, "created"));
    QTRY_COMPARE_WITH_TIMEOUT(myFirst.state(), QProcess::NotRunning, kCopyWait);
    QCOMPARE(myFirst.exitStatus(), QProcess::NormalExit);
    QCOMPARE(myFirst.exitCode(), 0);
    const QStringList requests = myServer.RequestLines();
    QVERIFY2(std::any_of(
                 requests.cbegin(), requests.cend(),
                 [](const QString& line) { return line.startsWith(u"DELETE /alice/Vorl/.vorl-upload-"_s); }),
             qPrintable(requests.join(u'\n')));

    // Nothing the first copy did as it ended took anything from the new one.
    QStringList problems;
    if (const qint64 owner = ServicesOwner(); owner != mySecond.processId()) {
        problems.append(owner ? u"process %1 owns the Services name"_s.arg(owner)
                              : u"no program owns the Services name"_s);
    }
    if (const QStringList ports = PortsOf(mySecond);
        !ports.contains(u"udp 7654"_s) || !ports.contains(u"tcp 8765 listening"_s)) {
        problems.append(u"the new copy holds "_s + (ports.isEmpty() ? u"no port"_s : ports.join(u", "_s)));
    }
    if (PressHotKey() != &mySecond) {
        problems.append(u"the hot key opens no quick-entry window of the new copy"_s);
    }
    CloseWindows();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"; "_s)));
}

VORL_TEST_GUILESS_MAIN(TestCopyAfterQuit)
#include "TestCopyAfterQuit.moc"
