#include "net/VmHttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// libcurl's multi interface on Qt's event loop: one notifier pair per socket that libcurl watches and one
// timer for its time-outs. Finished transfers are handed back to their clients through queued calls, so no
// client code runs inside libcurl.
class VmCurlDriver : public QObject {
public:
    static VmCurlDriver* Instance() {
        static QPointer<VmCurlDriver> theDriver;
        if (!theDriver) {
            theDriver = new VmCurlDriver(QCoreApplication::instance());
        }
        return theDriver;
    }

    void Add(CURL* easy) { curl_multi_add_handle(myMulti, easy); }
    void Remove(CURL* easy) { curl_multi_remove_handle(myMulti, easy); }
    // Counts the driver's calls into libcurl: what a transfer takes is measured per call, so that no call
    // keeps the event loop for long.
    quint64 Turn() const { return myTurn; }

private:
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    explicit VmCurlDriver(QObject* parent)
        : QObject(parent) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        myMulti = curl_multi_init();
        curl_multi_setopt(myMulti, CURLMOPT_SOCKETFUNCTION, &VmCurlDriver::SocketCallback);
        curl_multi_setopt(myMulti, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(myMulti, CURLMOPT_TIMERFUNCTION, &VmCurlDriver::TimerCallback);
        curl_multi_setopt(myMulti, CURLMOPT_TIMERDATA, this);
        myTimer.setSingleShot(true);
        connect(&myTimer, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~VmCurlDriver() override {
        myWatches.clear();
        curl_multi_cleanup(myMulti);
        curl_global_cleanup();
    }

    static int SocketCallback(CURL* easy, curl_socket_t socket, int what, void* self, void*) {
        static_cast<VmCurlDriver*>(self)->Watch(socket, what);
        // The transfer learns its connection's socket, to ask what of its request still waits there.
        VmHttpClient* client = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&client));
        if (client) {
            client->SocketChanged(easy, what == CURL_POLL_REMOVE ? -1 : int(socket));
        }
        return 0;
    }

    static int TimerCallback(CURLM*, long milliseconds, void* self) {
        auto* driver = static_cast<VmCurlDriver*>(self);
        if (milliseconds < 0) {
            driver->myTimer.stop();
        } else {
            // Never act from inside libcurl: even a zero time-out goes through the event loop.
            driver->myTimer.start(int(milliseconds));
        }
        return 0;
    }

    void Watch(curl_socket_t socket, int what) {
        if (what == CURL_POLL_REMOVE) {
            auto it = myWatches.find(socket);
            if (it != myWatches.end()) {
                // The notifier may be the one whose signal is running: disable now, delete later.
                for (QSocketNotifier* notifier : {it->second.read.release(), it->second.write.release()}) {
                    notifier->setEnabled(false);
                    notifier->deleteLater();
                }
                myWatches.erase(it);
            }
            return;
        }
        auto it = myWatches.find(socket);
        if (it == myWatches.end()) {
            SocketWatch watch;
            watch.read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
            watch.write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
            connect(watch.read.get(), &QSocketNotifier::activated, this,
                    [this, socket] { Act(socket, CURL_CSELECT_IN); });
            connect(watch.write.get(), &QSocketNotifier::activated, this,
                    [this, socket] { Act(socket, CURL_CSELECT_OUT); });
            it = myWatches.emplace(socket, std::move(watch)).first;
        }
        it->second.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        it->second.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    }

    void Act(curl_socket_t socket, int flags) {
        ++myTurn;
        int running = 0;
        curl_multi_socket_action(myMulti, socket, flags, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(myMulti, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const int result = int(message->data.result);
            curl_multi_remove_handle(myMulti, easy);
            VmHttpClient* client = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&client));
            if (client) {
                client->CurlEnded(easy);
                QMetaObject::invokeMethod(
                    client, [client, result] { client->TransferDone(result); }, Qt::QueuedConnection);
            }
        }
    }

    CURLM* myMulti = nullptr;
    quint64 myTurn = 0;
    QTimer myTimer;
    std::unordered_map<curl_socket_t, SocketWatch> myWatches;
};

