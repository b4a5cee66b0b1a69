/*
 * Performs HTTP GET requests for client objects through one shared libcurl multi handle driven by
 * Qt's event loop. Get resets the client and calls StartTransfer, which builds a Transfer holding
 * the easy handle, header list and target, a file or a memory buffer, and hands it to the driver.
 * libcurl callbacks write the body and post progress and connect events back to the client. When
 * the driver reports a transfer done, TransferDone runs on the loop, may retry with credentials
 * after a 401, and ends in Event_DownloadComplete, Event_PageReceived or, through Fail,
 * Event_Error. Close drops the transfer at any time.
 */
#include "downloads/VmHttpClient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <unordered_map>

// libcurl's multi interface on Qt's event loop: one notifier pair per socket that libcurl watches and one
// timer for its time-outs. Finished transfers are handed back to their clients through queued calls, so no
// client code runs inside libcurl.
class VmCurlDriver : public QObject {
public:
    // Created on first use as a child of the application object; the QPointer notices if that
    // object deletes it, and a later call builds a new one.
    static VmCurlDriver* Instance() {
        static QPointer<VmCurlDriver> theDriver;
        if (!theDriver) {
            theDriver = new VmCurlDriver(QCoreApplication::instance());
        }
        return theDriver;
    }

    // Adding a handle makes libcurl report its socket and timer needs through the callbacks set up
    // in the constructor.
    void Add(CURL* easy) { curl_multi_add_handle(myMulti, easy); }
    void Remove(CURL* easy) { curl_multi_remove_handle(myMulti, easy); }

private:
    // Both directions get a notifier; Watch enables the ones libcurl asks for.
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    explicit VmCurlDriver(QObject* parent)
        : QObject(parent) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        myMulti = curl_multi_init();
        // The callbacks get this driver as their user pointer, which is how the static functions
        // reach it.
        curl_multi_setopt(myMulti, CURLMOPT_SOCKETFUNCTION, &VmCurlDriver::SocketCallback);
        curl_multi_setopt(myMulti, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(myMulti, CURLMOPT_TIMERFUNCTION, &VmCurlDriver::TimerCallback);
        curl_multi_setopt(myMulti, CURLMOPT_TIMERDATA, this);
        myTimer.setSingleShot(true);
        // A time-out runs an action with CURL_SOCKET_TIMEOUT, which lets libcurl check its
        // transfers' time-outs.
        connect(&myTimer, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~VmCurlDriver() override {
        // The notifiers go before the multi handle they serve.
        myWatches.clear();
        curl_multi_cleanup(myMulti);
        curl_global_cleanup();
    }

    static int SocketCallback(CURL*, curl_socket_t socket, int what, void* self, void*) {
        static_cast<VmCurlDriver*>(self)->Watch(socket, what);
        return 0;
    }

    static int TimerCallback(CURLM*, long milliseconds, void* self) {
        auto* driver = static_cast<VmCurlDriver*>(self);
        // A negative value means libcurl wants no timer at all.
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
        // A socket seen for the first time gets its notifier pair; later calls only switch which
        // of the two is enabled, and CURL_POLL_NONE disables both without dropping the pair.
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
        int running = 0;
        // libcurl reads or writes the given socket, or for CURL_SOCKET_TIMEOUT checks its
        // time-outs; the count of running transfers is not used.
        curl_multi_socket_action(myMulti, socket, flags, &running);
        int left = 0;
        // Every queued message is read; only DONE messages end a transfer.
        while (CURLMsg* message = curl_multi_info_read(myMulti, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const int result = int(message->data.result);
            // The handle leaves the multi here, before the client is told.
            curl_multi_remove_handle(myMulti, easy);
            VmHttpClient* client = nullptr;
            // CURLINFO_PRIVATE returns the client pointer StartTransfer stored on the handle.
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&client));
            if (client) {
                // The client is the call's context object, so Qt drops the queued call if the
                // client is destroyed before it runs.
                QMetaObject::invokeMethod(
                    client, [client, result] { client->TransferDone(result); }, Qt::QueuedConnection);
            }
        }
    }

    CURLM* myMulti = nullptr;
    QTimer myTimer;
    std::unordered_map<curl_socket_t, SocketWatch> myWatches;
};

// Everything one request owns; replacing or resetting myTransfer ends the request.
struct VmHttpClient::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    QFile file;
    QByteArray body;
    bool toFile = false;
    bool tooLarge = false;
    bool done = false;
    // received and total start at -1 so the first real report always differs from them.
    qint64 received = -1;
    qint64 total = -1;
    // True while one queued progress call is pending.
    bool progressPosted = false;

