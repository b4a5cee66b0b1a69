/*
 * Runs the WebDAV disk driver against recording shell tools, scripted dialogs, an in-memory
 * settings store and a test host log, and checks the exact command lines each mount, listing, copy
 * and unmount produces, in order. Every test function gets fresh objects from init, which cleanup
 * drops again. The helpers Mount, Unmount, List and Copy turn the driver's completion callbacks
 * into blocking calls by letting the event loop run until the callback has fired. Failure rows
 * make one command exit with a chosen code, then compare the dialog texts and the last line run.
 * The last test feeds PROPFIND bodies straight to ParseListing and checks which names it keeps.
 */
#include "VmTestNetDiskHost.h"
#include "netdisk/VmPropfindReader.h"
#include "netdisk/VmWebDAV.h"
#include "support/VmMemorySettings.h"
#include "support/VmRecordingDiskTools.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QStringEncoder>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

// The disk driver's command lines, their order, its failure messages and its clean-up, on recording tools.
class TestWebDAVDriver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Builds new settings, tools, dialogs, host and driver before each test function, so no
    // recorded line, exit code or mount state carries over between tests or data rows.
    void init();
    void cleanup();
    void listingRunsThePartsCommands_data();
    void listingRunsThePartsCommands();
    void systemMountedIDiskIsUsedInPlace();
    void failuresShowTheirCodeAndCleanUp_data();
    void failuresShowTheirCodeAndCleanUp();
    void leftOverMountPointIsRemovedForTheNextMount();
    void copiesQuoteNamesAndLog();
    void unsafeAccountsAndNamesRunNothing_data();
    void unsafeAccountsAndNamesRunNothing();
    void mountedDriverIgnoresMountAndKindChangeUnmounts();
    void diskAddressesComeFromTheSettings();
    void serverListingsGiveOneNamePerEntry_data();
    void serverListingsGiveOneNamePerEntry();

private:
    void Mount(const QString& account);
    void Unmount();
    QStringList List();
    bool Copy(bool toDisk, const QString& name);

    // Each pointer is replaced in init and reset in cleanup, while myFolder lives as long as the
    // test object and holds the one local file the copies use.
    std::unique_ptr<VmMemorySettings> mySettings;
    std::unique_ptr<VmRecordingDiskTools> myTools;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    std::unique_ptr<VmTestNetDiskHost> myHost;
    std::unique_ptr<VmWebDAV> myDriver;
    QTemporaryDir myFolder;
};

void TestWebDAVDriver::init() {
    mySettings = std::make_unique<VmMemorySettings>();
    myTools = std::make_unique<VmRecordingDiskTools>();
    myDialogs = std::make_unique<VmScriptedDialogs>();
    myHost = std::make_unique<VmTestNetDiskHost>();
    myDriver = std::make_unique<VmWebDAV>();
}

// Destroys the objects in the reverse of the order init built them, the driver first and the
// settings last.
void TestWebDAVDriver::cleanup() {
    myDriver.reset();
    myHost.reset();
    myDialogs.reset();
    myTools.reset();
    mySettings.reset();
}

// The callback takes no argument and only says the mount step ended, so callers read GetState to
// learn whether it worked.
void TestWebDAVDriver::Mount(const QString& account) {
    bool finished = false;
    myDriver->MountIDisk(account, [&finished] { finished = true; });
    // QTRY_VERIFY keeps processing events while it polls, so a callback the driver delivers later
    // through the event loop still arrives; on timeout it fails the test.
    QTRY_VERIFY(finished);
}

void TestWebDAVDriver::Unmount() {
    bool finished = false;
    myDriver->UnMountIDisk([&finished] { finished = true; });
    QTRY_VERIFY(finished);
}

// Returns the names the driver hands to its callback, or an empty list when the callback never
// comes.
QStringList TestWebDAVDriver::List() {
    std::optional<QStringList> names;
    myDriver->GetFilesListing([&names](const QStringList& listed) { names = listed; });
    // QTRY_VERIFY returns from the function it sits in when it fails, which only compiles in a
    // void function; a lambda called at once records the failure while this helper can still
    // return a value.
    [&] {
        QTRY_VERIFY(names.has_value());
    }();
    return names.value_or(QStringList());
}

