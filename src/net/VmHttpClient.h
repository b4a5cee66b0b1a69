#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

// One HTTP request as the client sends it.
struct VmHttpRequest {
    // "GET", "POST", "PUT", "PROPFIND", "MKCOL", "MOVE", "DELETE" or any other token.
    QByteArray method = "GET";
    // An http or https address. Characters a request line cannot carry (blanks, controls, non-ASCII,
    // quotes and the like) are percent-encoded on the way out; %XX escapes already present stay.
    QString url;
    // Headers of this request only, sent after the client's own (SetRequestHeader); a name given here
    // replaces the client's header of that name.
    QList<QPair<QString, QString>> headers;
    // The body, sent with its Content-Length; none sends no body.
    std::optional<QByteArray> body;
    // Or: the file whose contents are the body (a PUT's upload).
    QString bodyFile;
    // The file that receives a 2xx answer's body (created with the umask's permissions, or emptied);
    // empty keeps the body in memory.
    QString responseFile;
};

// The program's one HTTP engine: asynchronous HTTP/1.0 on libcurl's multi interface, driven by the
// application's event loop (no thread, no nested loop).
//
// What goes out: the request line, "Host", "Accept: */*" and "Accept-Language: en" unless set otherwise,
// the headers set with SetRequestHeader (e.g. the User-Agent) and those of the request, and for a body
// its Content-Length (and Content-Type where a helper below names one). Nothing else: no redirect is
// followed, no content is decoded, only http and https are spoken.
//
// How it ends: exactly one of
//   - Event_DownloadComplete (body in the response file) or Event_PageReceived (body in memory) for a
//     final status in 2xx;
//   - Event_Error(code) for everything else: a status outside 2xx gives code = the status (404, 302...),
//     whose body is in ResponseBody() and never in the response file; a failure gives one of the kError
//     codes below.
// then the signal Finished(code) (0 for success), for callers that use the client without subclassing.
// HTTPStatusCode() and ResponseHeaders() describe the answer in both cases.
//
// Events arrive on the GUI thread and never from inside libcurl, so a handler may close or restart the
// client or show a modal dialog. Progress is reported from a timer (a few times a second), not per chunk.
//
// Authentication: a 401 calls Event_AuthenticationRequired; true with credentials repeats the request
// with Basic authentication. SetCredentials sends Basic authentication with the first request (WebDAV).
//
// Limits: a transfer moving fewer than 64 bytes a second for 60 seconds ends with kErrorTimeout
// (SetStallLimit), as does an overall limit when one is set (SetOverallLimit). What a transfer moves is what
// the server has taken of the request's body (handed to the connection and no longer waiting in this
// machine's socket, whose buffers take megabytes at once) and what has arrived of the answer's body, the
// figures Moved reports. Once the whole body is taken and no answer has begun, the stall limit ends the
// transfer only when its pace would also have carried the whole body since the request went out: a tunnel or
// a proxy between takes a body at once and carries it on slowly, telling nothing while it does. A body above
// its cap ends with kErrorBodyTooLarge, at the head already when the answer tells a length above it (then
// none of the body is read and no room is taken for it); an error page is kept up to the cap of a body in
// memory, whatever its length. A head of more than 256 KiB, or a header line of more than 100 KiB,
// ends with kErrorBadAnswer. However fast the server sends, and in however small chunks, one turn of the
// event loop takes at most a few megabytes or a few thousand pieces of a body; the rest waits for the next
// turn.
//
// Helpers: Get, PostForm, Put, Propfind, Mkcol, Move, Delete all go through Request.
class VmHttpClient : public QObject {
    Q_OBJECT
public:
    // Error codes the client reports. Codes 300 to 999 are HTTP statuses; codes from 1000 are libcurl's
    // own failures (1000 + its number).
    enum : int {
        kErrorFile = 1, // the file for the body cannot be made, or the body file cannot be read
        kErrorTimeout = -1,
        kErrorDriver = 100,
        kErrorLostConnection = 102,
        kErrorDNS = 103,
        kErrorInternal = 106,
        kErrorIllegalPort = 107,
        kErrorOutOfMemory = 108,
        kErrorBodyTooLarge = 109,
        kErrorBadAddress = 110,          // the address is no well-formed http or https URL
        kErrorUnsupportedProtocol = 111, // a well-formed address of another scheme
        kErrorDiskFull = 112,            // writing the body failed: no space left (or quota)
        kErrorWrite = 113,               // writing the body failed otherwise
        kErrorBadAnswer = 114,           // the server's answer is no HTTP response
    };

