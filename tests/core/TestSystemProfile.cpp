#include "core/ProfileWindow.h"
#include "core/VmStandardEvent.h"
#include "core/VmSystemProfile.h"
#include "core/VmTools.h"
#include "support/VmTestPrograms.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

class TestSystemProfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void composedText();
    void twoFormLines_data();
    void twoFormLines();
    void liveFacts();
    void privateCommandLine_data();
    void privateCommandLine();
    void windowShowsProfile();
    void reopeningComposesAgain();
};

namespace {
VmSystemFacts sampleFacts() {
    VmSystemFacts facts;
    facts.versionMajor = 1;
    facts.versionMinor = 2;
    facts.versionBugFix = 3;
    facts.versionNonRelease = 4;
    facts.stageCode = 3;
    facts.commandLine = QStringLiteral("/usr/bin/vorl a.tvr");
    facts.executableDisplayName = QStringLiteral("vorl");
    facts.executableName = QStringLiteral("vorl");
    facts.executablePath = QStringLiteral("/usr/bin/vorl");
    facts.longVersion = QStringLiteral("Vorl 1.2.3");
    facts.shortVersion = QStringLiteral("1.2.3");
    facts.packageInfo = QStringLiteral("Vorl");
    facts.hasMenuBar = true;
    facts.runtime = VmSystemFacts::Runtime{812, 1234567};
    facts.networkInterfaceCount = 2;
    facts.hasMediaPlayback = true;
    return facts;
}

QString field(const QString& text, const QString& label) {
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        if (line.startsWith(label))
            return line;
    }
    return {};
}
} // namespace

void TestSystemProfile::composedText() {
    const QString expected = QStringLiteral("\n- Application specific\n\n"
                                            "Vorl, Version 1.2 [ BV : 3, NV : 4, SC : 3 ]\n"
                                            "Cmd : /usr/bin/vorl a.tvr\n"
                                            "Executable Display Name : vorl\n"
                                            "Executable Name : vorl\n"
                                            "Executable Path : /usr/bin/vorl\n"
                                            "LongVersion : Vorl 1.2.3\n"
                                            "Short Version : 1.2.3\n"
                                            "PackageInfo : Vorl\n"
                                            "Region Code : 0\n"
                                            "App Locale : EN\n"
                                            "Menu Bar : Defined\n"
                                            "\n- Application Runtime\n\n"
                                            "Object Count: 812\n"
                                            "Memory Used: 1,234,567\n"
                                            "\n- Operating System\n\n"
                                            "OS : MacOS\n"
                                            "Runtime Mode : Mach-O\n"
                                            "Runtime Mode : Carbonized\n"
                                            "Has GUI : Yes\n"
                                            "Keyboard Script : 0\n"
                                            "\n- Network related\n\n"
                                            "NIC Count : 2\n"
                                            "Serial Count : 0\n"
                                            "PPP Status : 0\n"
                                            "\n- Quitcktime\n\n"
                                            "QT Access : OK\n"
                                            "\n- OS X specific\n\n"
                                            "Has Address Book : No\n");
    QCOMPARE(VmSystemProfile::Compose(sampleFacts()), expected);
}

void TestSystemProfile::twoFormLines_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("line");
    QTest::newRow("no menu bar") << 0 << QStringLiteral("Menu Bar : Undefined");
    QTest::newRow("no run-time facts") << 1 << QStringLiteral("Runtime  : Not defined");
    QTest::newRow("no media playback") << 2 << QStringLiteral("QT Access : Failed");
    QTest::newRow("address book") << 3 << QStringLiteral("Has Address Book : Yes");
    QTest::newRow("large memory") << 4 << QStringLiteral("Memory Used: 12,345,678,901");
}

void TestSystemProfile::twoFormLines() {
    QFETCH(int, change);
    QFETCH(QString, line);
    VmSystemFacts facts = sampleFacts();
    switch (change) {
    case 0:
        facts.hasMenuBar = false;
        break;
    case 1:
        facts.runtime.reset();
        break;
    case 2:
        facts.hasMediaPlayback = false;
        break;
    case 3:
        facts.hasAddressBook = true;
        break;
    case 4:
        facts.runtime->memoryUsed = 12345678901;
        break;
    }
    const QString text = VmSystemProfile::Compose(facts);
    QVERIFY2(text.split(u'\n').contains(line), qPrintable(text));
}

void TestSystemProfile::liveFacts() {
    QLocale::setDefault(QLocale(QLocale::German));
    const QString text = VmTools::FillSystemData();
    QLocale::setDefault(QLocale::c());
    QVERIFY(text.startsWith(QStringLiteral("\n- Application specific\n\nVorl, Version ")));
    QVERIFY(text.endsWith(u'\n'));
    QVERIFY(text.contains(QStringLiteral("\nApp Locale : EN\n")));
    QCOMPARE(VmSystemProfile::CollectFacts().executablePath, QCoreApplication::applicationFilePath());
    QCOMPARE(field(text, QStringLiteral("Menu Bar : ")), QStringLiteral("Menu Bar : Undefined"));
    QVERIFY(field(text, QStringLiteral("Memory Used: ")).contains(u','));
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    QCOMPARE(field(VmTools::FillSystemData(), QStringLiteral("Menu Bar : ")),
             QStringLiteral("Menu Bar : Defined"));
}

