#include "app/VmPublicIndexCheck.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestPrograms.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// The background fetch of the public-collections index: body, failures and the time limit.
class TestPublicIndexCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data();
    void answers();
    void silentServerEndsAtTheLimit();
    void signature();
};

void TestPublicIndexCheck::answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("index") << 200 << QByteArray("Title\nline\nhttp://x/a.tvr\n")
                           << QByteArray("Title\nline\nhttp://x/a.tvr\n");
    QTest::newRow("missing") << 404 << QByteArray("not here") << QByteArray();
    QTest::newRow("empty") << 200 << QByteArray() << QByteArray();
    // A portal's page in the index's place is no index: the check stays silent.
    QTest::newRow("portal page") << 200 << QByteArray("<!DOCTYPE html>\n<html>\n<body>\n</body>\n</html>\n")
                                 << QByteArray();
    QTest::newRow("no usable entry") << 200 << QByteArray("A\nx\nftp://x/a.tvr\nB\ny\nhttp://x/b\xe9.tvr\n")
                                     << QByteArray();
    // An entry the program cannot use leaves the others an index, as the public collections window lists it.
    const QByteArray mixed = "A\nx\nftp://x/a.tvr\nB\xe9\ny\nhttp://x/b.tvr\n";
    QTest::newRow("one entry usable") << 200 << mixed << mixed;
}

void TestPublicIndexCheck::answers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    VmScriptedHttpServer server;
    server.SetDefaultAnswer(VmScriptedHttpServer::Reply(status, body));
    VmPublicIndexCheck check;
    QSignalSpy finished(&check, &VmPublicIndexCheck::Finished);
    check.Start(server.BaseUrl() + QStringLiteral("/Vorl/archive.txt"), 10);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toByteArray(), expected);
    QCOMPARE(server.RequestLines(), QStringList{QStringLiteral("GET /Vorl/archive.txt HTTP/1.0")});
}

void TestPublicIndexCheck::silentServerEndsAtTheLimit() {
    VmScriptedHttpServer server;
    server.SetDefaultAnswer(VmScriptedHttpServer::Silent());
    VmPublicIndexCheck check;
    QSignalSpy finished(&check, &VmPublicIndexCheck::Finished);
    check.Start(server.BaseUrl() + QStringLiteral("/Vorl/archive.txt"), 1);
    QVERIFY(finished.wait(5000));
    QVERIFY(finished.at(0).at(0).toByteArray().isEmpty());
}

void TestPublicIndexCheck::signature() {
    // Base64 of the MD5 digest, 24 characters.
    QCOMPARE(VmPublicIndexCheck::Signature(QByteArray()), QStringLiteral("1B2M2Y8AsgTpgAmY7PhCfg=="));
}

VORL_TEST_MAIN(TestPublicIndexCheck)
#include "TestPublicIndexCheck.moc"