    explicit VmHttpClient(QObject* parent = nullptr);
    ~VmHttpClient() override;
    VmHttpClient(const VmHttpClient&) = delete;
    VmHttpClient& operator=(const VmHttpClient&) = delete;

    // A header for every following request; a name already set is replaced, an empty value removes it
    // (also the default Accept and Accept-Language).
    void SetRequestHeader(const QString& name, const QString& value);
    // Basic authentication sent with the first request; empty user sends none.
    void SetCredentials(const QString& user, const QString& password);
    // Seconds to wait for the connection.
    void SetConnectTimeout(int seconds) { myConnectTimeout = seconds; }
    int ConnectTimeout() const { return myConnectTimeout; }
    // Fewer than bytesPerSecond for seconds in a row ends the transfer with kErrorTimeout (also while
    // nothing at all moves), counted from the moment the request goes out; while the whole body is taken and
    // no answer has begun, not before bytesPerSecond would have carried the body. 64 B/s over 60 s unless
    // set; 0 switches it off.
    void SetStallLimit(int bytesPerSecond, int seconds) {
        myStallBytesPerSecond = bytesPerSecond;
        myStallSeconds = seconds;
    }
    int StallBytesPerSecond() const { return myStallBytesPerSecond; }
    int StallSeconds() const { return myStallSeconds; }
    // Seconds the whole request may take; 0 for no limit (the default).
    void SetOverallLimit(int seconds) { myOverallLimit = seconds; }
    // Upper bound of a body kept in memory (16 MiB unless set) and of one written to a file (none).
    void SetMaxBodyInMemory(qint64 bytes) { myMaxBodyInMemory = bytes; }
    void SetMaxBodyInFile(qint64 bytes) { myMaxBodyInFile = bytes; }
    // Only the answer's head is read: the request ends once the final status line and its headers have
    // arrived, and the body, however long, is left unread (a 2xx answer then succeeds with an empty body).
    void SetHeadOnly(bool headOnly) { myHeadOnly = headOnly; }

    // Starts a request, ending any running one, and returns at once. Every outcome arrives later from the
    // event loop, also an address refused at once (kErrorBadAddress, kErrorUnsupportedProtocol), a
    // response file that cannot be made or a body file that cannot be read (kErrorFile).
    void Request(const VmHttpRequest& request);

    void Get(const QString& url, const QString& responseFile = QString());
    // An application/x-www-form-urlencoded POST of the fields in this order.
    void PostForm(const QString& url, const QList<QPair<QString, QString>>& fields);
    static QByteArray EncodeForm(const QList<QPair<QString, QString>>& fields);
    void Put(const QString& url, const QString& localFile);
    // depth: 0, 1, or -1 for "infinity"; the XML body goes with Content-Type "application/xml".
    void Propfind(const QString& url, int depth, const QByteArray& xml);
    void Mkcol(const QString& url);
    void Move(const QString& url, const QString& destinationUrl, bool overwrite);
    void Delete(const QString& url);

