#include "netdisk/VmPublicIndex.h"

#include <QCryptographicHash>
#include <QUrl>

#include <array>

namespace VmPublicIndex {

QString IndexURL(const QString& makerServer) {
    QString server = makerServer;
    while (server.endsWith(u'/')) {
        server.chop(1);
    }
    return server + QStringLiteral("/Vorl/archive.txt");
}

namespace {

// The entries of the decoded text; only the titles and addresses are copied out of it, so that an index of
// megabytes is read in a moment on the window's thread.
QList<Entry> ParseText(QStringView text) {
    QList<Entry> entries;
    std::array<QStringView, 3> lines;
    size_t filled = 0;
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        lines[filled++] = text.sliced(start, (end < 0 ? text.size() : end) - start);
        if (filled == lines.size()) {
            entries.append({lines[0].toString(), lines[2].toString()});
            filled = 0;
        }
        if (end < 0) {
            return entries;
        }
        start = end + 1;
    }
}

} // namespace

QList<Entry> Parse(const QByteArray& index) {
    return ParseText(QString::fromUtf8(index));
}

std::optional<QList<Entry>> Read(const QByteArray& index) {
    QList<Entry> entries = Parse(index);
    entries.removeIf([](const Entry& entry) {
        const QString fetched = FetchAddress(entry.url);
        // A byte of the address that was no UTF-8 is lost: what is left names another document.
        if (fetched.contains(QChar::ReplacementCharacter)) {
            return true;
        }
        const QUrl address(fetched, QUrl::StrictMode);
        const QString scheme = address.scheme();
        return !address.isValid() || address.host().isEmpty() ||
               (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"));
    });
    if (entries.isEmpty()) {
        return std::nullopt;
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
