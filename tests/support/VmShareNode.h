#pragma once

#include "model/VmUrlManager.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

// One headless sharing node (vorl_share_node) run behind `prefix` (e.g. "ip netns exec NAME"): its process,
// and the lines it printed that no wait has taken yet.
class VmShareNode {
public:
    VmShareNode(const QStringList& prefix, const QStringList& arguments,
                const QString& program = qEnvironmentVariable("VORL_SHARE_NODE")) {
        QStringList command = prefix;
        command.append(program);
        command.append(arguments);
        myProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // These nodes are alone in their namespaces: their group may reach the network.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("VORL_GROUP_OFF"));
        myProcess.setProcessEnvironment(environment);
        myProcess.start(command.first(), command.mid(1));
    }
    ~VmShareNode() {
        if (myProcess.state() != QProcess::NotRunning) {
            Send(QStringLiteral("quit"));
            if (!myProcess.waitForFinished(3000))
                myProcess.kill();
            myProcess.waitForFinished(3000);
        }
    }
    void Send(const QString& line) {
        myProcess.write(line.toUtf8() + '\n');
        myProcess.waitForBytesWritten(1000);
    }
    // Whether the node said it is ready within a minute. How long a node takes to start is not what a test
    // looks at: a dozen programs starting at once on two busy cores take some five seconds each, and a
    // sanitized node makes a large collection slowly.
    bool WaitUntilReady() { return !WaitFor(QStringLiteral("ready"), 60'000).isEmpty(); }
    // Waits for the first line not yet taken that starts with `start`, and takes it; empty after the
    // time-out.
    QString WaitFor(const QString& start, int milliseconds = 5000) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            ReadLines();
            for (qsizetype i = 0; i < myUnread.size(); ++i) {
                if (myUnread.at(i).startsWith(start))
                    return myUnread.takeAt(i);
            }
            const qint64 left = milliseconds - clock.elapsed();
            if (left <= 0 || myProcess.state() == QProcess::NotRunning)
                return {};
            myProcess.waitForReadyRead(int(left));
        }
    }
    // Every line not yet taken, after reading for a while.
    QStringList Drain(int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds && myProcess.state() != QProcess::NotRunning)
            myProcess.waitForReadyRead(int(milliseconds - clock.elapsed()));
        ReadLines();
        return myUnread;
    }
    // The local collection a node started with --urls `count` shares: the default collection and `count`
    // generated links.
    static std::unique_ptr<VmUrlManager> Collection(int count) {
        auto collection = std::make_unique<VmUrlManager>(true);
        for (int i = 0; i < count; ++i)
            collection->AppendUrl(QStringLiteral("http://www.example.org/collection/page%1.html").arg(i));
        return collection;
    }
    // The digest a node gives of a collection: the SHA-256 of its two sharing texts, in hexadecimal.
    static QString Digest(const VmUrlManager& collection) {
        QByteArray urls;
        QByteArray categories;
        collection.SaveToData(urls, categories);
        return QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(urls + '\0' + categories), QCryptographicHash::Sha256)
                .toHex());
    }
    // The CPU time the node has used, in milliseconds.
    double Cpu() {
        Send(QStringLiteral("cpu"));
        return WaitFor(QStringLiteral("cpu ")).section(u' ', 1).toDouble();
    }
    void Forget() {
        ReadLines();
        myUnread.clear();
    }

private:
    void ReadLines() {
        while (myProcess.canReadLine())
            myUnread.append(QString::fromUtf8(myProcess.readLine()).trimmed());
    }

    QProcess myProcess;
    QStringList myUnread;
};