// What the bug report may send of the command line: the program's name, and every path in the "~" form or
// left out, however it is written.
void TestSystemProfile::privateCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const QStringList& arguments, const char* shown) {
        QTest::newRow(name) << arguments << QString::fromUtf8(shown);
    };
    const QString program = QStringLiteral("/opt/alice/bin/vorl");
    row("program alone", {program}, "vorl");
    row("document in the home folder", {program, QStringLiteral("/home/zoe/Documents/a b.tvr")},
        "vorl ~/Documents/a b.tvr");
    row("document relative to the working folder", {program, QStringLiteral("notes/a.tvr")},
        "vorl ~/work/notes/a.tvr");
    row("document elsewhere", {program, QStringLiteral("/media/alice/USB/a.tvr")}, "vorl <path>");
    row("another home beginning the same", {program, QStringLiteral("/home/zoey/a.tvr")}, "vorl <path>");
    row("out of the home folder by ..", {program, QStringLiteral("../../alice/a.tvr")}, "vorl <path>");
    row("the home folder itself", {program, QStringLiteral("/home/zoe/")}, "vorl ~");
    row("file URLs",
        {program, QStringLiteral("file:///home/zoe/a.tvr"), QStringLiteral("file:///tmp/alice/b.tvr")},
        "vorl ~/a.tvr <path>");
    row("other URLs", {program, QStringLiteral("http://alice:secret@example.org/a.tvr")}, "vorl <url>");
    row("options",
        {program, QStringLiteral("--style=/srv/alice/a.qss"), QStringLiteral("-platform"),
         QStringLiteral("xcb"), QStringLiteral("--verbose")},
        "vorl --style=<path> -platform xcb --verbose");
}

void TestSystemProfile::privateCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QCOMPARE(VmSystemProfile::PrivateCommandLine(arguments, QStringLiteral("/home/zoe"),
                                                 QStringLiteral("/home/zoe/work")),
             shown);
    VmSystemFacts facts;
    facts.arguments = arguments;
    facts.executablePath = arguments.first();
    const QString text = VmSystemProfile::Compose(
        VmSystemProfile::PrivateFacts(facts, QStringLiteral("/home/zoe"), QStringLiteral("/home/zoe/work")));
    QVERIFY2(text.contains(u"\nCmd : " + shown + u'\n'), qPrintable(text));
    QVERIFY2(text.contains(u"\nExecutable Path : <path>\n"), qPrintable(text));
}

void TestSystemProfile::windowShowsProfile() {
    QPointer<ProfileWindow> window = ProfileWindow::Instance();
    window->show();
    QCOMPARE(window->objectName(), QStringLiteral("ProfileWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Prepare System Profile..."));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("StaticText1"))->text(),
             u"In case of problems, please copy the below Text in an email and send it to " +
                 VmTools::SupportAddress() + u":");
    auto* data = window->findChild<QPlainTextEdit*>(QStringLiteral("SysDataField"));
    QVERIFY(data->isReadOnly());
    QVERIFY(data->toPlainText().startsWith(QStringLiteral("\n- Application specific\n")));
    // Select all and copy, as the user does, with the standard keys; the text stays as it was.
    const QString shown = data->toPlainText();
    QTest::keyClick(data, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(data, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    QTest::keyClick(data, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(data->toPlainText(), shown);
    QCOMPARE(ProfileWindow::Instance(), window.data());
    QTest::keyClick(data, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(window.isNull());
}

void TestSystemProfile::reopeningComposesAgain() {
    ProfileWindow* first = ProfileWindow::Instance();
    const QString before = first->findChild<QPlainTextEdit*>(QStringLiteral("SysDataField"))->toPlainText();
    QList<QObject*> extra;
    for (int i = 0; i < 5; ++i)
        extra.append(new QObject(qApp));
    QCOMPARE(first->findChild<QPlainTextEdit*>(QStringLiteral("SysDataField"))->toPlainText(), before);
    delete first;
    const QString after =
        ProfileWindow::Instance()->findChild<QPlainTextEdit*>(QStringLiteral("SysDataField"))->toPlainText();
    QVERIFY(field(after, QStringLiteral("Object Count: ")) !=
            field(before, QStringLiteral("Object Count: ")));
    delete ProfileWindow::Instance();
    qDeleteAll(extra);
}

VORL_TEST_MAIN(TestSystemProfile)
#include "TestSystemProfile.moc"
