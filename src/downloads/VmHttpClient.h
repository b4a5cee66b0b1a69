#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

// An asynchronous HTTP/1.0 GET on libcurl's multi interface, driven by the application's event loop. It
// sends the request headers it is given and nothing it is not, follows no redirect, decodes no content and
// answers only http and https. The body goes into a file, or into memory up to a bound when no file is
// given. Subclasses receive the client's events through the virtual Event_ functions, always on the GUI
// thread and never from inside libcurl, so a handler may close the client or show a modal dialog.
class VmHttpClient : public QObject {
    Q_OBJECT
public:
    // Error codes the client reports: the file for the body cannot be made, the time limit ran out,
    // the connection was lost or refused, the name did not resolve, the request could not be made.
    enum : int {
        kErrorFile = 1,
        kErrorTimeout = -1,
        kErrorDriver = 100,
        kErrorLostConnection = 102,
        kErrorDNS = 103,
        kErrorInternal = 106,
        kErrorIllegalPort = 107,
        kErrorOutOfMemory = 108,
        kErrorBodyTooLarge = 109,
    };

    explicit VmHttpClient(QObject* parent = nullptr);
    ~VmHttpClient() override;
    VmHttpClient(const VmHttpClient&) = delete;
    VmHttpClient& operator=(const VmHttpClient&) = delete;

    void SetRequestHeader(const QString& name, const QString& value);
    // Seconds without progress (and for the connection) before the request fails with kErrorTimeout.
    void SetTimeout(int seconds) { myTimeoutSeconds = seconds; }
    // Upper bound of a body kept in memory.
    void SetMaxBodyInMemory(qint64 bytes) { myMaxBodyInMemory = bytes; }

    // Starts the request. With a file path the file is created (or emptied) at once and receives the body;
    // a file that cannot be made reports kErrorFile before this returns. Without one the body is collected
    // in memory and handed to Event_PageReceived.
    void Get(const QString& url, const QString& filePath = QString());
    // Ends the request, if any; no further event arrives for it.
    void Close();
    bool IsRunning() const;
    int ErrorCode() const { return myErrorCode; }
    // The status of the last response; 0 before one arrived.
    int HTTPStatusCode() const { return myStatus; }

protected:
    virtual void Event_Connected() {}
    // Body bytes so far and the announced total (0 when the server announced none).
    virtual void Event_ReceiveProgress(qint64 received, qint64 total) {
        Q_UNUSED(received);
        Q_UNUSED(total);
    }
    virtual void Event_DownloadComplete() {}
    virtual void Event_PageReceived(const QByteArray& body) { Q_UNUSED(body); }
    virtual void Event_Error(int code) { Q_UNUSED(code); }
    // A 401 answer: true, with the user name and password filled in, repeats the request with Basic
    // authentication; false lets the 401 answer complete the request.
    virtual bool Event_AuthenticationRequired(QString& user, QString& password) {
        Q_UNUSED(user);
        Q_UNUSED(password);
        return false;
    }

private:
    friend class VmCurlDriver;
    struct Transfer;
    void StartTransfer(bool withCredentials);
    void TransferDone(int curlResult);
    void Fail(int code);
    static int ErrorCodeFor(int curlResult);

    std::unique_ptr<Transfer> myTransfer;
    QList<QPair<QString, QString>> myHeaders;
    QString myURL;
    QString myFilePath;
    QString myUser;
    QString myPassword;
    int myTimeoutSeconds = 60;
    qint64 myMaxBodyInMemory = 16 * 1024 * 1024;
    int myErrorCode = 0;
    int myStatus = 0;
};
