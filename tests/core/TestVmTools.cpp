/*
 * Tests VmTools helpers: assertions, simple dialogs and problem reports, text decoding, colour
 * strings, marker-delimited substrings, trimming and aspect-ratio fitting. Recorders from the
 * support headers capture system log lines, dialog requests and termination calls, and a scripted
 * answer takes the place of the user. The tests therefore keep running after a failed assertion
 * and show nothing. Each recorder is a local created before the call under test and read after it.
 */
#include "core/VmTools.h"

#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QTest>

class TestVmTools : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void assertHolds();
    void assertFails_data();
    void assertFails();
    void simpleDialog_data();
    void simpleDialog();
    void problemReports();
    void convertEncoding_data();
    void convertEncoding();
    void colourText_data();
    void colourText();
    void embedded_data();
    void embedded();
    void leftRightBut_data();
    void leftRightBut();
    void passRectInRect_data();
    void passRectInRect();
};

void TestVmTools::assertHolds() {
    VmSystemLogCapture log;
    VmScriptedDialogs dialogs;
    VmTerminatorRecorder terminator;
    // A true condition with a detail argument logs nothing and shows nothing.
    VmTools::Assert(true, QStringLiteral("Internal Application Error"), QStringLiteral("detail"));
    QVERIFY(log.Lines().isEmpty());
    // With two arguments, a true condition is still logged at level 1003, with the prefix the
    // expected string shows. It shows no dialog and never ends the program.
    VmTools::Assert(true, QStringLiteral("VmLogManager: Index low"));
    QCOMPARE(log.Texts(), QStringList{QStringLiteral("Vorl - VmLogManager: Index low")});
    QCOMPARE(log.Lines().first().level, 1003);
    QVERIFY(dialogs.Shown().isEmpty());
    QVERIFY(terminator.EndNowCodes().isEmpty());
}

