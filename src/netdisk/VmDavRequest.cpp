#include "netdisk/VmDavRequest.h"

#include "net/VmHttpClient.h"
#include "netdisk/VmWebDAVTools.h"

#include <QCoreApplication>

namespace {

// Why a request that got no usable answer failed, as a tool would print it.
QString Reason(int code) {
    switch (code) {
    case VmHttpClient::kErrorTimeout:
        return QStringLiteral("Operation timed out");
    case VmHttpClient::kErrorFile:
    case VmHttpClient::kErrorWrite:
        return QStringLiteral("Input/output error");
    case VmHttpClient::kErrorDiskFull:
        return QStringLiteral("No space left on device");
    case VmHttpClient::kErrorDNS:
        return QStringLiteral("Unknown host");
    case VmHttpClient::kErrorBodyTooLarge:
        return QStringLiteral("Answer too large");
    case VmHttpClient::kErrorBadAddress:
    case VmHttpClient::kErrorUnsupportedProtocol:
        return QStringLiteral("Not a WebDAV address");
    default:
        return QStringLiteral("Connection failed (%1)").arg(code);
    }
}

// Failures in which no server answered in time: none took the connection, or nothing came back.
bool IsNoAnswer(int code) {
    return code == VmHttpClient::kErrorTimeout || code == VmHttpClient::kErrorDNS ||
           code == VmHttpClient::kErrorLostConnection;
}

} // namespace

VmHttpClient* VmDavRequest::Send(const VmDavRequest& request, int slowSeconds, int connectSeconds,
                                 std::function<void(const VmDavReply&)> done) {
    auto* client = new VmHttpClient(QCoreApplication::instance());
    client->SetCredentials(request.user, request.password);
    client->SetConnectTimeout(connectSeconds);
    // A line slower than the limit ends the transfer, as does silence for as long; a slow but moving one goes
    // on, however much of the request the system's buffers hold.
    client->SetStallLimit(VmWebDAVTools::kSlowBytesPerSecond, slowSeconds);
    client->SetMaxBodyInMemory(request.maxReplyBytes);
    client->SetMaxBodyInFile(request.maxFileBytes);
    if (request.progress) {
        QObject::connect(client, &VmHttpClient::Moved, client, request.progress);
    }
    QObject::connect(client, &VmHttpClient::Finished, client, [client, done = std::move(done)](int code) {
        VmDavReply reply;
        reply.status = client->HTTPStatusCode();
        reply.body = client->ResponseBody();
        const bool httpAnswer = code == 0 || (code >= 300 && code <= 999);
        if (!httpAnswer) {
            reply.error = Reason(code);
            reply.noAnswer = IsNoAnswer(code);
            reply.tooLarge = code == VmHttpClient::kErrorBodyTooLarge;
        }
        client->deleteLater();
        done(reply);
    });
    VmHttpRequest http;
    http.method = request.method.toLatin1();
    http.url = request.url;
    http.headers = request.headers;
    if (!request.body.isEmpty()) {
        http.body = request.body;
    }
    http.bodyFile = request.uploadFile;
    http.responseFile = request.downloadFile;
    client->Request(http);
    return client;
}

void VmDavRequest::Abort(VmHttpClient* request) {
    if (request) {
        request->Close();
        request->deleteLater();
    }
}
