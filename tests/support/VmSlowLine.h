#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A slow upstream line between the program and a server on this machine: a relay on 127.0.0.1 that carries
// what its clients send at a fixed rate and the server's answers at full speed. As a line of this machine's
// own (Line), it takes a client's bytes only as fast as the line carries them, and its far end holds little
// (a small receive buffer, as a line's far end does): what a client hands its system waits in the client's
// own socket, as it does in front of a real slow line. As a tunnel (Tunnel: an SSH tunnel, a proxy that
// buffers a request), it takes whatever a client sends at once and carries it on at the line's pace, so the
// client's system has nothing left to send long before the server has it. A client's end reaches the server
// after its last byte; a client's reset reaches it as a reset once the line has carried what the relay took
// before it (the rest of the request is lost, as on a line that is cut). The line can stop (nothing moves
// either way, no connection is taken) and go on again. It runs on a thread of its own, so the line moves
// while the test's thread waits.
class VmSlowLine {
public:
    enum class Kind { Line, Tunnel };

    // What a line's far end may hold of a client's request beyond what has reached the server: its receive
    // buffer (which the system makes twice what the relay asks for) and the piece the relay carries.
    static constexpr qint64 kFarEndBytes = 128 * 1024;

    // One connection over the line: its request and the server's answer. Times are milliseconds since Start.
    struct Exchange {
        // "PUT /alice/Vorl/name HTTP/1.0"; empty until the relay has taken it.
        QByteArray requestLine;
        // The head and the announced body; 0 until the head has come whole.
        qint64 requestBytes = 0;
        // What the relay has taken from the client, and what of it has reached the server.
        qint64 taken = 0;
        qint64 forwarded = 0;
        // The answer's status, 0 until it came, and when it came.
        int status = 0;
        qint64 answered = -1;
        qint64 began = 0;
        // When the connection ended on both sides, -1 while it is open.
        qint64 ended = -1;
        // The server's side was reset: the client reset its connection, or left before its answer.
        bool reset = false;
        quint16 clientPort = 0;
    };

    VmSlowLine();
    ~VmSlowLine();
    VmSlowLine(const VmSlowLine&) = delete;
    VmSlowLine& operator=(const VmSlowLine&) = delete;

    // Listens on 127.0.0.1 at a free port and carries `bytesPerSecond` of each client's bytes to the server
    // at `serverPort` on 127.0.0.1 (all connections share the line).
    bool Start(quint16 serverPort, qint64 bytesPerSecond, Kind kind = Kind::Line);
    quint16 Port() const { return myPort; }
    qint64 Elapsed() const;
    void SetStopped(bool stopped) { myStopped = stopped; }
    // A tunnel that stops midway: it carries at most `bytes` of each client's bytes to the server, and takes
    // whatever the client sends all the same. Set before the client connects.
    void SetCarryLimit(qint64 bytes) { myCarryLimit = bytes; }

    QList<Exchange> Exchanges() const;
    // The last exchange whose request line begins with `start`; an empty one when there is none.
    Exchange Last(const QByteArray& start) const;
    // Connections still open on either side.
    int OpenCount() const;
    // How much of the request of the open exchange whose request line begins with `start` its client has
    // handed over to its system: what the relay took, what waits at the relay's socket and what waits in the
    // client's own socket (read from the system's table of connections); -1 when there is no such exchange.
    qint64 HandedOver(const QByteArray& start) const;
    // What of that request still waits in the client's own socket; -1 when there is no such exchange.
    qint64 WaitingAtClient(const QByteArray& start) const;

private:
    struct Connection;
    void Run();
    void Accept();
    // Moves what can move on one connection; false once it has ended.
    bool Pump(Connection& connection, qint64& allowance);
    // Takes what the client sent, as far as the line's kind lets it; false once the connection has ended.
    bool TakeFromClient(Connection& connection, qint64& allowance);
    // The open exchange whose request line begins with `start`, with the queues of its client's socket and
    // of the relay's side of it; false when there is none.
    bool Queues(const QByteArray& start, qint64& taken, qint64& unsent, qint64& unread) const;
    void End(Connection& connection, bool resetServer, bool resetClient);
    template <typename Change> void Record(int index, Change change);

    int myListener = -1;
    quint16 myPort = 0;
    quint16 myServerPort = 0;
    qint64 myRate = 0;
    Kind myKind = Kind::Line;
    std::atomic<bool> myStopped{false};
    std::atomic<qint64> myCarryLimit{std::numeric_limits<qint64>::max()};
    std::atomic<bool> myQuit{false};
    qint64 myStart = 0;
    std::thread myThread;
    std::vector<std::unique_ptr<Connection>> myConnections;
    mutable std::mutex myMutex;
    QList<Exchange> myExchanges;
};
