#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

// An HTTP server on 127.0.0.1 for download, page and form tests. Each path has a scripted answer: status,
// body, a Basic credential it demands (401 until the request carries it), a body cut short of its announced
// length, a body trickled byte by byte, or no answer at all. A request with a body (Content-Length) is
// answered once the body is in. Answers close the connection (HTTP/1.0). Records every request in full.
class VmScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // "user:password" that the path demands; empty for none.
        QByteArray credentials;
        // Send the announced length but only this many body bytes, then close; -1 sends all.
        qsizetype cutAfter = -1;
        bool silent = false;
        bool announceLength = true;
        // Send the body one byte per this many milliseconds; 0 sends it at once.
        int trickleMs = 0;
    };

    VmScriptedHttpServer();

    static Answer Reply(int status, const QByteArray& body) {
        Answer answer;
        answer.status = status;
        answer.body = body;
        return answer;
    }
    // An answer that never comes: the request stays connected.
    static Answer Silent() {
        Answer answer;
        answer.silent = true;
        return answer;
    }

    QString BaseUrl() const;
    void SetAnswer(const QByteArray& path, const Answer& answer) { myAnswers.insert(path, answer); }
    // Whole requests, head and all, in arrival order.
    const QList<QByteArray>& Requests() const { return myRequests; }

private:
    static qsizetype ContentLength(const QByteArray& head);
    void Respond(QTcpSocket* socket, const QByteArray& request);

    QTcpServer myServer;
    QHash<QByteArray, Answer> myAnswers;
    QList<QByteArray> myRequests;
};
