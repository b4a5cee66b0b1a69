/*
 * Checks how the application reports an exception that nobody catches. codes() throws each row's
 * exception, from the program's own types and from standard library failures, and compares the
 * short code App::DescribeException gives it. exceptionInASlot throws from a queued slot, then
 * checks the one message box, the two bug-report form entries and the quit code. initTestCase
 * starts the application and waits for Opened first, so the slot test has a running application to
 * report through.
 */
#include "app/VmException.h"
#include "support/VmAppTestMain.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"

#include <QSignalSpy>
#include <QTimer>

#include <any>
#include <regex>
#include <variant>

// An exception that escapes a slot: the message, the bug-report form with its codes, and the exit code.
class TestUnhandledException : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void codes_data();
    void codes();
    void exceptionInASlot();
};

void TestUnhandledException::initTestCase() {
    App::Instance()->MakeDefaultView();
    QSignalSpy opened(App::Instance(), &App::Opened);
    App::Instance()->Start();
    QVERIFY(opened.wait(5000));
}

using Thrower = std::function<void()>;
// Registers std::function<void()> with the meta-type system so QTest data columns can hold it;
// addColumn<Thrower> needs this.
Q_DECLARE_METATYPE(Thrower)

void TestUnhandledException::codes_data() {
    QTest::addColumn<Thrower>("thrower");
    QTest::addColumn<QString>("code");
    QTest::newRow("nil object") << Thrower([] { throw VmNilObjectException("x"); }) << u"NOE"_qs;
    // Calling an empty std::function throws std::bad_function_call, which the table expects to be
    // coded like a nil object.
    QTest::newRow("empty function") << Thrower([] { std::function<void()>()(); }) << u"NOE"_qs;
    QTest::newRow("illegal cast") << Thrower([] { throw VmIllegalCastException("x"); }) << u"ICE"_qs;
    QTest::newRow("bad any cast") << Thrower([] { (void)std::any_cast<int>(std::any()); }) << u"ICE"_qs;
    QTest::newRow("key not found") << Thrower([] { throw VmKeyNotFoundException("x"); }) << u"KNFE"_qs;
    QTest::newRow("out of memory") << Thrower([] { throw std::bad_alloc(); }) << u"OOME"_qs;
    // at(3) on an empty string throws std::out_of_range.
    QTest::newRow("out of bounds") << Thrower([] { (void)std::string().at(3); }) << u"OOBE"_qs;
    // A lone "(" opens a group that never closes, so the std::regex constructor throws
    // std::regex_error.
    QTest::newRow("regex") << Thrower([] { std::regex broken("("); }) << u"REE"_qs;
    QTest::newRow("shell") << Thrower([] { throw VmShellNotAvailableException("x"); }) << u"SNAE"_qs;
    QTest::newRow("stack") << Thrower([] { throw VmStackOverflowException("x"); }) << u"SOE"_qs;
    QTest::newRow("type") << Thrower([] { throw VmTypeMismatchException("x"); }) << u"TME"_qs;
    QTest::newRow("variant") << Thrower([] { (void)std::get<int>(std::variant<int, double>(1.0)); })
                             << u"TME"_qs;
    QTest::newRow("format") << Thrower([] { throw VmUnsupportedFormatException("x"); }) << u"USFE"_qs;
    QTest::newRow("other") << Thrower([] { throw std::runtime_error("x"); }) << u"GE"_qs;
}

void TestUnhandledException::codes() {
    QFETCH(Thrower, thrower);
    QFETCH(QString, code);
    try {
        thrower();
        // Reached only when the row's thrower returns normally; every thrower throws a
        // std::exception, so the catch below takes each row.
        QFAIL("nothing thrown");
    } catch (const std::exception& exception) {
        QCOMPARE(App::DescribeException(&exception), code);
    }
}

void TestUnhandledException::exceptionInASlot() {
    VmScriptedDialogs dialogs;
    VmTerminatorRecorder terminator;
    QStringList form;
    App::Instance()->SetBugReportForm(
        [&form](const QString& code, const QString& message) { form << code << message; });
    // The zero-delay timer runs the lambda from the event loop, so the exception leaves a slot
    // rather than this test function; QTRY_COMPARE spins the loop until the terminator records a
    // quit.
    QTimer::singleShot(0, App::Instance(), [] { throw VmNilObjectException("object was missing", 42); });
    QTRY_COMPARE(terminator.QuitCodes(), QList<int>{-1});
    QCOMPARE(dialogs.Shown().size(), 1);
    QCOMPARE(
        dialogs.Shown().at(0).message,
        u"Due to a severe system error, the application needs to quit.\n\nPlease send a bug report form."_qs);
    // The code entry holds both the 42 given to the exception and the quit code -1; the message
    // entry quotes the exception's text followed by its short code.
    QCOMPARE(form, (QStringList{u"42[/-1]"_qs, u"'object was missing'[NOE]"_qs}));
}

VM_APP_TEST_MAIN(TestUnhandledException)
#include "TestUnhandledException.moc"