// Copies in the given direction between the disk name and one fixed local file, and returns the
// flag the driver reports, or false on timeout; downloads pass the network document budget.
bool TestWebDAVDriver::Copy(bool toDisk, const QString& name) {
    std::optional<bool> copied;
    const QFileInfo local(myFolder.filePath(QStringLiteral("local copy.tvr")));
    const auto done = [&copied](bool ok) {
        copied = ok;
    };
    if (toDisk) {
        myDriver->CopyToDisk(local, name, done);
    } else {
        myDriver->CopyFromDisk(name, local, VmDocumentBudget::Network(), done);
    }
    [&] {
        QTRY_VERIFY(copied.has_value());
    }();
    return copied.value_or(false);
}

// Each row gives a disk kind and every command one mount, listing and unmount for account alice
// must run, in order; kind 1 runs a "mount" probe before mkdir and another before umount, while
// kind 2 runs neither.
void TestWebDAVDriver::listingRunsThePartsCommands_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("Apple iDisk") << 1
                                 << QStringList{
                                        u"mount"_qs,
                                        u"mkdir /Volumes/VorlDisk/"_qs,
                                        u"mount_webdav   https://idisk.mac.com/alice/ /Volumes/VorlDisk/"_qs,
                                        u"mount"_qs,
                                        u"mkdir /Volumes/VorlDisk/Documents/Vorl/"_qs,
                                        u"ls  -m /Volumes/VorlDisk/Documents/Vorl/"_qs,
                                        u"mount"_qs,
                                        u"umount /Volumes/VorlDisk/"_qs,
                                        u"rmdir /Volumes/VorlDisk/"_qs};
    // The second kind never looks for a disk the system mounted.
    QTest::newRow("MacNewsPLUS Disk")
        << 2
        << QStringList{u"mkdir /Volumes/VorlDisk/"_qs,
                       u"mount_webdav   https://alice.disk.macnewsplus.com/ /Volumes/VorlDisk/"_qs,
                       u"mount"_qs,
                       u"mkdir /Volumes/VorlDisk/Vorl/"_qs,
                       u"ls  -m /Volumes/VorlDisk/Vorl/"_qs,
                       u"umount /Volumes/VorlDisk/"_qs,
                       u"rmdir /Volumes/VorlDisk/"_qs};
}

// The names hold a comma with a blank, non-ASCII letters and a leading blank, and must come back
// unchanged and in the order the tools list them.
void TestWebDAVDriver::listingRunsThePartsCommands() {
    QFETCH(int, kind);
    QFETCH(QStringList, lines);
    // Names the old "ls -m" output would have split or merged arrive whole.
    const QStringList names{u"My URLs, old.tvr"_qs, u"Ünïcødé.tvr"_qs, u" lead.tvr"_qs};
    myTools->SetListing(names);
    bool typed = false;
    // Nothing is mounted yet, so SetDiskType must call back before it returns; QVERIFY checks
    // without waiting.
    myDriver->SetDiskType(kind, [&typed] { typed = true; });
    QVERIFY(typed);
    Mount(u"alice"_qs);
    // State 1 follows a finished mount and state 0 an unmount.
    QCOMPARE(myDriver->GetState(), 1);
    QCOMPARE(List(), names);
    Unmount();
    QCOMPARE(myDriver->GetState(), 0);
    QCOMPARE(myTools->Lines(), lines);
    // The host log gets exactly one entry for the mount and one for the unmount.
    QCOMPARE(myHost->myLog, (QStringList{u"Mounted WebDav: alice"_qs, u"Unmoumted WebDav"_qs}));
    QVERIFY(myDialogs->Messages().isEmpty());
    // Not mounted: the listing runs nothing.
    myTools->ClearLines();
    QVERIFY(List().isEmpty());
    QVERIFY(myTools->Lines().isEmpty());
}

