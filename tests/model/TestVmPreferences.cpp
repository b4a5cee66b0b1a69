/*
 * Exercises VmPreferences, a store of named values kept in memory and in a plist file in the
 * generic config location. init deletes that file and any ".bad" copy before each test.
 * VmScriptedDialogs captures the dialogs that are shown, so each test can check what the user
 * would be told. The tests cover a first start, defaults that never overwrite stored values,
 * colour parsing, two instances sharing one file, damaged files moved aside, unwritable or full
 * locations that keep values in memory, and special files that are refused. XDG_CONFIG_HOME is
 * changed to move the folder elsewhere.
 */
#include "model/VmPreferences.h"
#include "model/XMLDictionary.h"

#include "support/VmFullFileSystem.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// The preference store: creation of the file, defaults, colours, other writers, and damaged files.
class TestVmPreferences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void firstStartCreatesFileWithDefaults();
    void valuesAndColours();
    void otherWriters();
    void rejectedFileIsKeptAside_data();
    void rejectedFileIsKeptAside();
    void unwritableFileIsReported();
    void fullDiskKeepsOldFile();
    void specialFileIsRefused_data();
    void specialFileIsRefused();
};

namespace {
// The text of the single dialog expected when the file is a special file.
const QString kPreferencesDiskProblem =
    u"Due to a disk related problem, Vorl failed to complete the operation."_s;

// Recomputed at each call, so it follows XDG_CONFIG_HOME while a ConfigHome is alive.
QString PreferencePath() {
    return VmPreferences::PreferenceFile().absoluteFilePath();
}

// Reads what is on disk without going through any VmPreferences instance. The result of LoadXML is
// not checked.
VmDictionary ReadFile() {
    VmDictionary contents;
    XMLDictionary::LoadXML(contents, VmPreferences::PreferenceFile());
    return contents;
}

// Creates the folder first, because after init it may not exist. A failing QVERIFY here returns
// only from this helper.
void WriteFile(const QByteArray& bytes) {
    QDir().mkpath(VmPreferences::PreferenceFile().absolutePath());
    QFile file(PreferencePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

// The ".bad" path is removed both as a file and as a directory, so either kind left by an earlier
// test is cleared.
void TestVmPreferences::init() {
    QFile::remove(PreferencePath());
    QFile::remove(PreferencePath() + u".bad");
    QDir(PreferencePath() + u".bad").removeRecursively();
}

void TestVmPreferences::firstStartCreatesFileWithDefaults() {
    VmScriptedDialogs dialogs;
    VmPreferences preferences;
    QVERIFY(QFileInfo::exists(PreferencePath()));
    QCOMPARE(PreferencePath().section(u'/', -1), u"Tovrin.plist"_s);
    QCOMPARE(ReadFile().Count(), 0);
    QCOMPARE(VmPreferences::PreferenceFile().absolutePath(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));

    // Each default is written to the file at once and in registration order. Integer and boolean
    // kinds survive the round trip, and colours are stored as "r-g-b" text.
    preferences.SetDefaultProperty(u"Tovrin_LocalFolder"_s, VmValue(QString()));
    preferences.SetDefaultProperty(u"Tovrin_BandWithSelectValue"_s, VmValue(3));
    preferences.SetDefaultProperty(u"Tovrin_SpokenFinishedNotification"_s, VmValue(false));
    preferences.SetDefaultColorProperty(u"Tovrin_BackgroundColor"_s, QColor(255, 255, 255));
    preferences.SetDefaultColorProperty(u"Tovrin_BWIndicatorColor"_s, QColor(100, 100, 100));
    const VmDictionary stored = ReadFile();
    QCOMPARE(stored.Keys(), QStringList({u"Tovrin_LocalFolder"_s, u"Tovrin_BandWithSelectValue"_s,
                                         u"Tovrin_SpokenFinishedNotification"_s, u"Tovrin_BackgroundColor"_s,
                                         u"Tovrin_BWIndicatorColor"_s}));
    QCOMPARE(stored.Value(u"Tovrin_BandWithSelectValue"_s).GetKind(), VmValue::Kind::Integer);
    QCOMPARE(stored.Value(u"Tovrin_SpokenFinishedNotification"_s).GetKind(), VmValue::Kind::Boolean);
    QCOMPARE(stored.Value(u"Tovrin_BWIndicatorColor"_s).ToText(), u"100-100-100"_s);
    QVERIFY(dialogs.Shown().isEmpty());

    // Registered again at the next start, defaults never replace a stored value, whatever its kind.
    VmPreferences next;
    QVERIFY(next.SetProperty(u"Tovrin_BandWithSelectValue"_s, VmValue(u"fast"_s)));
    next.SetDefaultProperty(u"Tovrin_BandWithSelectValue"_s, VmValue(3));
    next.SetDefaultColorProperty(u"Tovrin_BWIndicatorColor"_s, QColor(1, 1, 1));
    QCOMPARE(next.GetProperty(u"Tovrin_BandWithSelectValue"_s).ToText(), u"fast"_s);
    QCOMPARE(next.GetColorProperty(u"Tovrin_BWIndicatorColor"_s), QColor(100, 100, 100));
}

void TestVmPreferences::valuesAndColours() {
    VmPreferences preferences;
    // A missing name reads as the text "- not found - " with its trailing blank, and as white when
    // read as a colour.
    QCOMPARE(preferences.GetProperty(u"Tovrin_Missing"_s).ToText(), u"- not found - "_s);
    QCOMPARE(preferences.GetColorProperty(u"Tovrin_Missing"_s), QColor(255, 255, 255));
    QVERIFY(preferences.SetColorProperty(u"Tovrin_Colour"_s, QColor(5, 10, 200)));
    QCOMPARE(preferences.GetProperty(u"Tovrin_Colour"_s).ToText(), u"5-10-200"_s);
    // Each part is read as a number and held to 0..255, and missing or unreadable parts give 0.
    // "7x" gives 7 and "300" gives 255. "1e10" gives 255, so exponent notation counts as a large
    // number rather than stopping at "e".
    for (const auto& [text, colour] :
         {std::pair{u"100-100"_s, QColor(100, 100, 0)}, std::pair{u"7x-y-300"_s, QColor(7, 0, 255)},
          std::pair{QString(), QColor(0, 0, 0)}, std::pair{u"1e10-0-0"_s, QColor(255, 0, 0)},
          std::pair{u"0-1e300-9e18"_s, QColor(0, 255, 255)}}) {
        preferences.SetProperty(u"Tovrin_Edited"_s, VmValue(text));
        QCOMPARE(preferences.GetColorProperty(u"Tovrin_Edited"_s), colour);
    }
    // Writing "Vorl_HotKeyEnabledState" and reading it back in lowercase after a fresh load shows
    // that names are matched without regard to case.
    preferences.SetProperty(u"Vorl_HotKeyEnabledState"_s, VmValue(true));
    VmPreferences reread;
    QCOMPARE(reread.GetProperty(u"vorl_hotkeyenabledstate"_s).ToBoolean(), true);
    QCOMPARE(reread.GetProperty(u"Tovrin_Colour"_s).ToText(), u"5-10-200"_s);
}

// Two instances on one file: `mine` does not see `other`'s value until a call that rereads the
// file. Here HasProperty is that call, as the next lookup finding "theirs" shows.
void TestVmPreferences::otherWriters() {
    VmPreferences mine;
    mine.SetProperty(u"Tovrin_Mine"_s, VmValue(1));
    VmPreferences other;
    other.SetProperty(u"Tovrin_Added"_s, VmValue(u"theirs"_s));
    // Read answers from memory until the next read of the file.
    QCOMPARE(mine.GetProperty(u"Tovrin_Added"_s).ToText(), u"- not found - "_s);
    QVERIFY(mine.HasProperty(u"Tovrin_Added"_s));
    QCOMPARE(mine.GetProperty(u"Tovrin_Added"_s).ToText(), u"theirs"_s);
    // A name another writer removed stays in memory and goes back into the file with the next change.
    WriteFile(XMLDictionary::ExportXMLString(VmDictionary(), true).toUtf8());
    mine.SetProperty(u"Tovrin_Other"_s, VmValue(2));
    const VmDictionary stored = ReadFile();
    QVERIFY(stored.HasKey(u"Tovrin_Mine"_s));
    QVERIFY(stored.HasKey(u"Tovrin_Added"_s));
    QVERIFY(stored.HasKey(u"Tovrin_Other"_s));
}

// Three contents that must be rejected: XML cut off mid-document, a plist version other than
// "1.0", and bytes that are not XML.
void TestVmPreferences::rejectedFileIsKeptAside_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("not well-formed") << QByteArray("<plist version=\"1.0\"><dict><key>a</key>");
    QTest::newRow("later version") << QByteArray("<plist version=\"1.1\"><dict/></plist>");
    QTest::newRow("binary") << QByteArray("bplist00\x01\x02", 10);
}

// The rejected file is renamed to ".bad" byte for byte, without any dialog. A fresh, loadable file
// takes its place, and later defaults are the only keys in it.
void TestVmPreferences::rejectedFileIsKeptAside() {
    QFETCH(QByteArray, contents);
    WriteFile(contents);
    VmScriptedDialogs dialogs;
    VmPreferences preferences;
    QVERIFY(dialogs.Shown().isEmpty());
    QFile bad(PreferencePath() + u".bad");
    QVERIFY(bad.open(QIODevice::ReadOnly));
    QCOMPARE(bad.readAll(), contents);
    VmDictionary fresh;
    QVERIFY(XMLDictionary::LoadXML(fresh, VmPreferences::PreferenceFile()));
    preferences.SetDefaultProperty(u"Tovrin_SearchType"_s, VmValue(0));
    QCOMPARE(ReadFile().Keys(), QStringList({u"Tovrin_SearchType"_s}));
}

// `preferences` is built before the change, at the usual location. The later SetProperty then
// targets a folder path that is a regular file. The environment is restored before the checks, so
// a failing check cannot leave it changed.
void TestVmPreferences::unwritableFileIsReported() {
    // A preferences folder that is a plain file: nothing can be written, the value is kept in memory.
    VmPreferences preferences;
    QTemporaryDir dir;
    const QString blocked = dir.filePath(u"config"_s);
    QFile(blocked).open(QIODevice::WriteOnly);
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocked));
    VmScriptedDialogs dialogs;
    const bool written = preferences.SetProperty(u"Tovrin_LastFile"_s, VmValue(u"/x.tvr"_s));
    qputenv("XDG_CONFIG_HOME", previous);
    // The failed write returns false and shows no dialog, yet the new value stays readable from
    // memory.
    QVERIFY(!written);
    QVERIFY(dialogs.Shown().isEmpty());
    QCOMPARE(preferences.GetProperty(u"Tovrin_LastFile"_s).ToText(), u"/x.tvr"_s);
}

