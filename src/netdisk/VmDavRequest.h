#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// One WebDAV answer: the HTTP status (0 when none arrived), the body kept in memory, and the reason when the
// request itself failed (connection, time-out, file).
struct VmDavReply {
    int status = 0;
    QByteArray body;
    QString error;
};

// One WebDAV request on the program's HTTP engine, with Basic authentication sent up front (the password
// never goes into the URL), a time-out of VmWebDAVTools::kTimeoutSeconds without progress, the request body
// from memory or from a file, and the answer into memory (up to a bound) or into a file.
struct VmDavRequest {
    QString method;
    QString url;
    QString user;
    QString password;
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    QString uploadFile;
    QString downloadFile;
    qint64 maxReplyBytes = 1024 * 1024;

    static VmDavRequest Make(const QString& method, const QString& url, const QString& user,
                             const QString& password) {
        VmDavRequest request;
        request.method = method;
        request.url = url;
        request.user = user;
        request.password = password;
        return request;
    }

    // Starts the request; `done` runs on the event loop once it ended, never from inside Send.
    static void Send(const VmDavRequest& request, std::function<void(const VmDavReply&)> done);
};