struct VmHttpClient::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // The response file (toFile) and the body file of an upload.
    int fd = -1;
    int uploadFd = -1;
    bool toFile = false;
    // Decided at the first body byte: only a 2xx body goes into the response file.
    bool statusKnown = false;
    bool success = false;
    qint64 fileBytes = 0;
    bool tooLarge = false;
    int writeErrno = 0;
    bool done = false;
    // The final answer's head has arrived whole (its blank line).
    bool headComplete = false;
    // The transfer was ended on purpose once its head had arrived (SetHeadOnly).
    bool endedAtHead = false;
    // The bytes of every head so far, interim ones included; past kMaxHeadBytes the answer is refused.
    qint64 headBytes = 0;
    bool headTooLarge = false;
    // What the body callback took in the driver's current turn; past the allowance the transfer pauses
    // and goes on from the event loop.
    quint64 turn = 0;
    qint64 turnBytes = 0;
    int turnCalls = 0;
    bool paused = false;
    qint64 reportedReceived = -1;
    qint64 reportedTotal = -1;
    qint64 reportedMoved = 0;
    QList<QPair<QByteArray, QByteArray>> responseHeaders;
    // The connection's socket while libcurl watches it, -1 otherwise; what of the request waited in it when
    // last asked.
    int socket = -1;
    qint64 unsent = 0;
    // libcurl has ended the transfer; its outcome is on its way through the event loop.
    bool curlEnded = false;
    // The pace: the request goes out (the connection is made), and when; since when the transfer has been
    // behind the stall limit's pace, and what it had moved then.
    bool requestGoing = false;
    QElapsedTimer clock;
    qint64 goingSince = 0;
    qint64 behindSince = 0;
    qint64 movedThen = 0;
    // The request's body, in bytes.
    qint64 bodyBytes = 0;

    ~Transfer() {
        if (easy) {
            // Removing a running transfer may still call back; the client is already letting go of it.
            curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, nullptr);
            if (!done) {
                CutOff();
                VmCurlDriver::Instance()->Remove(easy);
            }
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
        CloseFiles();
    }

    // What of the request still waits in this machine's socket: handed to the connection, not yet taken by
    // the server.
    qint64 Unsent() {
        int queued = 0;
        if (socket >= 0 && ::ioctl(socket, SIOCOUTQ, &queued) == 0) {
            unsent = queued;
        }
        return unsent;
    }

    // Makes the coming close of a transfer that has not ended reset the connection. A plain close still sends
    // what waits in the socket, and the system's buffers hold megabytes: over a slow line the server would
    // get the whole request minutes after the transfer was given up, and act on it.
    void CutOff() {
        if (socket >= 0) {
            const linger reset{1, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
    }

    // The response file's close can report a late write failure (e.g. on network file systems).
    bool CloseFiles() {
        bool closed = true;
        if (fd >= 0) {
            closed = ::close(fd) == 0;
            if (!closed && writeErrno == 0) {
                writeErrno = errno;
            }
            fd = -1;
        }
        if (uploadFd >= 0) {
            ::close(uploadFd);
            uploadFd = -1;
        }
        return closed;
    }
};

namespace {

VmHttpClient* ClientOf(void* pointer) {
    return static_cast<VmHttpClient*>(pointer);
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Under test every address must be on this machine (VORL_LOOPBACK_ONLY): a request for any other stops the
// program at once, so a test that would reach beyond the machine fails instead of sending a packet.
void CheckLoopbackOnly(const QByteArray& url) {
    static const bool loopbackOnly = qEnvironmentVariableIsSet("VORL_LOOPBACK_ONLY");
    if (!loopbackOnly) {
        return;
    }
    // An address with no readable host never leaves the engine: it fails as malformed.
    const QString host = QUrl::fromEncoded(url).host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
        !QHostAddress(host).isLoopback()) {
        qFatal("VORL_LOOPBACK_ONLY: a request for the host \"%s\", which is not this machine",
               qPrintable(host));
    }
}

bool HasScheme(const QByteArray& url) {
    const qsizetype colon = url.indexOf(':');
    if (colon <= 0 || !std::isalpha(static_cast<unsigned char>(url.at(0)))) {
        return false;
    }
    for (qsizetype i = 1; i < colon; ++i) {
        const char c = url.at(i);
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// What one call into libcurl may hand a transfer's body before the transfer pauses until the next turn of the
// event loop: a fast line's data in a few big blocks, or a few thousand of a server's tiny chunks. Without it
// one call reads for as long as the socket has data, and an answer in one-byte chunks keeps the window still.
// A fast local server has filled the system's buffers with tens of megabytes by the time the window's thread
// comes back to the socket: on a loaded machine, writing 16 MiB of them to a file took that thread over 100
// ms of one turn, where 4 MiB stays far below what a user notices and costs a fast download nothing
// measurable.
constexpr qint64 kBodyBytesPerTurn = 4 * 1024 * 1024;
constexpr int kBodyCallsPerTurn = 4096;

// No server's head comes near this; libcurl's own limits (100 KiB a line, 300 KiB in all) lie beyond it, so
// that an oversized head is refused here as a bad answer before libcurl names it a failure of its own.
constexpr qint64 kMaxHeadBytes = 256 * 1024;

// Writes all of it, across short writes and interruptions.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= size_t(written);
    }
    return true;
}

} // namespace

VmHttpClient::VmHttpClient(QObject* parent)
    : QObject(parent) {}

void VmHttpClient::timerEvent(QTimerEvent* event) {
    if (event->timerId() == myProgressTimer.timerId()) {
        Transfer* transfer = myTransfer.get();
        QPointer<VmHttpClient> alive(this);
        ReportProgress();
        if (alive && myTransfer.get() == transfer) {
            CheckPace();
        }
        return;
    }
    QObject::timerEvent(event);
}

void VmHttpClient::SocketChanged(void* easy, int socket) {
    if (myTransfer && myTransfer->easy == easy) {
        myTransfer->socket = socket;
    }
}

void VmHttpClient::CurlEnded(void* easy) {
    if (myTransfer && myTransfer->easy == easy) {
        myTransfer->curlEnded = true;
        myTransfer->socket = -1;
    }
}

qint64 VmHttpClient::Taken(Transfer& transfer) {
    curl_off_t sent = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    // A server that has answered has taken what it is going to take.
    const qint64 unsent = transfer.curlEnded && transfer.headComplete ? 0 : transfer.Unsent();
    return std::max<qint64>(0, qint64(sent) - unsent);
}

void VmHttpClient::CheckPace() {
    if (!myTransfer || !myTransfer->easy || myTransfer->done || myTransfer->curlEnded ||
        myStallBytesPerSecond <= 0 || myStallSeconds <= 0) {
        return;
    }
    Transfer& transfer = *myTransfer;
    curl_off_t received = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    const qint64 taken = Taken(transfer);
    const qint64 moved = taken + qint64(received);
    const qint64 now = transfer.clock.elapsed();
    // Caught up with the limit's pace since it fell behind, or not yet asking anything of the server: the
    // span starts again.
    if (!transfer.requestGoing ||
        (moved - transfer.movedThen) * 1000 >= qint64(myStallBytesPerSecond) * (now - transfer.behindSince)) {
        transfer.behindSince = now;
        transfer.movedThen = moved;
        return;
    }
    if (now - transfer.behindSince < qint64(myStallSeconds) * 1000) {
        return;
    }
    // The whole body is taken and no answer has begun: what took it may be no server but something between
    // (a tunnel, a proxy that buffers a request, a relay's receive buffer) that carries it on at its own
    // pace, with nothing to tell while it travels. Only once even the limit's pace would have carried the
    // whole body is the server taken to be silent.
    if (transfer.bodyBytes > 0 && transfer.headBytes == 0 && taken >= transfer.bodyBytes &&
        (now - transfer.goingSince) * myStallBytesPerSecond < transfer.bodyBytes * 1000) {
        return;
    }
    transfer.CutOff();
    VmCurlDriver::Instance()->Remove(transfer.easy);
    TransferDone(CURLE_OPERATION_TIMEDOUT);
}

VmHttpClient::~VmHttpClient() {
    Close();
}

void VmHttpClient::SetRequestHeader(const QString& name, const QString& value) {
    for (auto& header : myHeaders) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    myHeaders.append({name, value});
}

void VmHttpClient::SetCredentials(const QString& user, const QString& password) {
    myUser = user;
    myPassword = password;
}

QByteArray VmHttpClient::ResponseHeader(const QByteArray& name) const {
    for (const auto& header : myResponseHeaders) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return header.second;
        }
    }
    return {};
}

