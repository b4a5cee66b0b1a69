// The HTTP engine's handling of a server's answer: status lines (interim and final), headers, bodies and
// their sizes, the answer to a 401 and the body's way into memory or a file. A server on 127.0.0.1 inside the
// target answers each request with the input's bytes and closes. The first byte of the input sets the
// request: bit 0 puts the body into a file, bit 1 caps the body at 64 bytes, bit 2 posts a form, bit 3
// answers a 401 with credentials once; the rest is the answer.
#include "VmFuzzTarget.h"

#include "net/VmHttpClient.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr qint64 kSmallCap = 64;

// Answers every request with the same bytes, once the request's head and body are in.
class Server final : public QObject {
public:
    Server() {
        myServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&myServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = myServer.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->peek(socket->bytesAvailable());
                    const qsizetype end = request.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const qsizetype length =
                        request.contains("Content-Length: ")
                            ? request.mid(request.indexOf("Content-Length: ") + 16).toLongLong()
                            : 0;
                    if (request.size() < end + 4 + length)
                        return;
                    socket->readAll();
                    socket->write(myAnswer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/page").arg(myServer.serverPort()); }
    void SetAnswer(const QByteArray& answer) { myAnswer = answer; }
    // Ends every connection of the last request.
    void Drop() {
        for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
            socket->abort();
            delete socket;
        }
    }

private:
    QTcpServer myServer;
    QByteArray myAnswer;
};

class Client final : public VmHttpClient {
public:
    bool answerLogin = false;
    int finishedCount = 0;
    int lastStatus = 0;
    int logins = 0;

protected:
    void Event_StatusReceived(int status) override { lastStatus = status; }
    bool Event_AuthenticationRequired(QString& user, QString& password) override {
        if (!answerLogin || logins > 0)
            return false;
        ++logins;
        user = QStringLiteral("user");
        password = QStringLiteral("secret");
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmFuzzApplication();
    static Server* server = new Server;
    static QTemporaryDir folder;
    if (size == 0)
        return 0;
    const int options = data[0];
    server->SetAnswer(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1));

    const QString file = folder.filePath(QStringLiteral("body"));
    QFile::remove(file);
    VmHttpRequest request;
    request.url = server->Url();
    if (options & 1)
        request.responseFile = file;
    if (options & 4) {
        request.method = "POST";
        request.body = QByteArrayLiteral("a=1&b=2");
    }
    Client client;
    client.answerLogin = options & 8;
    if (options & 2) {
        client.SetMaxBodyInMemory(kSmallCap);
        client.SetMaxBodyInFile(kSmallCap);
    }
    QEventLoop loop;
    QObject::connect(&client, &VmHttpClient::Finished, &loop, [&client, &loop] {
        ++client.finishedCount;
        loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    guard.start(5000);
    client.Request(request);
    loop.exec();
    VmFuzzRequire(!timedOut, "every request ends once the server has closed");
    // A late report would come now.
    QCoreApplication::processEvents();
    server->Drop();

    const int code = client.ErrorCode();
    const int status = client.HTTPStatusCode();
    VmFuzzRequire(client.finishedCount == 1, "a request ends once");
    VmFuzzRequire(code != 0 || (status >= 200 && status < 300), "nothing but a 2xx answer is a success");
    if (code == 0)
        VmFuzzRequire(client.lastStatus == status, "the status heard first is the status of the answer");
    const qint64 cap = (options & 2) ? kSmallCap : 16 * 1024 * 1024;
    VmFuzzRequire(client.ResponseBody().size() <= cap, "a body kept, or an error page, stays within its cap");
    if (options & 1) {
        const qint64 written = QFileInfo(file).size();
        VmFuzzRequire((status >= 200 && status < 300) || written == 0, "no error page in the response file");
        VmFuzzRequire(written <= cap, "a body written stays within its cap");
        VmFuzzRequire(code != 0 || client.ResponseBody().isEmpty(),
                      "a body written is not kept in memory as well");
    }
    for (const auto& [name, value] : client.ResponseHeaders()) {
        VmFuzzRequire(!name.isEmpty() && !name.contains('\n') && !name.contains('\r') &&
                          !value.contains('\n') && !value.contains('\r'),
                      "a header is one name and one value, no line break in either");
    }
    return 0;
}
