/*
 * Exercises VmDownloadManager through the manager owned by VmTestDownloadHost, with settings set
 * through VmMemorySettings and a local scripted server. Added jobs wait until HouseKeeping moves
 * them into the active list, at most 21 at a time, in the order they were added. A later
 * HouseKeeping pass moves finished and failed jobs to the finished list. The GetUBoundOf accessors
 * return the last index, so -1 means an empty list.
 */
#include "VmTestDownloadHost.h"
#include "downloads/VmDownloadManager.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestPrograms.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The queue against a local server: the start limit, retirement, the drained notice, Stop All.
class TestDownloadQueue : public QObject {
    Q_OBJECT
private:
    struct Counts {
        // Each count starts at -1 so a missing call of the monitor feed shows up in the checks.
        qint32 bandwidth = -1, active = -1, waiting = -1, finished = -1;
    };

private Q_SLOTS:
    void startsTwentyOneInOrder() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        QTemporaryDir folder;
        VmScriptedHttpServer server;
        server.SetAnswer("/hold", VmScriptedHttpServer::Silent());
        server.SetAnswer("/done", VmScriptedHttpServer::Reply(200, "x"));
        VmDownloadManager& manager = host.manager;
        Counts counts;
        manager.SetMonitorFeed([&counts](qint32 bandwidth, qint32 active, qint32 waiting, qint32 finished) {
            counts = {bandwidth, active, waiting, finished};
        });
        for (int i = 0; i < 25; ++i) {
            manager.AddNewJob(std::make_shared<VmURL>(server.BaseUrl() + u"/hold?"_s + QString::number(i)),
                              QFileInfo(folder.path()));
        }
        // Adding only queues: 25 jobs give a waiting bound of 24 and no active job until
        // HouseKeeping runs.
        QCOMPARE(manager.GetUBoundOfWaitings(), 24);
        QCOMPARE(manager.GetUBoundOfActives(), -1);
        manager.HouseKeeping();
        // HouseKeeping starts 21 of the 25 (bound 20) and leaves 4 waiting (bound 3).
        QCOMPARE(manager.GetUBoundOfActives(), 20);
        QCOMPARE(manager.GetUBoundOfWaitings(), 3);
        // The queue's downloads wait a minute for a connection, and give up on a transfer that moves fewer
        // than 64 bytes a second for a minute.
        const VmDownloadThread* job = manager.GetActiveUsingIndex(0);
        QCOMPARE((QList<int>{job->ConnectTimeout(), job->StallBytesPerSecond(), job->StallSeconds()}),
                 (QList<int>{60, 64, 60}));
        // Active index i holds the job added as number i, so start order follows add order.
        for (qint32 i = 0; i <= 20; ++i) {
            QVERIFY(manager.GetActiveUsingIndex(i)->GetURL()->GetProperty(u"1"_s).endsWith(
                u"?"_s + QString::number(i)));
        }
        // The feed reports counts, not bounds: 21 active and 4 waiting.
        QCOMPARE(counts.active, 21);
        QCOMPARE(counts.waiting, 4);
        QCOMPARE(counts.finished, 0);
        QCOMPARE(counts.bandwidth, 0);

        // Nothing ends, so nothing more starts and nothing is retired.
        QTest::qWait(100);
        manager.HouseKeeping();
        QCOMPARE(manager.GetUBoundOfActives(), 20);
        QCOMPARE(manager.GetUBoundOfFinished(), -1);

        manager.StopAllDownloads();
        QCOMPARE(manager.GetUBoundOfActives(), -1);
        QCOMPARE(manager.GetUBoundOfWaitings(), -1);
        // A second Stop All on empty lists must do nothing. Stopping is not a drained queue, so
        // nothing is spoken.
        manager.StopAllDownloads();
        QVERIFY(host.spoken.isEmpty());
    }

    void retiresEndedJobsAndSpeaksOnce_data() {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<int>("notices");
        // The setting's text, True or False, decides whether draining the queue speaks one notice.
        QTest::newRow("notice on") << u"True"_s << 1;
        QTest::newRow("notice off") << u"False"_s << 0;
    }
    void retiresEndedJobsAndSpeaksOnce() {
        QFETCH(QString, spoken);
        QFETCH(int, notices);
        VmTestDownloadHost host;
        VmMemorySettings settings;
        settings.SetText(u"Tovrin_SpokenFinishedNotification"_s, spoken);
        QTemporaryDir folder;
        VmScriptedHttpServer server;
        server.SetAnswer("/a", VmScriptedHttpServer::Reply(200, "a"));
        server.SetAnswer("/b", VmScriptedHttpServer::Reply(404, "b"));
        VmDownloadManager& manager = host.manager;
        manager.AddNewJob(std::make_shared<VmURL>(server.BaseUrl() + u"/a"_s), QFileInfo(folder.path()));
        manager.AddNewJob(std::make_shared<VmURL>(server.BaseUrl() + u"/b"_s), QFileInfo(folder.path()));
        // A port nobody listens on fails.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const QString refused = u"http://127.0.0.1:"_s + QString::number(closed.serverPort()) + u"/c"_s;
        // Closing the listener frees the port, so a connection to it is refused.
        closed.close();
        manager.AddNewJob(std::make_shared<VmURL>(refused), QFileInfo(folder.path()));
        manager.HouseKeeping();
        // All three jobs start in one pass (bound 2).
        QCOMPARE(manager.GetUBoundOfActives(), 2);
        // States 3 and 5 are the ones StateText calls finished and error.
        QTRY_VERIFY(manager.GetActiveUsingIndex(0)->GetState() == 3 &&
                    manager.GetActiveUsingIndex(1)->GetState() == 5 &&
                    manager.GetActiveUsingIndex(2)->GetState() == 5);
        manager.HouseKeeping();
        QCOMPARE(manager.GetUBoundOfActives(), -1);
        // All three move to the finished list in their active order, so index 2 is the refused
        // job.
        QCOMPARE(manager.GetUBoundOfFinished(), 2);
        QCOMPARE(manager.GetFinishedUsingIndex(2)->GetStateAsString(), u"E-Lost Connection"_s);
        QCOMPARE(host.spoken.size(), notices);
        // Another pass over the drained queue adds no second notice.
        manager.HouseKeeping();
        QCOMPARE(host.spoken.size(), notices);

        // Stop All leaves the finished list alone.
        manager.StopAllDownloads();
        QCOMPARE(manager.GetUBoundOfFinished(), 2);
    }

    void canceledAndRunningJobsStay() {
        VmTestDownloadHost host;
        VmMemorySettings settings;
        VmScriptedHttpServer server;
        server.SetAnswer("/hold", VmScriptedHttpServer::Silent());
        VmDownloadManager& manager = host.manager;
        manager.AddNewJob(std::make_shared<VmURL>(server.BaseUrl() + u"/hold"_s), std::nullopt);
        manager.HouseKeeping();
        QTRY_COMPARE(manager.GetActiveUsingIndex(0)->GetState(), qint32(VmDownloadThread::kConnected));
        // A connected job is still running and must stay in the active list.
        manager.HouseKeeping();
        QCOMPARE(manager.GetUBoundOfActives(), 0);
        manager.GetActiveUsingIndex(0)->Close();
        // A canceled job is not retired either: it stays active and the finished list stays empty.
        manager.HouseKeeping();
        QCOMPARE(manager.GetUBoundOfActives(), 0);
        QCOMPARE(manager.GetUBoundOfFinished(), -1);
    }
};

VORL_TEST_MAIN(TestDownloadQueue)
#include "TestDownloadQueue.moc"