bool VmHttpClient::IsRunning() const {
    return myTransfer && !myTransfer->done;
}

qint64 VmHttpClient::BodyBytesTaken() const {
    if (!myTransfer || !myTransfer->easy) {
        return 0;
    }
    return Taken(*myTransfer);
}

void VmHttpClient::Close() {
    myProgressTimer.stop();
    myTransfer.reset();
}

QByteArray VmHttpClient::EncodedURL(const QString& url) {
    QByteArray text = url.trimmed().toUtf8();
    // The fragment is the reader's business, never the server's.
    const qsizetype hash = text.indexOf('#');
    if (hash >= 0) {
        text.truncate(hash);
    }
    // The authority is left alone: a blank there makes the address malformed, not a different host.
    qsizetype pathStart = 0;
    const qsizetype separator = text.indexOf("://");
    if (separator >= 0) {
        pathStart = text.size();
        for (qsizetype i = separator + 3; i < text.size(); ++i) {
            if (text.at(i) == '/' || text.at(i) == '?') {
                pathStart = i;
                break;
            }
        }
    }
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray encoded = text.left(pathStart);
    encoded.reserve(text.size() + 16);
    for (qsizetype i = pathStart; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text.at(i));
        const bool keptEscape =
            c == '%' && i + 2 < text.size() && IsHex(text.at(i + 1)) && IsHex(text.at(i + 2));
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr || (c == '%' && !keptEscape)) {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        } else {
            encoded += char(c);
        }
    }
    return encoded;
}

