#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// An HTTP server on 127.0.0.1 for the tests that use the network. Each path has a scripted answer: status,
// extra headers, body, a Basic credential it demands (401 until the request carries it), a body cut short
// of its announced length, a body dripped a few bytes at a time, no answer at all, or an answer held until
// the test releases it. An answer is looked up by method and path ("PUT /a"), then by method alone
// ("PUT *"), then by path ("/a"); a request without one gets the default answer (404 "missing" until set).
// An answer may also come from a real server behind it (Forward), so a held request reaches that server only
// when the test releases it.
// Answers close the connection (HTTP/1.0), unless scripted to stay open; a path may answer byte ranges.
// Records every request: in full, and taken apart.
class VmScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // Header lines sent after the status line, e.g. "ETag: \"x\"".
        QList<QByteArray> headers;
        // "user:password" that the path demands; empty for none.
        QByteArray credentials;
        // Send the announced length but only this many body bytes, then close; -1 sends all.
        qsizetype cutAfter = -1;
        // The connection stays open once the answer is sent, as a server's that has more to send.
        bool staysOpen = false;
        bool silent = false;
        bool announceLength = true;
        // Above 0: the body (or the raw bytes) go out this many bytes at a time, one piece per dripInterval
        // milliseconds.
        qsizetype dripBytes = 0;
        int dripInterval = 100;
        // Answers a "Range: bytes=first-last" request with that part of the body (206), as media players ask.
        bool ranges = false;
        // Sent as it is in place of a response (a broken server, or one of unusual shape); empty for a proper
        // response.
        QByteArray raw;
        // The request waits, connected, until ReleaseHeld answers it.
        bool held = false;
        // Above 0: the request goes as it came to the server at this port on 127.0.0.1, and its answer back
        // (the scripted server stands in front of a real one as a proxy that can hold a request).
        quint16 forwardPort = 0;
    };

    // One request taken apart.
    struct Request {
        QByteArray method;
        QByteArray target;
        QByteArray version;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The value of the first header of that name (case-blind); null when absent.
        QByteArray Header(const QByteArray& name) const;
        // The header names in the order sent.
        QList<QByteArray> HeaderNames() const;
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
    // An answer that comes when the test says so.
    static Answer Held() {
        Answer answer;
        answer.held = true;
        return answer;
    }
    // The answer of the server at `port` on 127.0.0.1, to the request as it came.
    static Answer Forward(quint16 port) {
        Answer answer;
        answer.forwardPort = port;
        return answer;
    }
    // A 200 answer whose body comes `bytes` at a time every `interval` milliseconds.
    static Answer Drip(const QByteArray& body, qsizetype bytes, int interval) {
        Answer answer = Reply(200, body);
        answer.dripBytes = bytes;
        answer.dripInterval = interval;
        return answer;
    }

    // A 200 answer that sends `body` chunked, one byte a chunk.
    static Answer OneByteChunks(const QByteArray& body) {
        Answer answer;
        answer.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        answer.raw.reserve(answer.raw.size() + body.size() * 6 + 5);
        for (const char byte : body) {
            answer.raw += "1\r\n";
            answer.raw += byte;
            answer.raw += "\r\n";
        }
        answer.raw += "0\r\n\r\n";
        return answer;
    }

    QString BaseUrl() const;
    // `key` is a path, "METHOD path" or "METHOD *".
    void SetAnswer(const QByteArray& key, const Answer& answer) { myAnswers.insert(key, answer); }
    // Requests held so far that are still connected.
    int HeldCount() const;
    // Answers every held request with `answer`; forwarded, also those whose client has gone, as a server
    // that has a whole request acts on it all the same.
    void ReleaseHeld(const Answer& answer);
    void SetDefaultAnswer(const Answer& answer) { myDefault = answer; }
    // Whole requests, head and body, in arrival order.
    const QList<QByteArray>& Requests() const { return myRequests; }
    const QList<Request>& ParsedRequests() const { return myParsedRequests; }
    // The first line of each request ("GET /path HTTP/1.0"), in arrival order.
    QStringList RequestLines() const;
    // The first lines of the forwarded requests whose exchange with the server behind has ended, in the
    // order they ended.
    const QStringList& ForwardedLines() const { return myForwarded; }

private:
    void Respond(QTcpSocket* socket, const Request& request);
    // Hands the request to the server behind and its answer back to the socket.
    void Relay(QTcpSocket* socket, const Request& request, quint16 port);
    void Send(QTcpSocket* socket, const Request& request, Answer answer);
    // Writes the head at once and the rest at once or dripped, then closes.
    void Write(QTcpSocket* socket, const QByteArray& head, const QByteArray& rest, const Answer& answer);

    QTcpServer myServer;
    QHash<QByteArray, Answer> myAnswers;
    Answer myDefault = Reply(404, "missing");
    QList<QByteArray> myRequests;
    QList<Request> myParsedRequests;
    QList<QPair<QPointer<QTcpSocket>, Request>> myHeld;
    QStringList myForwarded;
};

// A scripted server on a thread of its own: it goes on sending while the test's thread is busy, as a server
// on another machine does, so that what one turn of the test's event loop takes is not bounded by a sender
// that waits for it. The script sets the answers, on the server's thread, before the first request.
class VmThreadedHttpServer {
public:
    explicit VmThreadedHttpServer(const std::function<void(VmScriptedHttpServer&)>& script);
    ~VmThreadedHttpServer();
    VmThreadedHttpServer(const VmThreadedHttpServer&) = delete;
    VmThreadedHttpServer& operator=(const VmThreadedHttpServer&) = delete;

    QString BaseUrl() const { return myBaseUrl; }
    // The server's RequestLines, asked on its thread.
    QStringList RequestLines() const;

private:
    class Thread;
    std::unique_ptr<Thread> myThread;
    QString myBaseUrl;
};