// No SetDiskType call comes first, so the driver runs as kind 1 and reuses the system mount found
// for alice's address: no mkdir, mount_webdav, umount or rmdir of the driver's own mount point
// runs.
void TestWebDAVDriver::systemMountedIDiskIsUsedInPlace() {
    myTools->AddSystemMount(u"https://idisk.mac.com/alice/"_qs, u"/Volumes/alice"_qs);
    Mount(u"alice"_qs);
    QCOMPARE(myDriver->GetState(), 1);
    // The save path is the system mount point followed by Documents/Vorl/.
    QCOMPARE(myDriver->GetWebDAVSavePath(), u"/Volumes/alice/Documents/Vorl/"_qs);
    QVERIFY(Copy(true, u"a.tvr"_qs));
    Unmount();
    // The expected cp line builds its local path through ShellPath, the same way the driver quotes
    // it.
    QCOMPARE(myTools->Lines(),
             (QStringList{u"mount"_qs, u"mkdir /Volumes/alice/Documents/Vorl/"_qs,
                          u"cp " +
                              VmWebDAV::ShellPath(
                                  QFileInfo(myFolder.filePath(u"local copy.tvr"_qs)).absoluteFilePath()) +
                              u" /Volumes/alice/Documents/Vorl/a.tvr"_qs,
                          u"mount"_qs}));
    // Unmounting leaves the system's own mount in place.
    QVERIFY(myTools->IsMounted(u"/Volumes/alice"_qs));
    QCOMPARE(myHost->myLog, (QStringList{u"Using local iDisk copy: alice"_qs, u"Saved to WebDAV <a.tvr>"_qs,
                                         u"Using local iDisk copy: alice"_qs}));
    // Another account's disk under its own name is not taken for this one.
    VmWebDAV other;
    bool finished = false;
    other.MountIDisk(u"bob"_qs, [&finished] { finished = true; });
    QTRY_VERIFY(finished);
    // The driver's own default mount point shows alice's system mount was not reused.
    QCOMPARE(other.GetWebDAVLocalMountPoint(), u"/Volumes/VorlDisk/"_qs);
}

// Each row gives the disk kind, the command prefix that fails and its exit code, the operation run
// afterwards, the dialog texts in order, and the last command line, or an empty string where no
// last line is checked.
void TestWebDAVDriver::failuresShowTheirCodeAndCleanUp_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("lastLine");

    // The expected texts come from the driver's own formatters, so the rows check which code and
    // exit code are reported, not the wording.
    const auto general = [](const char* code, int exitCode) {
        return VmWebDAV::GeneralProblemText(QString::fromLatin1(code), exitCode);
    };
    const auto mount = [](const char* code, int exitCode) {
        return VmWebDAV::MountProblemText(QString::fromLatin1(code), exitCode);
    };
    // A clean-up after a mount that never happened unmounts nothing, which the tool reports too: that is
    // not told, one failure gives one box.
    QTest::newRow("MD") << 2 << u"mkdir /Volumes/VorlDisk/"_qs << 1 << u"mount"_qs
                        << QStringList{general("MD", 1)} << u"rmdir /Volumes/VorlDisk/"_qs;
    // With exit code 0 set on mkdir the driver still reports DNA, with code 0, and that mkdir is
    // the last line run.
    QTest::newRow("DNA") << 2 << u"mkdir /Volumes/VorlDisk/"_qs << 0 << u"mount"_qs
                         << QStringList{general("DNA", 0)} << u"mkdir /Volumes/VorlDisk/"_qs;
    // A failing mount_webdav reports MO with its code and still removes the mount folder.
    QTest::newRow("MO") << 2 << u"mount_webdav"_qs << 77 << u"mount"_qs << QStringList{mount("MO", 77)}
                        << u"rmdir /Volumes/VorlDisk/"_qs;
    // The check "mount" after mount_webdav failing with 3 gives NMP, and rmdir still follows.
    QTest::newRow("NMP") << 2 << u"mount"_qs << 3 << u"mount"_qs << QStringList{general("NMP", 3)}
                         << u"rmdir /Volumes/VorlDisk/"_qs;
    // A mount_webdav that exits 0 is reported as MP rather than MO.
    QTest::newRow("MP") << 2 << u"mount_webdav"_qs << 0 << u"mount"_qs << QStringList{mount("MP", 0)}
                        << u"rmdir /Volumes/VorlDisk/"_qs;
    // The local-copy test's "mount" failing only means "not mounted by the system": the mount goes on, and
    // fails later at its own "mount".
    QTest::newRow("NMP in the local-copy test")
        << 1 << u"mount"_qs << 4 << u"mount"_qs << QStringList{general("NMP", 4), general("NMP", 4)}
        << u"rmdir /Volumes/VorlDisk/"_qs;
    // One failed umount shows three boxes: UM with its code, then RMD and DL, each with exit 1,
    // and rmdir is still the last line.
    QTest::newRow("UM") << 2 << u"umount"_qs << 5 << u"unmount"_qs
                        << QStringList{general("UM", 5), general("RMD", 1), general("DL", 1)}
                        << u"rmdir /Volumes/VorlDisk/"_qs;
    // Nothing runs after the failing ls.
    QTest::newRow("LS") << 2 << u"ls "_qs << 6 << u"list"_qs << QStringList{general("LS", 6)}
                        << u"ls  -m /Volumes/VorlDisk/Vorl/"_qs;
    // Copy rows check no last line.
    QTest::newRow("CPT") << 2 << u"cp "_qs << 7 << u"upload"_qs << QStringList{general("CPT", 7)}
                         << QString();
    QTest::newRow("CPF") << 2 << u"cp "_qs << 8 << u"download"_qs << QStringList{general("CPF", 8)}
                         << QString();
}