QByteArray VmHttpClient::EncodeForm(const QList<QPair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& field : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        // Blanks as "+", everything but the unreserved characters as %XX.
        body += QUrl::toPercentEncoding(field.first, " ").replace(' ', '+');
        body += '=';
        body += QUrl::toPercentEncoding(field.second, " ").replace(' ', '+');
    }
    return body;
}

void VmHttpClient::Get(const QString& url, const QString& responseFile) {
    VmHttpRequest request;
    request.url = url;
    request.responseFile = responseFile;
    Request(request);
}

void VmHttpClient::PostForm(const QString& url, const QList<QPair<QString, QString>>& fields) {
    VmHttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")}};
    request.body = EncodeForm(fields);
    Request(request);
}

void VmHttpClient::Put(const QString& url, const QString& localFile) {
    VmHttpRequest request;
    request.method = "PUT";
    request.url = url;
    request.bodyFile = localFile;
    Request(request);
}

void VmHttpClient::Propfind(const QString& url, int depth, const QByteArray& xml) {
    VmHttpRequest request;
    request.method = "PROPFIND";
    request.url = url;
    request.headers = {
        {QStringLiteral("Depth"), depth < 0 ? QStringLiteral("infinity") : QString::number(depth)},
        {QStringLiteral("Content-Type"), QStringLiteral("application/xml; charset=utf-8")}};
    request.body = xml;
    Request(request);
}

void VmHttpClient::Mkcol(const QString& url) {
    VmHttpRequest request;
    request.method = "MKCOL";
    request.url = url;
    Request(request);
}

void VmHttpClient::Move(const QString& url, const QString& destinationUrl, bool overwrite) {
    VmHttpRequest request;
    request.method = "MOVE";
    request.url = url;
    request.headers = {{QStringLiteral("Destination"), QString::fromLatin1(EncodedURL(destinationUrl))},
                       {QStringLiteral("Overwrite"), overwrite ? QStringLiteral("T") : QStringLiteral("F")}};
    Request(request);
}

void VmHttpClient::Delete(const QString& url) {
    VmHttpRequest request;
    request.method = "DELETE";
    request.url = url;
    Request(request);
}