    // Ends the request, if any; no further event arrives for it. A request whose exchange has not ended is
    // cut off: its connection is reset, and what of it still waits in this machine's socket never leaves, so
    // a server that lacks part of it never gets it whole.
    void Close();
    bool IsRunning() const;
    // Body bytes of the running request the server has taken so far: handed to the connection and no longer
    // waiting in this machine's socket. Once it has taken them all, the server may act on the request
    // however the connection ends.
    qint64 BodyBytesTaken() const;
    int ErrorCode() const { return myErrorCode; }
    // The status of the last response; 0 before one arrived.
    int HTTPStatusCode() const { return myStatus; }
    // The final response's headers in arrival order, names as sent.
    const QList<QPair<QByteArray, QByteArray>>& ResponseHeaders() const { return myResponseHeaders; }
    // The value of the first header of that name (case-blind); null when absent.
    QByteArray ResponseHeader(const QByteArray& name) const;
    // A body kept in memory: the page, or the answer to a status outside 2xx.
    const QByteArray& ResponseBody() const { return myBody; }

    // The address as it goes on the wire: path and query percent-encoded where needed, no fragment.
    static QByteArray EncodedURL(const QString& url);

Q_SIGNALS:
    void Finished(int errorCode);
    // Body bytes the server has taken and body bytes received so far, and the received body's announced size
    // (0 when none was), a few times a second while they grow (from the same timer as
    // Event_ReceiveProgress).
    void Moved(qint64 taken, qint64 received, qint64 receiveTotal);

protected:
    virtual void Event_Connected() {}
    // A status line arrived: an interim one (1xx), or the final one before its headers and body. The final
    // one alone already tells whether the server took the request.
    virtual void Event_StatusReceived(int status) { Q_UNUSED(status); }
    // Body bytes so far and the announced total (0 when the server announced none).
    virtual void Event_ReceiveProgress(qint64 received, qint64 total) {
        Q_UNUSED(received);
        Q_UNUSED(total);
    }
    virtual void Event_DownloadComplete() {}
    virtual void Event_PageReceived(const QByteArray& body) { Q_UNUSED(body); }
    virtual void Event_Error(int code) { Q_UNUSED(code); }
    // A 401 answer: true, with the user name and password filled in, repeats the request with Basic
    // authentication; false ends the request with error 401.
    virtual bool Event_AuthenticationRequired(QString& user, QString& password) {
        Q_UNUSED(user);
        Q_UNUSED(password);
        return false;
    }

    void timerEvent(QTimerEvent* event) override;

    // For a subclass whose own work after the transfer failed (e.g. placing the file).
    void SetErrorCode(int code) { myErrorCode = code; }

private:
    friend class VmCurlDriver;
    struct Transfer;
    void StartTransfer();
    // Lets a transfer paused for its share of one turn go on.
    void Resume(Transfer* expected);
    void TransferDone(int curlResult);
    // At the end of a 2xx answer's head: false when the length it tells is beyond the body's cap, which
    // refuses the answer before any of its body; otherwise an answer kept in memory has its room taken.
    bool TakesBody(Transfer& transfer);
    void ReportProgress();
    // Ends the transfer with kErrorTimeout once it has moved too little for the stall limit's span.
    void CheckPace();
    // From the driver: the transfer's connection has this socket now (-1: none watched); libcurl has ended
    // the transfer.
    void SocketChanged(void* easy, int socket);
    void CurlEnded(void* easy);
    static qint64 Taken(Transfer& transfer);
    void Fail(int code);
    void Finish(int code);
    static int ErrorCodeFor(int curlResult);

    std::unique_ptr<Transfer> myTransfer;
    QList<QPair<QString, QString>> myHeaders;
    VmHttpRequest myRequest;
    QString myUser;
    QString myPassword;
    std::optional<QString> myRetryUser;
    QString myRetryPassword;
    // A bare timer on this object: no second object and no connection for each of thousands of queued jobs.
    QBasicTimer myProgressTimer;
    int myConnectTimeout = 60;
    int myStallBytesPerSecond = 64;
    int myStallSeconds = 60;
    int myOverallLimit = 0;
    qint64 myMaxBodyInMemory = 16 * 1024 * 1024;
    qint64 myMaxBodyInFile = -1;
    bool myHeadOnly = false;
    int myErrorCode = 0;
    int myStatus = 0;
    QList<QPair<QByteArray, QByteArray>> myResponseHeaders;
    QByteArray myBody;
};
