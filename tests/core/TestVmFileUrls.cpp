/*
 * Tests VmTools conversions between file paths, file URLs and colon paths, whose first part is a
 * volume name. VmFakeVolumes sets a start-up volume name and maps "Archive" to a folder inside
 * myMounts; initTestCase fixes that folder's path once for all tests, and "@" in table paths is
 * replaced with it. bothWays starts from a path and checks its URL, the colon path decoded from
 * that URL, the file object rebuilt from it, availability and the volume name. decode starts from
 * URLs only, including malformed and unmounted ones. Further tests cover a real temporary folder,
 * an empty QFileInfo and the file prefix check.
 */
#include "core/VmTools.h"

#include "support/VmPlatformRecorders.h"
#include "support/VmTestPrograms.h"

#include <QTemporaryDir>
#include <QTest>

// The archive volume is mounted at a temporary folder; "@" in a path stands for that folder.
class TestVmFileUrls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void bothWays_data();
    void bothWays();
    void decode_data();
    void decode();
    void realFolderRoundTrip();
    void noFile();
    void filePrefix_data();
    void filePrefix();

private:
    // Lives as long as the test object, so the Archive path stays valid for every test function.
    QTemporaryDir myMounts;
    QString myArchive;
};

void TestVmFileUrls::initTestCase() {
    QVERIFY(myMounts.isValid());
    // Only the path is set here; bothWays creates the folder with mkpath before each row.
    myArchive = myMounts.filePath(QStringLiteral("Archive"));
}

void TestVmFileUrls::bothWays_data() {
    QTest::addColumn<QString>("startup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("colonPath");
    QTest::addColumn<QString>("url");
    const QString main = QStringLiteral("Main");
    QTest::newRow("start-up volume") << main << QStringLiteral("/Users/kim/notes.txt")
                                     << QStringLiteral("Main:Users:kim:notes.txt")
                                     << QStringLiteral("file://Main/Users/kim/notes.txt");
    QTest::newRow("other volume") << main << QStringLiteral("@/photos/cat.jpg")
                                  << QStringLiteral("Archive:photos:cat.jpg")
                                  << QStringLiteral("file:///Volumes/Archive/photos/cat.jpg");
    QTest::newRow("blanks") << QStringLiteral("Main Disk") << QStringLiteral("/Users/kim/my notes.txt")
                            << QStringLiteral("Main Disk:Users:kim:my notes.txt")
                            << QStringLiteral("file://Main%20Disk/Users/kim/my%20notes.txt");
    // A Linux name with ":" is a name with "/" in a colon path.
    QTest::newRow("slash in name") << main << QStringLiteral("/Users/kim/a:b.txt")
                                   << QStringLiteral("Main:Users:kim:a/b.txt")
                                   << QStringLiteral("file://Main/Users/kim/a%2Fb.txt");
    // ö is written as its UTF-8 bytes %C3%B6 and the literal percent sign as %25, so decoding
    // cannot take "100%" for an escape.
    QTest::newRow("non-ASCII and percent")
        << main << QStringLiteral("/srv/K\u00f6ln 100%.txt") << QStringLiteral("Main:srv:K\u00f6ln 100%.txt")
        << QStringLiteral("file://Main/srv/K%C3%B6ln%20100%25.txt");
    // The volume root ends with ":" in colon form and with "/" in the URL.
    QTest::newRow("volume root") << main << QStringLiteral("@") << QStringLiteral("Archive:")
                                 << QStringLiteral("file:///Volumes/Archive/");
}

void TestVmFileUrls::bothWays() {
    QFETCH(QString, startup);
    QFETCH(QString, path);
    QFETCH(QString, colonPath);
    QFETCH(QString, url);
    QVERIFY(QDir().mkpath(myArchive));
    // Installs the fake volume table for this row; it is released at the end of the function.
    VmFakeVolumes volumes(startup, {{QStringLiteral("Archive"), myArchive}});
    path.replace(u'@', myArchive);
    QCOMPARE(VmTools::FolderItemToURL(QFileInfo(path)), url);
    QCOMPARE(VmTools::DecodeURLForPathTypeAbsolute(url), colonPath);
    const std::optional<QFileInfo> file = VmTools::URLToFolderItem(url);
    QVERIFY(file.has_value());
    QCOMPARE(file->absoluteFilePath(), path);
    QVERIFY(VmTools::IsFileURLAvailable(url));
    // The volume name must equal the colon path's text before its first colon, for example
    // "Archive" from "Archive:photos:cat.jpg".
    QCOMPARE(VmTools::GetVolumeNameFromFileURL(url), colonPath.section(u':', 0, 0));
}

void TestVmFileUrls::decode_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("colonPath");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("path"); // empty: no file object
    // An extra leading slash is still read as a /Volumes path.
    QTest::newRow("four slashes") << QStringLiteral("file:////Volumes/Archive/x.txt")
                                  << QStringLiteral("Archive:x.txt") << QStringLiteral("Archive")
                                  << QStringLiteral("@/x.txt");
    // Without a host or /Volumes part, the colon path starts with ":" and the volume name is
    // empty, yet the file object still points at the plain absolute path.
    QTest::newRow("no volume name") << QStringLiteral("file:///Users/kim/notes.txt")
                                    << QStringLiteral(":Users:kim:notes.txt") << QString()
                                    << QStringLiteral("/Users/kim/notes.txt");
    // The scheme and "/Volumes" match in any case. A lower-case %2f decodes to "/" in the colon
    // path and to ":" in the file name.
    QTest::newRow("upper-case escapes and prefix")
        << QStringLiteral("FILE:///VOLUMES/Archive/a%2fb%20c") << QStringLiteral("Archive:a/b c")
        << QStringLiteral("Archive") << QStringLiteral("@/a:b c");
    // An unknown volume still decodes to a colon path and a name, but gives no file object and
    // counts as unavailable.
    QTest::newRow("volume not mounted")
        << QStringLiteral("file:///Volumes/Gone/x.txt") << QStringLiteral("Gone:x.txt")
        << QStringLiteral("Gone") << QString();
    // A host with no path gives the volume name alone, without a colon, and the file system root.
    QTest::newRow("volume only") << QStringLiteral("file://Main") << QStringLiteral("Main")
                                 << QStringLiteral("Main") << QStringLiteral("/");
    // A bare scheme gives empty results and no file.
    QTest::newRow("too short") << QStringLiteral("file:") << QString() << QString() << QString();
}