// Every row except the mount rows first mounts cleanly; the exit code is set only after that, so
// only the operation under test meets it, and the lines are cleared so the last recorded line
// belongs to that operation.
void TestWebDAVDriver::failuresShowTheirCodeAndCleanUp() {
    QFETCH(int, kind);
    QFETCH(QString, failing);
    QFETCH(int, exitCode);
    QFETCH(QString, operation);
    QFETCH(QStringList, messages);
    QFETCH(QString, lastLine);
    myDriver->SetDiskType(kind, [] {});
    if (operation != u"mount"_qs) {
        Mount(u"alice"_qs);
        QCOMPARE(myDriver->GetState(), 1);
    }
    myTools->SetExitCode(failing, exitCode);
    myTools->ClearLines();
    if (operation == u"mount"_qs) {
        Mount(u"alice"_qs);
    } else if (operation == u"unmount"_qs) {
        Unmount();
    } else if (operation == u"list"_qs) {
        QVERIFY(List().isEmpty());
    } else {
        // Uploads for "upload" and downloads otherwise; either way the copy must report false and
        // write no success entry to the log.
        QVERIFY(!Copy(operation == u"upload"_qs, u"a.tvr"_qs));
        QVERIFY(!myHost->myLog.contains(u"Saved to WebDAV <a.tvr>"_qs));
    }
    QCOMPARE(myDialogs->Messages(), messages);
    if (!lastLine.isEmpty()) {
        QCOMPARE(myTools->Lines().constLast(), lastLine);
    }
    if (operation == u"mount"_qs) {
        QVERIFY(!myHost->myLog.contains(u"Mounted WebDav: alice"_qs));
    }
    // A failed mount and a failed unmount both leave state 0.
    if (operation == u"mount"_qs || operation == u"unmount"_qs) {
        QCOMPARE(myDriver->GetState(), 0);
    }
}

// An existing mount folder makes the first mkdir fail with MD and exit 1; the second mount then
// succeeds and shows no further dialog.
void TestWebDAVDriver::leftOverMountPointIsRemovedForTheNextMount() {
    myTools->AddFolder(u"/Volumes/VorlDisk/"_qs);
    Mount(u"alice"_qs);
    QCOMPARE(myDriver->GetState(), 0);
    QCOMPARE(myDialogs->Messages(), QStringList{VmWebDAV::GeneralProblemText(u"MD"_qs, 1)});
    Mount(u"alice"_qs);
    QCOMPARE(myDriver->GetState(), 1);
    QCOMPARE(myDialogs->Messages().size(), 1);
}

