#include "VmQuickCaptureFakes.h"

#include "app/VmServicesListener.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

// The Services entry on a private session bus (the test runs under dbus-run-session).
class TestServicesListener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void textFromAnotherProgram_data();
    void textFromAnotherProgram();
    void overLongTextIsRefusedWithAnError();
    void floodOfCallsNeverNestsMessageBoxes();
    // Lets go of the name: the last test.
    void copyStartedWhileTheNameIsHeldGetsIt();

private:
    VmServicesListener myListener;
};

void TestServicesListener::initTestCase() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(myListener.Listen());
}

void TestServicesListener::textFromAnotherProgram_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("taken");
    QTest::newRow("address") << QStringLiteral("http://example.com/a b") << true << true;
    QTest::newRow("markup stays text") << QStringLiteral("<b>http://example.com/</b>") << true << true;
    QTest::newRow("empty") << QString() << true << false;
    QTest::newRow("blank") << QStringLiteral(" \t ") << true << false;
    QTest::newRow("no collection window") << QStringLiteral("http://example.com/") << false << false;
}

void TestServicesListener::textFromAnotherProgram() {
    QFETCH(QString, text);
    QFETCH(bool, windowOpen);
    QFETCH(bool, taken);
    VmFakeQuickCaptureHost host;
    host.myWindowOpen = windowOpen;
    VmScriptedDialogs dialogs;

    const VmServicesAnswer answer = VmCallServicesFromOutside(text);
    QCOMPARE(answer.exitCode, 0);
    QCOMPARE(answer.output, taken ? QStringLiteral("(true,)") : QStringLiteral("(false,)"));
    if (taken) {
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().at(0).message, QStringLiteral("Service performed!"));
        QCOMPARE(host.myDroppedTexts, QStringList{text});
        QCOMPARE(host.myStore.URLs().size(), 1);
        QCOMPARE(host.myStore.URLs().at(0)->GetProperty(QStringLiteral("1")), text);
    } else {
        QTest::qWait(50);
        QVERIFY(dialogs.Shown().isEmpty());
        QVERIFY(host.myDroppedTexts.isEmpty());
    }
}

void TestServicesListener::overLongTextIsRefusedWithAnError() {
    VmFakeQuickCaptureHost host;
    VmScriptedDialogs dialogs;
    const VmServicesAnswer answer =
        VmCallServicesFromOutside(QString(VmServicesListener::kMaximumText + 1, u'a'));
    QVERIFY(answer.exitCode != 0);
    QVERIFY2(answer.error.contains(QStringLiteral("InvalidArgs")), qPrintable(answer.error));
    QVERIFY(host.myDroppedTexts.isEmpty());
    // The longest text allowed is still taken.
    QCOMPARE(VmCallServicesFromOutside(QString(VmServicesListener::kMaximumText, u'a')).output,
             QStringLiteral("(true,)"));
    QTRY_COMPARE(host.myDroppedTexts.size(), 1);
}

namespace {
// Shows each box as the program's own modal box does, in an event loop of its own that runs on while the box
// is up (here for 5 ms), and records how deeply boxes were nested.
class VmNestedLoopDialogs final : public VmDialogService {
public:
    VmNestedLoopDialogs()
        : myPrevious(VmDialogService::Replace(this)) {}
    ~VmNestedLoopDialogs() override { VmDialogService::Replace(myPrevious); }

    VmDialogButton ShowModal(const VmDialogRequest& request) override {
        myDeepest = qMax(myDeepest, ++myDepth);
        myMessages.append(request.message);
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        --myDepth;
        return VmDialogButton::Action;
    }

    int myDepth = 0;
    int myDeepest = 0;
    QStringList myMessages;

private:
    VmDialogService* myPrevious;
};
} // namespace

void TestServicesListener::floodOfCallsNeverNestsMessageBoxes() {
    // Thousands of calls through the bus daemon from another connection, while the boxes of earlier ones
    // are up: each box opens only after the one before it closed, and calls beyond what may wait are
    // answered with an error, never left unanswered.
    VmFakeQuickCaptureHost host;
    VmNestedLoopDialogs dialogs;
    QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"flood"_qs);
    QVERIFY(caller.isConnected());
    constexpr int kCalls = 3000;
    int taken = 0;
    int refused = 0;
    int answered = 0;
    for (int i = 0; i < kCalls; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"com.velmorat.Vorl"_qs, u"/Services"_qs, u"com.velmorat.Vorl.Services"_qs, u"ServicePerform"_qs);
        call << u"http://flood.example/"_qs;
        auto* watcher = new QDBusPendingCallWatcher(caller.asyncCall(call, 60000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [&](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<bool> reply = *done;
            ++answered;
            if (reply.isError()) {
                QCOMPARE(reply.error().type(), QDBusError::LimitsExceeded);
                ++refused;
            } else if (reply.value()) {
                ++taken;
            }
            done->deleteLater();
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, kCalls, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.myMessages.size(), taken, 30000);
    QCOMPARE(dialogs.myDeepest, 1);
    QVERIFY(refused > 0);
    QCOMPARE(taken + refused, kCalls);
    QCOMPARE(host.myDroppedTexts.size(), taken);
    QCOMPARE(host.myStore.URLs().size(), 1);
    QDBusConnection::disconnectFromBus(u"flood"_qs);
}

void TestServicesListener::copyStartedWhileTheNameIsHeldGetsIt() {
    // A copy started while this one still holds the name (its windows closed, its program not yet ended),
    // on a connection of its own: it waits in line for the name, and has it once this one lets go.
    const QString service = QStringLiteral("com.velmorat.Vorl");
    const QString otherName = QStringLiteral("copy started meanwhile");
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    {
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, otherName);
        QVERIFY(other.isConnected());
        VmServicesListener copy;
        QVERIFY(copy.Listen(other));
        QCOMPARE(bus->serviceOwner(service).value(), QDBusConnection::sessionBus().baseService());
        myListener.LetGo();
        QTRY_COMPARE(bus->serviceOwner(service).value(), other.baseService());
        copy.LetGo();
        QTRY_VERIFY(!bus->isServiceRegistered(service).value());
    }
    QDBusConnection::disconnectFromBus(otherName);
}

VORL_TEST_MAIN(TestServicesListener)
#include "TestServicesListener.moc"