void TestVmTools::assertFails_data() {
    QTest::addColumn<bool>("twoArguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("logLines");
    // twoArguments false means Assert gets a detail as third argument: the dialog shows it after a
    // blank line, and nothing is logged. With two arguments a fixed request to report the error
    // replaces the detail, and the title is logged with the prefix.
    QTest::newRow("with detail") << false
                                 << QStringLiteral("Internal Application Error\n\nIsURLKind: Unknown kind")
                                 << QStringList();
    QTest::newRow("without detail")
        << true << QStringLiteral("Internal Application Error\n\nPlease report an error to Velmorat!")
        << QStringList{QStringLiteral("Vorl - Internal Application Error")};
}

void TestVmTools::assertFails() {
    QFETCH(bool, twoArguments);
    QFETCH(QString, message);
    QFETCH(QStringList, logLines);
    VmSystemLogCapture log;
    VmScriptedDialogs dialogs;
    VmTerminatorRecorder terminator;
    if (twoArguments)
        VmTools::Assert(false, QStringLiteral("Internal Application Error"));
    else
        VmTools::Assert(false, QStringLiteral("Internal Application Error"),
                        QStringLiteral("IsURLKind: Unknown kind"));
    QCOMPARE(dialogs.Shown().size(), 1);
    QCOMPARE(dialogs.Shown().first().message, message);
    QCOMPARE(dialogs.Shown().first().actionCaption, QStringLiteral("OK"));
    QCOMPARE(log.Texts(), logLines);
    // Ends at once, and only after the user has seen the message.
    QCOMPARE(terminator.EndNowCodes().size(), 1);
    // The end code must be nonzero, and no normal quit may be requested alongside it.
    QVERIFY(terminator.EndNowCodes().first() != 0);
    QVERIFY(terminator.QuitCodes().isEmpty());
}

void TestVmTools::simpleDialog_data() {
    QTest::addColumn<QStringList>("captions"); // action, cancel, alternate
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("result");
    const QStringList three = {QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Don't save")};
    // ShowSimpleDialog returns 1, 2 and 3 for action, cancel and alternate, and 0 when the dialog
    // closes some other way.
    QTest::newRow("action") << three << int(VmDialogButton::Action) << 1;
    QTest::newRow("cancel") << three << int(VmDialogButton::Cancel) << 2;
    QTest::newRow("alternate") << three << int(VmDialogButton::Alternate) << 3;
    QTest::newRow("closed otherwise") << three << int(VmDialogButton::None) << 0;
    // Empty cancel and alternate captions are passed through unchanged into the request.
    QTest::newRow("action only") << QStringList{QStringLiteral("OK"), QString(), QString()}
                                 << int(VmDialogButton::Action) << 1;
}

void TestVmTools::simpleDialog() {
    QFETCH(QStringList, captions);
    QFETCH(int, pressed);
    QFETCH(int, result);
    VmScriptedDialogs dialogs;
    // The scripted answer is what the dialog service reports as pressed, so no real dialog is
    // needed.
    dialogs.ScriptAnswer(VmDialogButton(pressed));
    QCOMPARE(VmTools::ShowSimpleDialog(QStringLiteral("Save changes?"), QString(), captions.at(0),
                                       captions.at(1), captions.at(2)),
             result);
    QCOMPARE(dialogs.Shown().size(), 1);
    const VmDialogRequest& shown = dialogs.Shown().first();
    // ShowSimpleDialog asks with the Question icon, and an empty explanation stays empty in the
    // request.
    QCOMPARE(shown.icon, VmDialogIcon::Question);
    QCOMPARE(shown.message, QStringLiteral("Save changes?"));
    QVERIFY(shown.explanation.isEmpty());
    QCOMPARE(shown.actionCaption, captions.at(0));
    QCOMPARE(shown.cancelCaption, captions.at(1));
    QCOMPARE(shown.alternateCaption, captions.at(2));
}

void TestVmTools::problemReports() {
    VmSystemLogCapture log;
    VmScriptedDialogs dialogs;
    VmTools::ReportFileProblem();
    // A file problem shows a dialog but logs nothing, unlike the network error below.
    QVERIFY(log.Lines().isEmpty());
    VmTools::ReportNetworkError();
    QCOMPARE(log.Texts(), QStringList{QStringLiteral("Vorl discovered a Network Error.")});
    QCOMPARE(log.Lines().first().level, 1003);
    // Both reports go to the dialog service in call order, and each is a Caution box with only an
    // OK button.
    QCOMPARE(dialogs.Shown().size(), 2);
    const VmDialogRequest& file = dialogs.Shown().at(0);
    QCOMPARE(file.message,
             QStringLiteral("Due to a disk related problem, Vorl failed to complete the operation."));
    QCOMPARE(file.explanation, QStringLiteral("Try to perform the operation again."));
    const VmDialogRequest& network = dialogs.Shown().at(1);
    QCOMPARE(network.message, QStringLiteral("Vorl discovered a Network Error."));
    QCOMPARE(network.explanation,
             QStringLiteral("You may continue to work as normal, but notworking is disabled."));
    for (const VmDialogRequest& shown : dialogs.Shown()) {
        QCOMPARE(shown.icon, VmDialogIcon::Caution);
        QCOMPARE(shown.actionCaption, QStringLiteral("OK"));
        QVERIFY(shown.cancelCaption.isEmpty());
        QVERIFY(shown.alternateCaption.isEmpty());
    }
}

void TestVmTools::convertEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text");
    // The text mixes a Latin-1 letter with a character outside Latin-1, so it round-trips only
    // through a real Unicode decoding.
    const QString text = QStringLiteral("Caf\u00e9 \u2192 http://x.example/");
    QTest::newRow("undeclared is UTF-8") << text.toUtf8() << QByteArray() << text;
    // The UTF-16 code units are copied byte for byte from the string, two bytes per unit.
    QTest::newRow("UTF-16") << QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)
                            << QByteArray("UTF-16LE") << text;
    QTest::newRow("Latin-1") << QByteArray("Caf\xe9") << QByteArray("ISO-8859-1")
                             << QStringLiteral("Caf\u00e9");
    // An unrecognised encoding name falls back to UTF-8 instead of failing.
    QTest::newRow("unknown declaration reads UTF-8") << text.toUtf8() << QByteArray("no-such-code") << text;
}

void TestVmTools::convertEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);
    QCOMPARE(VmTools::ConvertDefaultEncoding(bytes, encoding), text);
    // The single-argument QString overload must return its input unchanged.
    QCOMPARE(VmTools::ConvertDefaultEncoding(text), text);
}

void TestVmTools::colourText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("asString"); // what the colour reads as
    // Fields are split on dashes as red, green and blue, and AsString writes them back in the same
    // form.
    QTest::newRow("light blue") << QStringLiteral("237-243-254") << QColor(237, 243, 254)
                                << QStringLiteral("237-243-254");
    QTest::newRow("black") << QStringLiteral("0-0-0") << QColor(0, 0, 0) << QStringLiteral("0-0-0");
    QTest::newRow("white") << QStringLiteral("255-255-255") << QColor(255, 255, 255)
                           << QStringLiteral("255-255-255");
    // Missing fields count as 0, so an empty string gives black.
    QTest::newRow("two fields") << QStringLiteral("12-34") << QColor(12, 34, 0) << QStringLiteral("12-34-0");
    QTest::newRow("empty") << QString() << QColor(0, 0, 0) << QStringLiteral("0-0-0");
    // Each field is read by its leading digits: "12px" gives 12, "7.9" gives 7 and "abc" gives 0.
    QTest::newRow("number prefix") << QStringLiteral("12px-7.9-abc") << QColor(12, 7, 0)
                                   << QStringLiteral("12-7-0");
    // Fields after the third are ignored.
    QTest::newRow("extra fields") << QStringLiteral("1-2-3-4") << QColor(1, 2, 3) << QStringLiteral("1-2-3");
    // Large values are capped at 255, including 99999999999, which does not even fit a 32-bit int.
    QTest::newRow("out of range") << QStringLiteral("300-99999999999-0") << QColor(255, 255, 0)
                                  << QStringLiteral("255-255-0");
}

