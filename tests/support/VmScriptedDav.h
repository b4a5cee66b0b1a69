#pragma once

#include "support/VmScriptedHttpServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// A scripted server (VmScriptedHttpServer) set up as the WebDAV disk of one account, "alice", for the disk
// kind whose collection folder is "Vorl/": it takes the mount, lists the names given, takes folders, uploads,
// moves and deletions. What the test scripts on top of it makes the server hostile: an upload that never
// lands, a download that trickles, a silent mount.
namespace VmScriptedDav {

inline QString Account() {
    return QStringLiteral("alice");
}
// The disk's address for the settings: the server's, whether it runs on this thread or on one of its own,
// "{account}" standing for the disk name.
template <typename Server> QString AddressPattern(const Server& server) {
    return server.BaseUrl() + QStringLiteral("/{account}/");
}
// "/alice/Vorl/" and a name in it, as the requests name them (percent-encoded).
inline QByteArray FolderPath() {
    return QByteArrayLiteral("/alice/Vorl/");
}
inline QByteArray DocumentPath(const QString& name) {
    return FolderPath() + QUrl::toPercentEncoding(name);
}

// A PROPFIND answer naming the resources; with a size, each gives it as its length.
inline QByteArray Multistatus(const QList<QByteArray>& hrefs, qint64 size = -1) {
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">";
    for (const QByteArray& href : hrefs) {
        body += "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>";
        if (size >= 0) {
            body += "<D:getcontentlength>" + QByteArray::number(size) + "</D:getcontentlength>";
        }
        body += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    }
    return body + "</D:multistatus>";
}

// The answer of a well-behaved disk to the size check of an upload of `size` bytes under `name`.
inline VmScriptedHttpServer::Answer Stored(const QString& name, qint64 size) {
    return VmScriptedHttpServer::Reply(207, Multistatus({DocumentPath(name)}, size));
}

inline void Serve(VmScriptedHttpServer& server, const QStringList& names) {
    server.SetAnswer("PROPFIND /alice/", VmScriptedHttpServer::Reply(207, Multistatus({"/alice/"})));
    QList<QByteArray> listing{FolderPath()};
    for (const QString& name : names) {
        listing.append(DocumentPath(name));
    }
    server.SetAnswer("PROPFIND " + FolderPath(), VmScriptedHttpServer::Reply(207, Multistatus(listing)));
    server.SetAnswer("MKCOL *", VmScriptedHttpServer::Reply(405, "exists"));
    server.SetAnswer("PUT *", VmScriptedHttpServer::Reply(201, "created"));
    server.SetAnswer("MOVE *", VmScriptedHttpServer::Reply(201, "moved"));
    server.SetAnswer("DELETE *", VmScriptedHttpServer::Reply(204, QByteArray()));
}

} // namespace VmScriptedDav