// Names with blanks, brackets and a semicolon appear backslash-escaped in the recorded command
// text.
void TestWebDAVDriver::copiesQuoteNamesAndLog() {
    myDriver->SetDiskType(2, [] {});
    Mount(u"alice"_qs);
    myTools->ClearLines();
    QVERIFY(Copy(true, u"My URLs (1).tvr"_qs));
    // Sets the bytes the download delivers to the local file.
    myTools->SetDownloadContent("document");
    QVERIFY(Copy(false, u"Fünf;rm x.tvr"_qs));
    const QString local = QFileInfo(myFolder.filePath(u"local copy.tvr"_qs)).absoluteFilePath();
    const QString quotedLocal = VmWebDAV::ShellPath(local);
    QCOMPARE(myTools->Lines(),
             (QStringList{u"cp "_qs + quotedLocal + u" /Volumes/VorlDisk/Vorl/My\\ URLs\\ \\(1\\).tvr"_qs,
                          u"cp /Volumes/VorlDisk/Vorl/Fünf\\;rm\\ x.tvr "_qs + quotedLocal}));
    // The tools receive each path whole, unescaped.
    QCOMPARE(myTools->Commands().at(0).arguments,
             (QStringList{local, u"/Volumes/VorlDisk/Vorl/My URLs (1).tvr"_qs}));
    // mid(1) skips the entry the mount itself logged.
    QCOMPARE(myHost->myLog.mid(1), (QStringList{u"Saved to WebDAV <My URLs (1).tvr>"_qs,
                                                u"Loaded from WebDAV <Fünf;rm x.tvr>"_qs}));
    // No file: false, nothing run, nothing shown.
    myTools->ClearLines();
    std::optional<bool> copied;
    // With no local file the callback runs before CopyToDisk returns, so copied is compared at
    // once without waiting.
    myDriver->CopyToDisk(std::nullopt, u"a.tvr"_qs, [&copied](bool ok) { copied = ok; });
    QCOMPARE(copied, std::optional<bool>(false));
    QVERIFY(myTools->Lines().isEmpty());
    QVERIFY(myDialogs->Messages().isEmpty());
}

// Rows with an empty name test the account; the rest mount alice and test a name that leaves or
// names the folder or holds a control character.
void TestWebDAVDriver::unsafeAccountsAndNamesRunNothing_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("name");
    QTest::newRow("account with a blank") << u"al ice"_qs << QString();
    QTest::newRow("account with a slash") << u"../root"_qs << QString();
    QTest::newRow("account with a shell character") << u"a;reboot"_qs << QString();
    QTest::newRow("empty account") << QString() << QString();
    QTest::newRow("name with a slash") << u"alice"_qs << u"../../etc/passwd"_qs;
    QTest::newRow("parent folder") << u"alice"_qs << u".."_qs;
    QTest::newRow("this folder") << u"alice"_qs << u"."_qs;
    QTest::newRow("control character") << u"alice"_qs << u"a\nb.tvr"_qs;
}

// A bad account stops the mount before any command and shows one invalid-account dialog; a bad
// name runs no copy in either direction after a good mount.
void TestWebDAVDriver::unsafeAccountsAndNamesRunNothing() {
    QFETCH(QString, account);
    QFETCH(QString, name);
    Mount(account);
    if (name.isEmpty()) {
        QCOMPARE(myDriver->GetState(), 0);
        QVERIFY(myTools->Lines().isEmpty());
        QCOMPARE(myDialogs->Messages(), QStringList{VmWebDAV::InvalidAccountText()});
        return;
    }
    QCOMPARE(myDriver->GetState(), 1);
    myTools->ClearLines();
    QVERIFY(!Copy(true, name));
    QVERIFY(!Copy(false, name));
    QVERIFY(myTools->Lines().isEmpty());
}

// While mounted, a second Mount for another account runs no command.
void TestWebDAVDriver::mountedDriverIgnoresMountAndKindChangeUnmounts() {
    Mount(u"alice"_qs);
    myTools->ClearLines();
    Mount(u"bob"_qs);
    QVERIFY(myTools->Lines().isEmpty());
    bool finished = false;
    // Setting the kind already in use calls back at once and runs nothing.
    myDriver->SetDiskType(1, [&finished] { finished = true; });
    QVERIFY(finished);
    QVERIFY(myTools->Lines().isEmpty());
    finished = false;
    // A different kind unmounts first, so its callback is awaited; afterwards the state is 0 and
    // the new kind is kept.
    myDriver->SetDiskType(2, [&finished] { finished = true; });
    QTRY_VERIFY(finished);
    QCOMPARE(myDriver->GetState(), 0);
    QCOMPARE(myDriver->GetDiskType(), 2);
    QCOMPARE(myTools->Lines(),
             (QStringList{u"mount"_qs, u"umount /Volumes/VorlDisk/"_qs, u"rmdir /Volumes/VorlDisk/"_qs}));
    // Any other kind has no address and no folder: the mount fails at "mount_webdav".
    myDriver->SetDiskType(3, [] {});
    // Kind 3 gives an empty address and an empty save path.
    QCOMPARE(myDriver->GetWebDAVInetURL(u"alice"_qs), QString());
    QCOMPARE(myDriver->GetWebDAVSavePath(), QString());
}