void TestVmTools::colourText() {
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(QString, asString);
    QCOMPARE(VmTools::ColorFromString(text), colour);
    QCOMPARE(VmTools::AsString(colour), asString);
}

void TestVmTools::embedded_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("replaced"); // with "XY"
    const QString b = QStringLiteral("["), e = QStringLiteral("]");
    // The part is the text between the first start marker and the end marker after it. Replacing
    // swaps the markers together with the part for "XY".
    QTest::newRow("example") << QStringLiteral("ab[cd]ef") << b << e << QStringLiteral("cd")
                             << QStringLiteral("abXYef");
    // Without a start marker or an end marker, both calls return an empty string, not the original
    // text.
    QTest::newRow("no start") << QStringLiteral("abcdef") << b << e << QString() << QString();
    // Adjacent markers give an empty part but still allow replacement.
    QTest::newRow("side by side") << QStringLiteral("ab[]ef") << b << e << QString()
                                  << QStringLiteral("abXYef");
    QTest::newRow("no end") << QStringLiteral("ab[cdef") << b << e << QString() << QString();
    // Only the first marker pair is used; the second stays as it is.
    QTest::newRow("first of two") << QStringLiteral("[a]-[b]") << b << e << QStringLiteral("a")
                                  << QStringLiteral("XY-[b]");
    // Markers match regardless of case, while the part and the surrounding text keep their own
    // case.
    QTest::newRow("case ignored, kept")
        << QStringLiteral("http://x/?q=<Q>Term</q>") << QStringLiteral("<q>") << QStringLiteral("</Q>")
        << QStringLiteral("Term") << QStringLiteral("http://x/?q=XY");
    // An empty start marker counts as not found.
    QTest::newRow("empty marker") << QStringLiteral("ab[cd]ef") << QString() << e << QString() << QString();
}

void TestVmTools::embedded() {
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, part);
    QFETCH(QString, replaced);
    QCOMPARE(VmTools::GetStringEmbeddedIn(text, start, end), part);
    QCOMPARE(VmTools::ReplaceStringEmbeddedIn(text, start, end, QStringLiteral("XY")), replaced);
}

void TestVmTools::leftRightBut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    // LeftBut drops count characters from the end and RightBut drops them from the start: "abcdef"
    // with 2 gives "abcd" and "cdef".
    QTest::newRow("two") << QStringLiteral("abcdef") << 2 << QStringLiteral("abcd") << QStringLiteral("cdef");
    QTest::newRow("zero") << QStringLiteral("abcdef") << 0 << QStringLiteral("abcdef")
                          << QStringLiteral("abcdef");
    // A count at or beyond the length gives empty strings; a negative count leaves the text
    // unchanged.
    QTest::newRow("all") << QStringLiteral("abc") << 3 << QString() << QString();
    QTest::newRow("too many") << QStringLiteral("abc") << 9 << QString() << QString();
    QTest::newRow("negative") << QStringLiteral("abc") << -1 << QStringLiteral("abc")
                              << QStringLiteral("abc");
}

void TestVmTools::leftRightBut() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QCOMPARE(VmTools::LeftBut(text, count), left);
    QCOMPARE(VmTools::RightBut(text, count), right);
}

void TestVmTools::passRectInRect_data() {
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("fitted");
    // The picture is scaled, up or down, to the largest size that fits the box with its aspect
    // ratio kept: 20x10 into 200x100 grows tenfold.
    QTest::newRow("enlarged") << QSize(200, 100) << QSize(20, 10) << QSize(200, 100);
    // 400x100 is limited by the width: a scale of 0.5 gives 200x50.
    QTest::newRow("wide") << QSize(200, 100) << QSize(400, 100) << QSize(200, 50);
    QTest::newRow("square into wide") << QSize(200, 100) << QSize(50, 50) << QSize(100, 100);
    // 100x400 into 300x300 is limited by the height: a scale of 0.75 gives 75x300.
    QTest::newRow("tall") << QSize(300, 300) << QSize(100, 400) << QSize(75, 300);
    // 3x1 into 200x1000 is limited by the width, with a scale of 200/3. The height of 66.67 rounds
    // to 67.
    QTest::newRow("thirds round") << QSize(200, 1000) << QSize(3, 1) << QSize(200, 67);
    // A zero dimension leaves the size untouched.
    QTest::newRow("empty picture unchanged") << QSize(200, 100) << QSize(0, 10) << QSize(0, 10);
}

void TestVmTools::passRectInRect() {
    QFETCH(QSize, box);
    QFETCH(QSize, picture);
    QFETCH(QSize, fitted);
    int width = picture.width();
    int height = picture.height();
    // width and height are passed by reference and overwritten with the fitted size.
    VmTools::PassRectInRect(box.width(), box.height(), width, height);
    QCOMPARE(QSize(width, height), fitted);
}

VORL_TEST_GUILESS_MAIN(TestVmTools)
#include "TestVmTools.moc"