    ~Transfer() {
        if (easy) {
            // Removing a running transfer may still call back; the client is already letting go of it.
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, nullptr);
            curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, nullptr);
            // A finished transfer was already removed by the driver.
            if (!done) {
                VmCurlDriver::Instance()->Remove(easy);
            }
            curl_easy_cleanup(easy);
        }
        // The header list outlives the easy handle that points at it and is freed only after the
        // handle is cleaned up.
        curl_slist_free_all(headers);
    }
};

namespace {

// The user pointer of every callback below is the client itself.
VmHttpClient* ClientOf(void* pointer) {
    return static_cast<VmHttpClient*>(pointer);
}

} // namespace

VmHttpClient::VmHttpClient(QObject* parent)
    : QObject(parent) {}

VmHttpClient::~VmHttpClient() {
    Close();
}

void VmHttpClient::SetRequestHeader(const QString& name, const QString& value) {
    // Names match case-insensitively, so setting "user-agent" replaces an earlier "User-Agent" in
    // its place.
    for (auto& header : myHeaders) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    myHeaders.append({name, value});
}

bool VmHttpClient::IsRunning() const {
    return myTransfer && !myTransfer->done;
}

void VmHttpClient::Close() {
    myTransfer.reset();
}

void VmHttpClient::Get(const QString& url, const QString& filePath) {
    // Any earlier transfer is dropped before the new one starts, and its credentials and results
    // are cleared.
    Close();
    myURL = url;
    myFilePath = filePath;
    myUser.clear();
    myPassword.clear();
    myErrorCode = 0;
    myStatus = 0;
    StartTransfer(false);
}