void VmHttpClient::Request(const VmHttpRequest& request) {
    Close();
    myRequest = request;
    myErrorCode = 0;
    myStatus = 0;
    myResponseHeaders.clear();
    myBody.clear();
    // Credentials given after a 401 belong to that request only, never to the next address.
    myRetryUser.reset();
    myRetryPassword.clear();
    StartTransfer();
}

void VmHttpClient::StartTransfer() {
    myTransfer = std::make_unique<Transfer>();
    Transfer& transfer = *myTransfer;
    myBody.clear();
    myStatus = 0;
    myResponseHeaders.clear();

    // A failure before the request goes out is still reported from the event loop, like any other.
    const auto failLater = [this](int code) {
        myTransfer->done = true;
        Transfer* expected = myTransfer.get();
        QMetaObject::invokeMethod(
            this,
            [this, expected, code] {
                if (myTransfer.get() == expected) {
                    Fail(code);
                }
            },
            Qt::QueuedConnection);
    };

    const QByteArray url = EncodedURL(myRequest.url);
    if (!HasScheme(url)) {
        failLater(kErrorBadAddress);
        return;
    }
    const QByteArray scheme = url.left(url.indexOf(':')).toLower();
    if (scheme != "http" && scheme != "https") {
        failLater(kErrorUnsupportedProtocol);
        return;
    }
    CheckLoopbackOnly(url);
    transfer.toFile = !myRequest.responseFile.isEmpty();
    if (transfer.toFile) {
        // 0666 less the umask: the file gets the permissions any new file of the user gets. An empty file
        // is not truncated: on ext4 a truncation makes the close write the whole answer out to the disk at
        // once, on the window's thread, where a temporary file of tens of megabytes held the window.
        transfer.fd = ::open(QFile::encodeName(myRequest.responseFile).constData(),
                             O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        struct stat written {};
        if (transfer.fd < 0 || ::fstat(transfer.fd, &written) != 0 ||
            (written.st_size > 0 && ::ftruncate(transfer.fd, 0) != 0)) {
            failLater(kErrorFile);
            return;
        }
    }
    qint64 uploadSize = -1;
    if (!myRequest.bodyFile.isEmpty()) {
        transfer.uploadFd = ::open(QFile::encodeName(myRequest.bodyFile).constData(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (transfer.uploadFd < 0 || ::fstat(transfer.uploadFd, &status) != 0 || !S_ISREG(status.st_mode)) {
            failLater(kErrorFile);
            return;
        }
        uploadSize = qint64(status.st_size);
    }
    transfer.bodyBytes = uploadSize >= 0 ? uploadSize : myRequest.body ? qint64(myRequest.body->size()) : 0;
    transfer.easy = curl_easy_init();
    if (!transfer.easy) {
        failLater(kErrorOutOfMemory);
        return;
    }
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Fewer reads and fewer writes per megabyte on fast lines.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(1024 * 1024));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(myConnectTimeout));
    // The stall limit is this client's own (CheckPace): libcurl's counts what it handed to the socket, and
    // the system's buffers take megabytes of a body at once, which a slow line then carries for minutes.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, long(myOverallLimit));
    transfer.clock.start();

    const QByteArray& method = myRequest.method;
    if (uploadSize >= 0) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(uploadSize));
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(
            easy, CURLOPT_READFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
                Transfer* t = ClientOf(self)->myTransfer.get();
                if (!t) {
                    return CURL_READFUNC_ABORT;
                }
                for (;;) {
                    const ssize_t got = ::read(t->uploadFd, data, size * count);
                    if (got >= 0) {
                        return size_t(got);
                    }
                    if (errno != EINTR) {
                        return CURL_READFUNC_ABORT;
                    }
                }
            });
        if (method != "PUT") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
        }
    } else if (myRequest.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(myRequest.body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, myRequest.body->constData());
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
        }
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    // The headers: the defaults every request carries, then the client's, then the request's; a later
    // one replaces an earlier one of the same name, an empty value sends none.
    QList<QPair<QString, QString>> headers = {{QStringLiteral("Accept"), QStringLiteral("*/*")},
                                              {QStringLiteral("Accept-Language"), QStringLiteral("en")}};
    const auto merge = [&headers](const QList<QPair<QString, QString>>& more) {
        for (const auto& header : more) {
            auto it = std::find_if(headers.begin(), headers.end(), [&header](const auto& known) {
                return known.first.compare(header.first, Qt::CaseInsensitive) == 0;
            });
            if (it == headers.end()) {
                headers.append(header);
            } else {
                it->second = header.second;
            }
        }
    };
    merge(myHeaders);
    merge(myRequest.headers);
    // libcurl's own choices go unless asked for: its Content-Type of a body, its Expect.
    merge({{QStringLiteral("Expect"), QString()}});
    if (std::none_of(headers.begin(), headers.end(), [](const auto& header) {
            return header.first.compare(QStringLiteral("Content-Type"), Qt::CaseInsensitive) == 0;
        })) {
        headers.append({QStringLiteral("Content-Type"), QString()});
    }
    for (const auto& header : headers) {
        // "Name:" tells libcurl to send no header of that name.
        const QByteArray line = header.second.isEmpty()
                                    ? QByteArray(header.first.toLatin1() + ':')
                                    : (header.first + QStringLiteral(": ") + header.second).toUtf8();
        transfer.headers = curl_slist_append(transfer.headers, line.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    if (myRetryUser || !myUser.isEmpty()) {
        const QByteArray user = (myRetryUser ? *myRetryUser : myUser).toUtf8();
        const QByteArray password = (myRetryUser ? myRetryPassword : myPassword).toUtf8();
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(
        easy, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
            Transfer* t = ClientOf(self)->myTransfer.get();
            if (!t) {
                return 0;
            }
            t->headBytes += qint64(size * count);
            if (t->headBytes > kMaxHeadBytes) {
                t->headTooLarge = true;
                return 0;
            }
            // A CR, LF or NUL inside a line never belongs to a field: each becomes a blank, as HTTP asks of a
            // recipient, so no header name or value carries a line break on to a file name or a log.
            QByteArray line(data, qsizetype(size * count));
            for (char& c : line) {
                if (c == '\r' || c == '\n' || c == '\0') {
                    c = ' ';
                }
            }
            line = line.trimmed();
            if (line.isEmpty()) {
                // The blank line after a head: an interim answer's (1xx) is followed by another head.
                long code = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
                if (code >= 200) {
                    t->headComplete = true;
                    VmHttpClient* client = ClientOf(self);
                    if (client->myHeadOnly) {
                        // The outcome is known: nothing more is read, however much the server has to send.
                        t->endedAtHead = true;
                        return 0;
                    }
                    if (code < 300 && !client->TakesBody(*t)) {
                        t->tooLarge = true;
                        return 0;
                    }
                }
                return size * count;
            }
            // libcurl takes the protocol's name in any case ("http/1.1 200 OK").
            if (line.size() >= 5 && qstrnicmp(line.constData(), "HTTP/", 5) == 0) {
                // A new response (after an interim 1xx): its headers replace the earlier ones.
                t->responseHeaders.clear();
                // libcurl has read the status from this line before handing it on.
                long code = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
                const int status = int(code);
                VmHttpClient* client = ClientOf(self);
                QMetaObject::invokeMethod(
                    client,
                    [client, t, status] {
                        if (client->myTransfer.get() == t) {
                            client->Event_StatusReceived(status);
                        }
                    },
                    Qt::QueuedConnection);
            } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
                t->responseHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            return size * count;
        });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
            VmHttpClient* client = ClientOf(self);
            Transfer* t = client->myTransfer.get();
            if (!t) {
                return 0;
            }
            const size_t length = size * count;
            const quint64 turn = VmCurlDriver::Instance()->Turn();
            if (t->turn != turn) {
                t->turn = turn;
                t->turnBytes = 0;
                t->turnCalls = 0;
            }
            if (t->turnCalls > 0 &&
                (t->turnCalls >= kBodyCallsPerTurn || t->turnBytes + qint64(length) > kBodyBytesPerTurn)) {
                // libcurl keeps this piece, and the rest of what it has read, for the resumption.
                if (!t->paused) {
                    t->paused = true;
                    QMetaObject::invokeMethod(
                        client, [client, t] { client->Resume(t); }, Qt::QueuedConnection);
                }
                return CURL_WRITEFUNC_PAUSE;
            }
            ++t->turnCalls;
            t->turnBytes += qint64(length);
            if (!t->statusKnown) {
                long status = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                t->success = status >= 200 && status < 300;
                t->statusKnown = true;
            }
            if (t->toFile && t->success) {
                if (client->myMaxBodyInFile >= 0 && t->fileBytes + qint64(length) > client->myMaxBodyInFile) {
                    t->tooLarge = true;
                    return 0;
                }
                // Straight from libcurl's buffer to the file: no copy, no buffering of our own.
                if (!WriteAll(t->fd, data, length)) {
                    t->writeErrno = errno;
                    return 0;
                }
                t->fileBytes += qint64(length);
                return length;
            }
            if (client->myBody.size() + qint64(length) > client->myMaxBodyInMemory) {
                if (!t->success) {
                    // An error page is kept as far as it fits, from its start; the status is what counts.
                    client->myBody.append(data, qsizetype(std::max<qint64>(0, client->myMaxBodyInMemory -
                                                                                  client->myBody.size())));
                    return length;
                }
                t->tooLarge = true;
                return 0;
            }
            client->myBody.append(data, qsizetype(length));
            return length;
        });
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(
        easy, CURLOPT_PREREQFUNCTION, +[](void* self, char*, char*, int, int) {
            VmHttpClient* client = ClientOf(self);
            Transfer* expected = client->myTransfer.get();
            if (expected && !expected->requestGoing) {
                expected->requestGoing = true;
                expected->goingSince = expected->clock.elapsed();
            }
            QMetaObject::invokeMethod(
                client,
                [client, expected] {
                    if (client->myTransfer.get() == expected) {
                        client->Event_Connected();
                    }
                },
                Qt::QueuedConnection);
            return int(CURL_PREREQFUNC_OK);
        });
    VmCurlDriver::Instance()->Add(easy);
    // Progress goes to the window a few times a second, never once per received chunk.
    myProgressTimer.start(250, this);
}

