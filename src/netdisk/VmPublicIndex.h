#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The index of public collections on the maker's server: its place, its limits, its entries and the
// signature by which the start-up check and the public collections window tell whether it has changed.
// Both read the index through these functions, so they always agree on what "the same index" is.
namespace VmPublicIndex {

// Past this the answer is no list of collections: it is refused whole.
constexpr qint64 kMaximumIndexBytes = 4 * 1024 * 1024;
// Seconds a fetch may take in all.
constexpr int kTimeoutSeconds = 10;

struct Entry {
    QString title;
    // The collection document's address as the index holds it (a carriage return before the line feed
    // included); FetchAddress gives the address to ask for.
    QString url;
};

// "/Vorl/archive.txt" on the maker's server ("http://host", no trailing slash needed).
QString IndexURL(const QString& makerServer);
// Entries of three lines each (title, a line never shown, the document's address), split at every line
// feed with nothing trimmed; a last entry of fewer than three lines is left out. The text is UTF-8, a byte
// that is none read as U+FFFD.
QList<Entry> Parse(const QByteArray& index);
// The usable entries of an answer, in its order: those whose third line is an http or https address
// (FetchAddress) with every byte of it UTF-8. One entry the program cannot use (another kind of address, a
// title in another encoding) does not take the others with it. Nothing when no entry is usable (a captive
// portal's page, an error page served as 200): that answer is no index at all.
std::optional<QList<Entry>> Read(const QByteArray& index);
// The Base64 text of the MD5 digest of the index as received: 24 characters, no line break.
QString Signature(const QByteArray& index);
// The address to fetch for an entry: its one trailing carriage return (from CR LF line ends) removed.
QString FetchAddress(const QString& url);

} // namespace VmPublicIndex