void VmHttpClient::StartTransfer(bool withCredentials) {
    // The assignment destroys the previous transfer, which also happens on the retry after a 401.
    myTransfer = std::make_unique<Transfer>();
    Transfer& transfer = *myTransfer;
    // An empty path keeps the body in memory, capped at myMaxBodyInMemory.
    transfer.toFile = !myFilePath.isEmpty();
    if (transfer.toFile) {
        transfer.file.setFileName(myFilePath);
        // A failure here calls Event_Error before Get returns, not later from the event loop.
        if (!transfer.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Fail(kErrorFile);
            return;
        }
    }
    transfer.easy = curl_easy_init();
    if (!transfer.easy) {
        Fail(kErrorOutOfMemory);
        return;
    }
    CURL* easy = transfer.easy;
    const QByteArray url = myURL.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // The driver finds the client again through this pointer when the transfer ends.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    // Only http and https are allowed, redirects are not followed, and requests use HTTP/1.0.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(myTimeoutSeconds));
    // A transfer slower than 1 byte per second for myTimeoutSeconds is aborted as a time-out;
    // connecting has the same limit.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(myTimeoutSeconds));
    // Only the headers we were given: libcurl's own Accept goes.
    transfer.headers = curl_slist_append(transfer.headers, "Accept:");
    for (const auto& header : myHeaders) {
        const QByteArray line = (header.first + QStringLiteral(": ") + header.second).toUtf8();
        transfer.headers = curl_slist_append(transfer.headers, line.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    if (withCredentials) {
        const QByteArray user = myUser.toUtf8();
        const QByteArray password = myPassword.toUtf8();
        // Credentials are sent only on the retry, with Basic authentication.
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(
        easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* self) -> size_t {
            // A write arriving after the transfer was dropped is refused, which makes libcurl
            // abort it.
            if (!ClientOf(self)->myTransfer) {
                return 0;
            }
            Transfer& t = *ClientOf(self)->myTransfer;
            const qint64 length = qint64(size * count);
            if (t.toFile) {
                // A short write to the file returns 0, so libcurl stops with a write error that
                // ErrorCodeFor turns into kErrorFile.
                return t.file.write(data, length) == length ? size_t(length) : 0;
            }
            // Example: with 100 bytes held and a cap of 120, a 30-byte chunk is refused and marked
            // tooLarge, which TransferDone reports as kErrorBodyTooLarge instead of a write error.
            if (t.body.size() + length > ClientOf(self)->myMaxBodyInMemory) {
                t.tooLarge = true;
                return 0;
            }
            t.body.append(data, length);
            return size_t(length);
        });
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(
        easy, CURLOPT_XFERINFOFUNCTION,
        +[](void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
            VmHttpClient* client = ClientOf(self);
            if (!client->myTransfer) {
                return 0;
            }
            Transfer& t = *client->myTransfer;
            // Repeats of the last counts and the zero reports before any data are ignored.
            if ((now == t.received && total == t.total) || (now == 0 && total == 0)) {
                return 0;
            }
            t.received = now;
            t.total = total;
            // At most one progress call is queued; a burst of callbacks collapses into one event
            // that reads the latest counts when it runs.
            if (!t.progressPosted) {
                t.progressPosted = true;
                QMetaObject::invokeMethod(
                    client,
                    [client] {
                        // The call does nothing if the transfer was replaced or TransferDone
                        // already delivered the last counts.
                        if (client->myTransfer && client->myTransfer->progressPosted) {
                            client->myTransfer->progressPosted = false;
                            client->Event_ReceiveProgress(client->myTransfer->received,
                                                          client->myTransfer->total);
                        }
                    },
                    Qt::QueuedConnection);
            }
            return 0;
        });
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(
        easy, CURLOPT_PREREQFUNCTION, +[](void* self, char*, char*, int, int) {
            VmHttpClient* client = ClientOf(self);
            // The transfer is remembered so that a Connected event queued for a transfer since
            // replaced by a retry or a new Get is dropped.
            Transfer* expected = client->myTransfer.get();
            QMetaObject::invokeMethod(
                client,
                [client, expected] {
                    if (client->myTransfer.get() == expected) {
                        client->Event_Connected();
                    }
                },
                Qt::QueuedConnection);
            // The callback never refuses the request.
            return int(CURL_PREREQFUNC_OK);
        });
    VmCurlDriver::Instance()->Add(easy);
}

void VmHttpClient::TransferDone(int curlResult) {
    // A second call, or one after Close, does nothing.
    if (!myTransfer || myTransfer->done) {
        return;
    }
    Transfer& transfer = *myTransfer;
    transfer.done = true;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    myStatus = int(status);
    // Pending progress is delivered first, so the final counts reach the client before the ending
    // event.
    if (transfer.progressPosted) {
        transfer.progressPosted = false;
        Event_ReceiveProgress(transfer.received, transfer.total);
    }
    if (curlResult != CURLE_OK) {
        // A refused write of an over-large memory body becomes kErrorBodyTooLarge rather than the
        // write error libcurl reports.
        Fail(transfer.tooLarge ? kErrorBodyTooLarge : ErrorCodeFor(curlResult));
        return;
    }
    // To libcurl a 401 is a completed transfer, so it is handled here: on true the request starts
    // again with the returned credentials, on false the 401 body is delivered like any other
    // answer.
    if (myStatus == 401) {
        QString user;
        QString password;
        QPointer<VmHttpClient> alive(this);
        const bool again = Event_AuthenticationRequired(user, password);
        // The dialog ran its own loop: the client may have been closed or destroyed meanwhile.
        if (!alive || myTransfer.get() != &transfer) {
            return;
        }
        if (again) {
            myUser = user;
            myPassword = password;
            StartTransfer(true);
            return;
        }
    }
    if (transfer.toFile) {
        transfer.file.close();
        Event_DownloadComplete();
    } else {
        // The local copy stays valid even if the handler closes the client and frees the transfer.
        const QByteArray body = transfer.body;
        Event_PageReceived(body);
    }
}

void VmHttpClient::Fail(int code) {
    myErrorCode = code;
    if (myTransfer) {
        // Marking done makes a later TransferDone ignore the transfer; closing the file flushes
        // what was written.
        myTransfer->done = true;
        myTransfer->file.close();
    }
    Event_Error(code);
}

// Maps a libcurl result to the client's error codes, for example a failed name lookup to kErrorDNS
// and a refused or dropped connection to kErrorLostConnection.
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
        return kErrorFile;
    case CURLE_OUT_OF_MEMORY:
        return kErrorOutOfMemory;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kErrorIllegalPort;
    case CURLE_FAILED_INIT:
        return kErrorDriver;
    default:
        // Other failures of libcurl keep their own number, above the socket codes.
        return 1000 + curlResult;
    }
}