bool VmHttpClient::TakesBody(Transfer& transfer) {
    // A request for the head alone (HEAD) gets the length of a body that does not come.
    curl_off_t told = -1;
    if (myRequest.method == "HEAD" ||
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &told) != CURLE_OK ||
        told <= 0) {
        return true;
    }
    const qint64 cap = transfer.toFile ? myMaxBodyInFile : myMaxBodyInMemory;
    if (cap >= 0 && told > cap) {
        return false;
    }
    // An answer kept in memory takes its room once: grown a block at a time it is copied over and over, on
    // fresh memory each time, in the turns that read it.
    if (!transfer.toFile) {
        myBody.reserve(qsizetype(told));
    }
    return true;
}

void VmHttpClient::Resume(Transfer* expected) {
    if (myTransfer.get() != expected || expected->done || !expected->paused) {
        return;
    }
    expected->paused = false;
    expected->turn = VmCurlDriver::Instance()->Turn();
    expected->turnBytes = 0;
    expected->turnCalls = 0;
    // What libcurl kept comes at once, in one block, through the body callback.
    const CURLcode result = curl_easy_pause(expected->easy, CURLPAUSE_CONT);
    if (result != CURLE_OK && myTransfer.get() == expected && !expected->done) {
        // A refusal of the kept data (a body past its cap, a failed write) ends the transfer here: libcurl
        // does not carry it over to the transfer's own outcome.
        VmCurlDriver::Instance()->Remove(expected->easy);
        TransferDone(int(result));
    }
}