namespace {

// Points the preference folder somewhere else for the life of the object.
class ConfigHome {
public:
    // Saves the old value and restores it in the destructor, so an early return from a failing
    // check still puts the folder back.
    explicit ConfigHome(const QString& folder)
        : myPrevious(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    }
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", myPrevious); }

private:
    QByteArray myPrevious;
};
} // namespace

// Fails with the helper's Problem text if the test file system cannot be set up. After Free, the
// first write succeeds. After Fill, the second write returns false, leaves the file byte for byte
// as before, and leaves nothing but "filler" and the preference file in the folder. After another
// Free, a new instance reads the first value, and no dialog appears at any point.
void TestVmPreferences::fullDiskKeepsOldFile() {
    // A file system with no byte left: the change is reported as not saved and the file keeps what it had.
    VmFullFileSystem disk;
    QVERIFY2(disk.Mounted(), qPrintable(disk.Problem()));
    disk.Free();
    ConfigHome home(disk.Path());
    VmScriptedDialogs dialogs;
    VmPreferences preferences;
    QVERIFY(preferences.SetProperty(u"Tovrin_LastFile"_s, VmValue(u"/home/u/links.tvr"_s)));
    const QByteArray before = VmTestSupport::FileContents(PreferencePath());
    QVERIFY(before.contains("links.tvr"));
    QVERIFY(disk.Fill());
    QVERIFY(!preferences.SetProperty(u"Tovrin_LocalFolder"_s, VmValue(u"/home/u/Downloads"_s)));
    QCOMPARE(VmTestSupport::FileContents(PreferencePath()), before);
    QCOMPARE(QDir(disk.Path()).entryList(QDir::Files), QStringList({u"filler"_s, u"Tovrin.plist"_s}));
    disk.Free();
    VmPreferences next;
    QCOMPARE(next.GetProperty(u"Tovrin_LastFile"_s).ToText(), u"/home/u/links.tvr"_s);
    QVERIFY(dialogs.Shown().isEmpty());
}