// For kind 1 the settings template has {account} replaced by the account and gains a closing
// slash; kind 2's address does not use that setting.
void TestWebDAVDriver::diskAddressesComeFromTheSettings() {
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kIDiskURLKey),
                        u"http://127.0.0.1:8080/dav/{account}"_qs);
    QCOMPARE(myDriver->GetWebDAVInetURL(u"alice"_qs), u"http://127.0.0.1:8080/dav/alice/"_qs);
    myDriver->SetDiskType(2, [] {});
    QCOMPARE(myDriver->GetWebDAVInetURL(u"alice"_qs), u"https://alice.disk.macnewsplus.com/"_qs);
    // A path of letters, digits, slashes, dots, dashes and underscores passes ShellPath unchanged.
    QCOMPARE(VmWebDAV::ShellPath(u"/plain/path-1_2.tvr"_qs), u"/plain/path-1_2.tvr"_qs);
}

// Each row gives a raw PROPFIND body, whether ParseListing must accept it, and the names expected
// when it does.
void TestWebDAVDriver::serverListingsGiveOneNamePerEntry_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("names");
    // The answer's responses after its prolog.
    const auto answer = [](const QByteArray& responses,
                           const QByteArray& prolog = "<?xml version=\"1.0\"?>") -> QByteArray {
        return prolog + "<d:multistatus xmlns:d=\"DAV:\">" + responses + "</d:multistatus>";
    };
    // The folder's own response is dropped, percent escapes are decoded, and a subfolder is listed
    // without its closing slash.
    QTest::newRow("paths, the folder itself left out")
        << answer("<d:response><d:href>/dav/alice/Vorl/</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/a%2C%20b.tvr</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/sub/</d:href></d:response>")
        << true << QStringList{u"a, b.tvr"_qs, u"sub"_qs};
    // A full address matches too, and the folder's own entry is recognised without its closing
    // slash.
    QTest::newRow("whole addresses, folder without its slash")
        << answer("<d:response><d:href>https://h.example/dav/alice/Vorl</d:href></d:response>"
                  "<d:response><d:href>https://h.example/dav/alice/Vorl/%C3%BC%20x.tvr</d:href></d:response>")
        << true << QStringList{u"ü x.tvr"_qs};
    // A name starting with a dot is dropped, and an href outside the DAV: namespace is not read.
    QTest::newRow("hidden names and other namespaces left out")
        << answer("<d:response><d:href>/dav/alice/Vorl/.vorl-upload-1</d:href>"
                  "<x:href xmlns:x=\"urn:other\">/dav/alice/Vorl/y.tvr</x:href></d:response>")
        << true << QStringList{};
    // Only what the href places directly in the folder on the disk's own host is an entry of it.
    QTest::newRow("relative references resolved against the folder")
        << answer("<d:response><d:href>a.tvr</d:href></d:response>"
                  "<d:response><d:href>./b.tvr</d:href></d:response>"
                  "<d:response><d:href>../Vorl/c.tvr</d:href></d:response>"
                  "<d:response><d:href>//h.example/dav/alice/Vorl/d.tvr</d:href></d:response>"
                  "<d:response><d:href>https://H.EXAMPLE:443/dav/alice/Vorl/e%2Etvr</d:href></d:response>")
        << true << QStringList{u"a.tvr"_qs, u"b.tvr"_qs, u"c.tvr"_qs, u"d.tvr"_qs, u"e.tvr"_qs};
    // Each href but the last lands above the folder, below it, on another host, port or scheme,
    // carries a query, or decodes to a slash, a parent step or invalid UTF-8.
    QTest::newRow("entries placed elsewhere left out")
        << answer("<d:response><d:href>/dav/alice/parent.tvr</d:href></d:response>"
                  "<d:response><d:href>../parent.tvr</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/sub/inner.tvr</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/sub%2Finner.tvr</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/%2e%2e</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/../Vorl2/x.tvr</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/%FF.tvr</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/q.tvr?x=1</d:href></d:response>"
                  "<d:response><d:href>https://other.example/dav/alice/Vorl/host.tvr</d:href></d:response>"
                  "<d:response><d:href>https://h.example:8443/dav/alice/Vorl/port.tvr</d:href></d:response>"
                  "<d:response><d:href>http://h.example/dav/alice/Vorl/scheme.tvr</d:href></d:response>"
                  "<d:response><d:href>//other.example/dav/alice/Vorl/relative.tvr</d:href></d:response>"
                  "<d:response><d:href>file:///dav/alice/Vorl/file.tvr</d:href></d:response>"
                  "<d:response><d:href>javascript:x('/dav/alice/Vorl/script.tvr')</d:href></d:response>"
                  "<d:response><d:href>/dav/alice/Vorl/kept.tvr</d:href></d:response>")
        << true << QStringList{u"kept.tvr"_qs};
    // The five entities XML declares itself and character references still read; an answer that declares
    // entities of its own (or any document type) is no answer a disk gives, however small.
    QTest::newRow("predefined entities and character references")
        << answer("<d:response><d:href>/dav/alice/Vorl/a&amp;b&#32;&#x63;&lt;&gt;&quot;&apos;.tvr</d:href>"
                  "</d:response>")
        << true << QStringList{u"a&b c<>\"'.tvr"_qs};
    // An internal subset declaring an entity makes the whole answer unreadable.
    QTest::newRow("an entity declared")
        << answer("<d:response><d:href>/dav/alice/Vorl/&e;.tvr</d:href></d:response>",
                  "<?xml version=\"1.0\"?><!DOCTYPE d:multistatus [<!ENTITY e \"x\">]>")
        << false << QStringList{};
    // Re-encodes a one-entry answer, with the given prolog, as little-endian UTF-16 with a byte
    // order mark.
    const auto utf16 = [&answer](const QByteArray& prolog) {
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder(QString::fromLatin1(
            answer("<d:response><d:href>/dav/alice/Vorl/a.tvr</d:href></d:response>", prolog))));
    };
    QTest::newRow("UTF-16") << utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") << true
                            << QStringList{u"a.tvr"_qs};
    // A document type is still found behind a comment in a UTF-16 answer.
    QTest::newRow("a document type declared after a comment, in UTF-16")
        << utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!-- x --><!DOCTYPE d:multistatus>") << false
        << QStringList{};
    // An answer may declare the encoding it is in: UTF-8 or UTF-16, or an encoding whose markup is the same
    // ASCII bytes, its names read as it declares. Told any other, the reader decodes the answer anew, and
    // what the checks read as text may be markup.
    const QByteArray one = "<d:response><d:href>/dav/alice/Vorl/a.tvr</d:href></d:response>";
    // Builds a one-entry answer whose name bytes are in the declared encoding, optionally behind a
    // leading mark.
    const auto named = [&answer](const QByteArray& encoding, const QByteArray& name,
                                 const QByteArray& mark = {}) -> QByteArray {
        return mark + answer("<d:response><d:href>/dav/alice/Vorl/" + name + "</d:href></d:response>",
                             "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>");
    };
    QTest::newRow("utf-8 declared") << answer(one, "<?xml version=\"1.0\" encoding=\"utf-8\"?>") << true
                                    << QStringList{u"a.tvr"_qs};
    // UTF-7 is refused, whatever the quoting and blanks around its name.
    QTest::newRow("UTF-7 declared") << answer(one, "<?xml version='1.0' encoding = 'UTF-7'?>") << false
                                    << QStringList{};
    QTest::newRow("ISO-8859-1 declared")
        << named("ISO-8859-1", "\xE9.tvr") << true << QStringList{u"é.tvr"_qs};
    QTest::newRow("KOI8-R declared") << named("koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4.tvr") << true
                                     << QStringList{u"Привет.tvr"_qs};
    QTest::newRow("UTF-8 by a name of the system's converters")
        << named("unicode-1-1-utf-8", "\xC3\xBC.tvr") << true << QStringList{u"ü.tvr"_qs};
    // Under the same declaration a byte that is not valid UTF-8 makes the answer unreadable.
    QTest::newRow("the same, a byte in it no UTF-8")
        << named("unicode-1-1-utf-8", "\xFC.tvr") << false << QStringList{};
    // A UTF-8 byte order mark in front of a declared ISO-8859-1 is refused.
    QTest::newRow("ISO-8859-1 declared after UTF-8's byte order mark")
        << named("ISO-8859-1", "a.tvr", "\xEF\xBB\xBF") << false << QStringList{};
    QTest::newRow("an encoding named twice")
        << answer(one, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" encoding=\"ISO-8859-1\"?>") << false
        << QStringList{};
    // Shift_JIS is refused even though the name here is plain ASCII.
    QTest::newRow("Shift_JIS declared") << named("Shift_JIS", "a.tvr") << false << QStringList{};
    // A declaration of UTF-16 or UTF-8 that does not match the bytes is refused.
    QTest::newRow("UTF-16 declared, the answer in bytes")
        << answer(one, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>") << false << QStringList{};
    QTest::newRow("UTF-8 declared, the answer in UTF-16")
        << utf16("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << false << QStringList{};
    QStringEncoder bigEndian(QStringConverter::Utf16BE);
    const QByteArray noMark = bigEndian(QString::fromLatin1(answer(one, "<?xml version=\"1.0\"?>")));
    // Big-endian UTF-16 with neither mark nor declaration is still read.
    QTest::newRow("UTF-16 big-endian without a byte order mark")
        << noMark << true << QStringList{u"a.tvr"_qs};
    // Declared UTF-16 with no mark reads in the machine's own order, so only a big-endian host
    // accepts these bytes.
    QTest::newRow("the same, declared UTF-16, which reads in this machine's order")
        << QByteArray(
               bigEndian(QString::fromLatin1(answer(one, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"))))
        << (QSysInfo::ByteOrder == QSysInfo::BigEndian) << QStringList{u"a.tvr"_qs};
    // Each attribute of an element is compared with every one before it: a few are what an answer has.
    const auto attributes = [&answer](int count) {
        // Builds count attributes named a0, a1 and so on, each valued its index, on the response
        // element.
        QByteArray attributes;
        for (int i = 0; i < count; ++i) {
            attributes += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
        }
        return answer("<d:response" + attributes + "><d:href>/dav/alice/Vorl/a.tvr</d:href></d:response>");
    };
    // Sixty-four attributes read, while ten thousand make the answer refused.
    QTest::newRow("64 attributes") << attributes(64) << true << QStringList{u"a.tvr"_qs};
    QTest::newRow("10,000 attributes") << attributes(10'000) << false << QStringList{};
    // A body that is not a multistatus, such as a login page, is refused.
    QTest::newRow("an error page") << QByteArray("<html><body>Login</body></html>") << false << QStringList{};
    // A multistatus nested under another root element is refused.
    QTest::newRow("a multistatus that is no answer's root")
        << QByteArray("<x:page xmlns:x=\"urn:x\">" + answer(one, QByteArray()) + "</x:page>") << false
        << QStringList{};
    // A response left unclosed makes the answer unreadable.
    QTest::newRow("broken XML") << answer("<d:response><d:href>/dav/alice/Vorl/a.tvr</d:href>") << false
                                << QStringList{u"a.tvr"_qs};
}

// The return value says whether the body was read; the names are compared only then, so the names
// column does not matter for refused rows.
void TestWebDAVDriver::serverListingsGiveOneNamePerEntry() {
    QFETCH(QByteArray, body);
    QFETCH(bool, read);
    QFETCH(QStringList, names);
    QStringList listed;
    QCOMPARE(VmPropfindReader::ParseListing(body, u"https://h.example/dav/alice/Vorl/"_qs, listed), read);
    if (read) {
        QCOMPARE(listed, names);
    }
}

VORL_TEST_MAIN(TestWebDAVDriver)
#include "TestWebDAVDriver.moc"
