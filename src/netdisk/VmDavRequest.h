#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class VmHttpClient;

// One WebDAV answer: the HTTP status (0 when none arrived), the body kept in memory, and the reason when the
// request itself failed (connection, time-out, file); `noAnswer` when nothing usable came back in time or no
// server took the connection, `tooLarge` when the body went past its bound.
struct VmDavReply {
    int status = 0;
    QByteArray body;
    QString error;
    bool noAnswer = false;
    bool tooLarge = false;
};

// One WebDAV request on the program's HTTP engine, with Basic authentication sent up front (the password
// never goes into the URL), the request body from memory or from a file, and the answer into memory (up to a
// bound) or into a file (up to a bound). A transfer slower than VmWebDAVTools' slow-transfer limit over the
// slow span its sender gives ends as a failure, and so does a server that sends nothing for as long (once it
// has the whole body, for as long as that limit's pace would take to carry it, should that be longer).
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
    // The most a body written to downloadFile may hold; -1 for no bound.
    qint64 maxFileBytes = -1;
    // Body bytes the server has taken and body bytes received so far, and the received body's announced size
    // (0 when unknown).
    std::function<void(qint64 taken, qint64 received, qint64 receiveTotal)> progress;

    static VmDavRequest Make(const QString& method, const QString& url, const QString& user,
                             const QString& password) {
        VmDavRequest request;
        request.method = method;
        request.url = url;
        request.user = user;
        request.password = password;
        return request;
    }

    // Starts the request with the slow span `slowSeconds` and `connectSeconds` for the connection; `done`
    // runs on the event loop once it ended, never from inside Send. Answers the running request, which stays
    // alive until it ends: Abort ends it without calling `done`, cutting off what of it the server has not
    // taken.
    static VmHttpClient* Send(const VmDavRequest& request, int slowSeconds, int connectSeconds,
                              std::function<void(const VmDavReply&)> done);
    static void Abort(VmHttpClient* request);
};
