#include "netdisk/VmPublicIndex.h"

#include <QCryptographicHash>

namespace VmPublicIndex {

QString IndexURL(const QString& makerServer) {
    QString server = makerServer;
    while (server.endsWith(u'/')) {
        server.chop(1);
    }
    return server + QStringLiteral("/Vorl/archive.txt");
}

QList<Entry> Parse(const QByteArray& index) {
    const QStringList lines = QString::fromUtf8(index).split(u'\n');
    QList<Entry> entries;
    entries.reserve(lines.size() / 3);
    for (qsizetype first = 0; first + 2 < lines.size(); first += 3) {
        entries.append({lines.at(first), lines.at(first + 2)});
    }
    return entries;
}

QString Signature(const QByteArray& index) {
    return QString::fromLatin1(QCryptographicHash::hash(index, QCryptographicHash::Md5).toBase64());
}

QString FetchAddress(const QString& url) {
    return url.endsWith(u'\r') ? url.chopped(1) : url;
}

} // namespace VmPublicIndex