void VmHttpClient::ReportProgress() {
    if (!myTransfer || !myTransfer->easy) {
        return;
    }
    Transfer& transfer = *myTransfer;
    curl_off_t received = 0;
    curl_off_t total = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    total = std::max<curl_off_t>(total, 0);
    const qint64 taken = Taken(transfer);
    if (taken + received != transfer.reportedMoved) {
        transfer.reportedMoved = taken + received;
        QPointer<VmHttpClient> alive(this);
        Q_EMIT Moved(taken, received, total);
        if (!alive || myTransfer.get() != &transfer) {
            return;
        }
    }
    if ((received == transfer.reportedReceived && total == transfer.reportedTotal) ||
        (received == 0 && total == 0)) {
        return;
    }
    transfer.reportedReceived = received;
    transfer.reportedTotal = total;
    Event_ReceiveProgress(received, total);
}

void VmHttpClient::TransferDone(int curlResult) {
    if (!myTransfer || myTransfer->done) {
        return;
    }
    Transfer& transfer = *myTransfer;
    transfer.done = true;
    myProgressTimer.stop();
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    myStatus = int(status);
    myResponseHeaders = transfer.responseHeaders;
    const bool closed = transfer.CloseFiles();

    QPointer<VmHttpClient> alive(this);
    ReportProgress();
    if (!alive || myTransfer.get() != &transfer) {
        return;
    }
    if (transfer.endedAtHead) {
        curlResult = CURLE_OK;
    }
    if (curlResult != CURLE_OK) {
        int code = ErrorCodeFor(curlResult);
        if (transfer.headTooLarge || (!transfer.headComplete && curlResult == CURLE_OUT_OF_MEMORY)) {
            // libcurl refuses a header line beyond its limit as "out of memory": that is the server's answer
            // being oversized, not this machine short of memory.
            code = kErrorBadAnswer;
        } else if (transfer.tooLarge) {
            code = kErrorBodyTooLarge;
        } else if (curlResult == CURLE_WRITE_ERROR || transfer.writeErrno != 0) {
            code =
                transfer.writeErrno == ENOSPC || transfer.writeErrno == EDQUOT ? kErrorDiskFull : kErrorWrite;
        }
        Fail(code);
        return;
    }
    if (!closed) {
        Fail(transfer.writeErrno == ENOSPC || transfer.writeErrno == EDQUOT ? kErrorDiskFull : kErrorWrite);
        return;
    }
    if (myStatus == 401) {
        QString user;
        QString password;
        const bool again = Event_AuthenticationRequired(user, password);
        // The dialog ran its own loop: the client may have been closed or destroyed meanwhile.
        if (!alive || myTransfer.get() != &transfer) {
            return;
        }
        if (again) {
            myRetryUser = user;
            myRetryPassword = password;
            StartTransfer();
            return;
        }
    }
    if (myStatus < 200 || myStatus >= 300) {
        // No status line at all is a broken answer, never a code that reads as success.
        Fail(myStatus >= 300 ? myStatus : kErrorBadAnswer);
        return;
    }
    if (transfer.toFile) {
        Event_DownloadComplete();
    } else {
        const QByteArray body = myBody;
        Event_PageReceived(body);
    }
    if (alive && myTransfer.get() == &transfer) {
        Q_EMIT Finished(0);
    }
}

