#include "netdisk/VmPublicIndex.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QUrl>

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

std::optional<QList<Entry>> Read(const QByteArray& index) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(index);
    if (utf8.hasError() || text.isEmpty()) {
        return std::nullopt;
    }
    const QList<Entry> entries = Parse(index);
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    for (const Entry& entry : entries) {
        const QUrl address(FetchAddress(entry.url), QUrl::StrictMode);
        const QString scheme = address.scheme();
        if (!address.isValid() || address.host().isEmpty() ||
            (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
            return std::nullopt;
        }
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