void TestVmFileUrls::decode() {
    QFETCH(QString, url);
    QFETCH(QString, colonPath);
    QFETCH(QString, volume);
    QFETCH(QString, path);
    VmFakeVolumes volumes(QStringLiteral("Main"), {{QStringLiteral("Archive"), myArchive}});
    QCOMPARE(VmTools::DecodeURLForPathTypeAbsolute(url), colonPath);
    QCOMPARE(VmTools::GetVolumeNameFromFileURL(url), volume);
    const std::optional<QFileInfo> file = VmTools::URLToFolderItem(url);
    // An empty path column marks rows where neither a file object nor availability is expected.
    QCOMPARE(file.has_value(), !path.isEmpty());
    QCOMPARE(VmTools::IsFileURLAvailable(url), !path.isEmpty());
    if (file)
        QCOMPARE(file->absoluteFilePath(), path.replace(u'@', myArchive));
}

void TestVmFileUrls::realFolderRoundTrip() {
    // The machine's own mounts: a real folder and a real file come back as themselves.
    QTemporaryDir dir;
    // The name holds ":", "#" and "?", which carry meaning in URLs or colon paths, so the round
    // trip must escape and restore them.
    const QString folder = dir.filePath(QStringLiteral("a folder:with # and ?"));
    QVERIFY(QDir().mkpath(folder));
    const QString url = VmTools::FolderItemToURL(QFileInfo(folder));
    // A folder's URL ends with "/", and the space and "#" must appear only in escaped form.
    QVERIFY(url.endsWith(u'/'));
    QVERIFY(!url.contains(u' '));
    QVERIFY(!url.contains(u'#'));
    const std::optional<QFileInfo> back = VmTools::URLToFolderItem(url);
    QVERIFY(back.has_value());
    QCOMPARE(back->absoluteFilePath(), folder);
    QVERIFY(back->isDir());
}

void TestVmFileUrls::noFile() {
    // An empty QFileInfo gives an empty URL.
    QCOMPARE(VmTools::FolderItemToURL(QFileInfo()), QString());
}

void TestVmFileUrls::filePrefix_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasPrefix");
    QTest::newRow("lower") << QStringLiteral("file://Main/x") << true;
    // The prefix check ignores case, and "file" without its colon does not count.
    QTest::newRow("capitals") << QStringLiteral("FILE:///x") << true;
    QTest::newRow("web") << QStringLiteral("http://example.org/") << false;
    QTest::newRow("no colon") << QStringLiteral("file") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestVmFileUrls::filePrefix() {
    QFETCH(QString, text);
    QFETCH(bool, hasPrefix);
    QCOMPARE(VmTools::HasFilePrefix(text), hasPrefix);
}

VORL_TEST_GUILESS_MAIN(TestVmFileUrls)
#include "TestVmFileUrls.moc"