void VmHttpClient::Fail(int code) {
    myErrorCode = code;
    Transfer* transfer = myTransfer.get();
    if (transfer) {
        transfer->done = true;
        transfer->CloseFiles();
    }
    myProgressTimer.stop();
    QPointer<VmHttpClient> alive(this);
    Event_Error(code);
    if (alive && myTransfer.get() == transfer) {
        Q_EMIT Finished(code);
    }
}

int VmHttpClient::ErrorCodeFor(int curlResult) {
    switch (curlResult) {
    case CURLE_OPERATION_TIMEDOUT:
        return kErrorTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kErrorDNS;
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return kErrorLostConnection;
    case CURLE_WRITE_ERROR:
        return kErrorWrite;
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return kErrorFile;
    case CURLE_OUT_OF_MEMORY:
        return kErrorOutOfMemory;
    case CURLE_URL_MALFORMAT:
        return kErrorBadAddress;
    case CURLE_UNSUPPORTED_PROTOCOL: // the scheme was checked before: an HTTP/0.9 answer
    case CURLE_WEIRD_SERVER_REPLY:
        return kErrorBadAnswer;
    case CURLE_FAILED_INIT:
        return kErrorDriver;
    default:
        // Other failures of libcurl keep their own number, above the HTTP statuses.
        return 1000 + curlResult;
    }
}
