#include "VmQuickCaptureFakes.h"

#include "app/VmServicesListener.h"
#include "support/VmScriptedDialogs.h"

#include <QDBusConnection>
#include <QTest>

// The Services entry on a private session bus (the test runs under dbus-run-session).
class TestServicesListener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void textFromAnotherProgram_data();
    void textFromAnotherProgram();
    void overLongTextIsRefusedWithAnError();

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

QTEST_MAIN(TestServicesListener)
#include "TestServicesListener.moc"