void TestVmPreferences::specialFileIsRefused_data() {
    QTest::addColumn<bool>("fifo");
    QTest::newRow("FIFO") << true;
    QTest::newRow("link to /dev/zero") << false;
}

// The folder is created first so that mkfifo or the link has a place to go.
void TestVmPreferences::specialFileIsRefused() {
    // Neither read (a FIFO would hang the start, /dev/zero never ends) nor replaced; said once.
    QFETCH(bool, fifo);
    QDir().mkpath(VmPreferences::PreferenceFile().absolutePath());
    const QByteArray path = QFile::encodeName(PreferencePath());
    if (fifo)
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else
        QVERIFY(QFile::link(u"/dev/zero"_s, PreferencePath()));
    VmScriptedDialogs dialogs;
    VmPreferences preferences;
    // The write is refused but the value stays in memory, and exactly one dialog reports the disk
    // problem.
    QVERIFY(!preferences.SetProperty(u"Tovrin_LastFile"_s, VmValue(u"/x.tvr"_s)));
    QCOMPARE(preferences.GetProperty(u"Tovrin_LastFile"_s).ToText(), u"/x.tvr"_s);
    QCOMPARE(dialogs.Shown().size(), 1);
    QCOMPARE(dialogs.CountWithMessage(kPreferencesDiskProblem), 1);
    // lstat looks at the entry itself rather than following the link, so the checks confirm the
    // FIFO or link was neither replaced nor moved to ".bad".
    struct stat status {};
    QCOMPARE(::lstat(path.constData(), &status), 0);
    QVERIFY(fifo ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode));
    QVERIFY(!QFileInfo::exists(PreferencePath() + u".bad"));
    // Removed here as well so the special file does not remain in the config folder after the last
    // row.
    QFile::remove(PreferencePath());
}

VORL_TEST_MAIN(TestVmPreferences)
#include "TestVmPreferences.moc"
