#include "netdisk/VmWebDAVTools.h"

#include "net/VmHttpClient.h"
#include "netdisk/DiskPasswordWindow.h"
#include "netdisk/VmDavRequest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace {

QString WithoutFinalSlash(const QString& path) {
    QString plain = path;
    while (plain.size() > 1 && plain.endsWith(u'/')) {
        plain.chop(1);
    }
    return plain;
}

VmDiskResult Failure(const QString& output, int exitCode = 1) {
    VmDiskResult result;
    result.exitCode = exitCode;
    result.output = output;
    return result;
}

VmDiskResult Success(const QString& output = QString()) {
    VmDiskResult result;
    result.output = output;
    return result;
}

// What the tools print for an answer that is not the expected one.
QString DescribeFailure(const VmDavReply& reply) {
    if (!reply.error.isEmpty()) {
        return reply.error + u'\n';
    }
    switch (reply.status) {
    case 401:
    case 403:
        return QStringLiteral("Permission denied (HTTP %1)\n").arg(reply.status);
    case 404:
    case 409:
        return QStringLiteral("No such file or directory (HTTP %1)\n").arg(reply.status);
    case 405:
        return QStringLiteral("File exists (HTTP %1)\n").arg(reply.status);
    default:
        return QStringLiteral("Input/output error (HTTP %1)\n").arg(reply.status);
    }
}

// A failure of the tool, told with the reason of the answer.
VmDiskResult FailureFor(const QString& tool, const VmDavReply& reply) {
    VmDiskResult result = Failure(tool + QStringLiteral(": ") + DescribeFailure(reply));
    if (reply.noAnswer) {
        result.cause = VmDiskCause::NoAnswer;
    } else if (reply.tooLarge) {
        result.cause = VmDiskCause::TooLarge;
    } else if (reply.status == 401 || reply.status == 403) {
        result.cause = VmDiskCause::Refused;
    }
    return result;
}

// A 2xx status that came with its whole answer: one cut off or given up after its status line is no
// success.
bool IsSuccess(const VmDavReply& reply) {
    return reply.error.isEmpty() && reply.status >= 200 && reply.status < 300;
}

// Characters of an answer's beginning that may stand before its root element: a WebDAV answer holds an XML
// declaration there, perhaps a comment.
constexpr qsizetype kMaxPrologBytes = 64 * 1024;

// How the reader decodes an answer before it has read a declaration, and how every check below reads it:
// UTF-16 or UTF-32 told by a byte order mark or the first "<", anything else as UTF-8.
QStringConverter::Encoding DetectedEncoding(QByteArrayView body) {
    return QStringConverter::encodingForData(body, u'<').value_or(QStringConverter::Utf8);
}

// The encodings, as the reader's converter names them, in which an answer's markup is the ASCII bytes the
// checks read: one character for each byte, the same character for each byte below 0x80, and none of them
// changing how the bytes after it read. ISO-8859-1 and windows-1252 are what older servers and proxies
// declare, the others their kin for other languages. UTF-7, EBCDIC and the encodings of several bytes a
// character are not among them: in UTF-7 "+ADw-" is "<", in EBCDIC "<" is 0x4C, in Shift_JIS a "]" may be
// the second half of a character.
constexpr std::array<std::string_view, 25> kAsciiEncodings{
    "US-ASCII",     "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",
    "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",
    "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "windows-1250",
    "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "KOI8-R",       "KOI8-U"};

// Whether every byte of `body` is a character of the encoding `decoder` reads. For a byte its converter has
// no character for the reader takes a replacement character, where it refuses an answer that is no UTF-8
// whole: such an answer is refused here, as the same answer in UTF-8 is.
bool DecodesWhole(QStringDecoder& decoder, QByteArrayView body) {
    constexpr qsizetype kChunk = 64 * 1024;
    QVarLengthArray<QChar> text(decoder.requiredSpace(kChunk));
    for (qsizetype at = 0; at < body.size() && !decoder.hasError(); at += kChunk) {
        decoder.appendToBuffer(text.data(), body.sliced(at, std::min(kChunk, body.size() - at)));
    }
    return !decoder.hasError();
}

// Whether the reader, told by an XML declaration that the answer is in the encoding named `name`, reads it as
// the checks read it. The reader looks the name up as a converter's name (an alias, in any case: "UTF8",
// "latin1", "cp1252") and decodes the whole answer anew with that converter, going on where it was: so an
// answer the checks read as bytes may name UTF-8 by any of its names, or an encoding of kAsciiEncodings
// provided it does not begin with UTF-8's byte order mark (which that converter reads as three characters
// where UTF-8 read none, and the reader would go on three characters early). UTF-16 may be named only by an
// answer in UTF-16 of the order a UTF-16 converter takes. Any other name is refused: following every
// converter the reader may pick, and how it switches to it halfway through, is beyond the checks.
bool DeclarationAgrees(QStringView name, QByteArrayView body) {
    const QStringConverter::Encoding detected = DetectedEncoding(body);
    const QByteArray spelled = name.toUtf8();
    const std::optional<QStringConverter::Encoding> known =
        QStringConverter::encodingForName(spelled.constData());
    if (known == QStringConverter::Utf16) {
        // A UTF-16 decoder takes its byte order from a byte order mark, else from this machine's.
        QStringConverter::Encoding declared = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                                  ? QStringConverter::Utf16LE
                                                  : QStringConverter::Utf16BE;
        if (body.startsWith("\xFF\xFE")) {
            declared = QStringConverter::Utf16LE;
        } else if (body.startsWith("\xFE\xFF")) {
            declared = QStringConverter::Utf16BE;
        }
        return detected == declared;
    }
    if (detected != QStringConverter::Utf8) {
        return false;
    }
    if (known == QStringConverter::Utf8) {
        // The very decoder the answer was read with.
        return true;
    }
    QStringDecoder declared(spelled.constData());
    if (!declared.isValid() || body.startsWith("\xEF\xBB\xBF")) {
        return false;
    }
    const std::string_view converter = declared.name() ? declared.name() : "";
    if (converter == "UTF-8") {
        // UTF-8 by a name only the system's converters know: the same bytes, read by another converter.
        return DecodesWhole(declared, body);
    }
    return std::find(kAsciiEncodings.cbegin(), kAsciiEncodings.cend(), converter) != kAsciiEncodings.cend() &&
           DecodesWhole(declared, body);
}

bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Whether a processing instruction of the prologue ("<?...?>", without the "?>") is an XML declaration naming
// an encoding other than the answer's, or naming one where `named` tells that the prologue named one already.
// Every "encoding = '...'" in it is looked at, wherever it stands, so that no spelling the reader takes can
// pass unseen. A reader takes one declaration naming one encoding; looking at more would only decode the
// answer again for each.
bool NamesAnotherEncoding(QStringView instruction, QByteArrayView body, bool& named) {
    qsizetype target = 2;
    while (target < instruction.size() && !IsSpace(instruction[target])) {
        ++target;
    }
    if (instruction.sliced(2, target - 2).compare(u"xml", Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QStringView key = u"encoding";
    for (qsizetype at = instruction.indexOf(key, target); at >= 0; at = instruction.indexOf(key, at + 1)) {
        qsizetype i = at + key.size();
        while (i < instruction.size() && IsSpace(instruction[i])) {
            ++i;
        }
        if (i == instruction.size() || instruction[i] != u'=') {
            continue;
        }
        ++i;
        while (i < instruction.size() && IsSpace(instruction[i])) {
            ++i;
        }
        if (i == instruction.size() || (instruction[i] != u'"' && instruction[i] != u'\'')) {
            continue;
        }
        const qsizetype end = instruction.indexOf(instruction[i], i + 1);
        if (end < 0 || named || !DeclarationAgrees(instruction.sliced(i + 1, end - i - 1), body)) {
            return true;
        }
        named = true;
    }
    return false;
}

// Whether the answer declares a document type, names an encoding the checks cannot follow (see
// DeclarationAgrees), or holds more before its root element than an answer ever does. A WebDAV answer has no
// business declaring a document type, and must not get to: the reader expands each reference to an entity
// declared there on its own, a limit per reference bounding nothing when one text holds a hundred thousand of
// them, and it takes time that grows faster than their length merely to read the declarations. So the
// beginning is looked at before the reader sees anything, in characters as the reader decodes them (see
// DetectedEncoding), the markup being ASCII in every encoding the reader is let to take.
bool PrologRefused(const QByteArray& body) {
    const QByteArray start = body.left(kMaxPrologBytes);
    const QStringConverter::Encoding encoding = DetectedEncoding(start);
    const QString text = encoding == QStringConverter::Utf8
                             ? QString::fromLatin1(start.startsWith("\xEF\xBB\xBF") ? start.sliced(3) : start)
                             : QStringDecoder(encoding, QStringConverter::Flag::Stateless)(start);
    const bool whole = start.size() == body.size();
    qsizetype at = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    bool named = false;
    while (true) {
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
        const QStringView rest = QStringView(text).mid(at);
        QStringView end;
        if (rest.startsWith(u"<?")) {
            end = u"?>";
        } else if (rest.startsWith(u"<!--")) {
            end = u"-->";
        } else {
            // A document type declaration, or nothing else that may stand before the root element. Anything
            // else (the root element, or what is no XML at all) is the reader's to judge.
            return rest.startsWith(u"<!") || (rest.isEmpty() && !whole);
        }
        const qsizetype found = rest.indexOf(end, 2);
        if (found < 0) {
            return !whole;
        }
        if (end == u"?>" && NamesAnotherEncoding(rest.first(found), body, named)) {
            return true;
        }
        at += found + end.size();
    }
}

// Attributes one element of an answer may carry: a WebDAV answer's elements carry a few namespace
// declarations at most. The reader compares each attribute of an element with every one before it, so that
// one element of a hundred thousand attributes (a megabyte) would hold the window for minutes.
constexpr int kMaxAttributes = 64;

template <typename Char> bool StartsWith(const Char* at, const Char* end, std::string_view ascii) {
    return end - at >= qsizetype(ascii.size()) &&
           std::equal(ascii.cbegin(), ascii.cend(), at, [](char a, Char c) { return Char(a) == c; });
}

// Where `ascii` ends after `from`; `end` when it does not stand there.
template <typename Char> const Char* After(const Char* from, const Char* end, std::string_view ascii) {
    const Char* found =
        std::search(from, end, ascii.cbegin(), ascii.cend(), [](Char c, char a) { return c == Char(a); });
    return found == end ? end : found + ascii.size();
}

// Whether a start tag of the text carries more than kMaxAttributes attributes. Comments, CDATA sections and
// processing instructions are passed over as the reader passes over them; whatever else the scan takes for a
// start tag can only make it count more, never less.
template <typename Char> bool TooManyAttributes(const Char* at, const Char* end) {
    while ((at = std::find(at, end, Char('<'))) != end) {
        if (StartsWith(at, end, "<!--")) {
            at = After(at + 4, end, "-->");
        } else if (StartsWith(at, end, "<![CDATA[")) {
            at = After(at + 9, end, "]]>");
        } else if (StartsWith(at, end, "<?")) {
            at = After(at + 2, end, "?>");
        } else {
            int attributes = 0;
            Char quote = 0;
            for (++at; at != end && (quote || *at != Char('>')); ++at) {
                if (quote) {
                    quote = *at == quote ? Char(0) : quote;
                } else if (*at == Char('"') || *at == Char('\'')) {
                    quote = *at;
                } else if (*at == Char('=') && ++attributes > kMaxAttributes) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool TooManyAttributes(const QByteArray& body) {
    const QStringConverter::Encoding encoding = DetectedEncoding(body);
    if (encoding == QStringConverter::Utf8) {
        return TooManyAttributes(body.cbegin(), body.cend());
    }
    const QString text = QStringDecoder(encoding, QStringConverter::Flag::Stateless)(body);
    return TooManyAttributes(text.utf16(), text.utf16() + text.size());
}

// The segments of a URL's path, each percent-decoded on its own, so that an encoded "/" stays inside its
// segment; without the empty one after a final "/".
QList<QByteArray> PathSegments(const QUrl& url) {
    QList<QByteArray> segments = url.path(QUrl::FullyEncoded).toLatin1().split('/');
    if (segments.size() > 1 && segments.constLast().isEmpty()) {
        segments.removeLast();
    }
    for (QByteArray& segment : segments) {
        segment = QByteArray::fromPercentEncoding(segment);
    }
    return segments;
}

int DefaultPort(const QUrl& url) {
    return url.scheme() == u"https" ? 443 : 80;
}

// An entry of a folder as an href of its listing names it: its name, and whether the href ends in "/", the
// mark of a collection.
struct Entry {
    QString name;
    bool collection = false;
};

// The entry of `folder` that an href of its listing names; nothing when the href names the folder itself or
// anything not directly inside it: another folder (the parent, a subfolder), another host, port or scheme, a
// query, or what is no address on the disk at all ("file:", "javascript:"). Relative hrefs resolve against
// the folder as a browser resolves them.
std::optional<Entry> EntryOf(const QUrl& folder, const QString& href) {
    const QUrl reference(href);
    if (!reference.isValid()) {
        return std::nullopt;
    }
    const QUrl url = folder.resolved(reference);
    if (url.scheme() != folder.scheme() || url.host() != folder.host() ||
        url.port(DefaultPort(url)) != folder.port(DefaultPort(folder)) || url.hasQuery() ||
        url.hasFragment()) {
        return std::nullopt;
    }
    const QList<QByteArray> inFolder = PathSegments(folder);
    const QList<QByteArray> segments = PathSegments(url);
    if (segments.size() != inFolder.size() + 1 ||
        !std::equal(inFolder.cbegin(), inFolder.cend(), segments.cbegin())) {
        return std::nullopt;
    }
    const QByteArray& name = segments.constLast();
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\0')) {
        return std::nullopt;
    }
    // A name that is no UTF-8 could not be asked for again by the same name.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder(name);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return Entry{decoded, url.path(QUrl::FullyEncoded).endsWith(u'/')};
}

// The elements of a PROPFIND answer the readers below look for, all of the DAV: namespace. Any other element
// (of any namespace) is a property or part of one's value, and what it holds, whatever its namespace, belongs
// to that value: a lock's owner is an href, a property of another program's may quote a whole response.
enum class DavElement : quint8 {
    Other,
    Multistatus,
    Response,
    Href,
    Propstat,
    Prop,
    ResourceType,
    Collection,
    ContentLength,
};

// Where an element stands: the elements from the root down to it.
using DavPath = std::span<const DavElement>;

// A response of the answer, its href, the collection mark of its resource type, and its size.
constexpr std::array kResponse{DavElement::Multistatus, DavElement::Response};
constexpr std::array kHref{DavElement::Multistatus, DavElement::Response, DavElement::Href};
constexpr std::array kCollection{DavElement::Multistatus, DavElement::Response,     DavElement::Propstat,
                                 DavElement::Prop,        DavElement::ResourceType, DavElement::Collection};
constexpr std::array kContentLength{DavElement::Multistatus, DavElement::Response, DavElement::Propstat,
                                    DavElement::Prop, DavElement::ContentLength};

template <std::size_t N> bool Is(DavPath path, const std::array<DavElement, N>& place) {
    return std::equal(path.begin(), path.end(), place.cbegin(), place.cend());
}

DavElement ElementOf(const QXmlStreamReader& reader) {
    if (reader.namespaceUri() != u"DAV:") {
        return DavElement::Other;
    }
    static constexpr std::pair<std::u16string_view, DavElement> kNames[] = {
        {u"multistatus", DavElement::Multistatus},
        {u"response", DavElement::Response},
        {u"href", DavElement::Href},
        {u"propstat", DavElement::Propstat},
        {u"prop", DavElement::Prop},
        {u"resourcetype", DavElement::ResourceType},
        {u"collection", DavElement::Collection},
        {u"getcontentlength", DavElement::ContentLength}};
    const QStringView name = reader.name();
    for (const auto& [known, element] : kNames) {
        if (name == QStringView(known.data(), qsizetype(known.size()))) {
            return element;
        }
    }
    return DavElement::Other;
}

// Reads a PROPFIND answer: `element` is handed each element the answer's structure is made of, at its start,
// with the place where it stands: the multistatus root, its responses, and inside them only elements of the
// DAV: namespace each standing in another (what a property holds is left out, since it is part of that
// property's value, whatever it looks like). False when the answer is no well-formed document whose root is
// a multistatus, declares a document type or an encoding the checks cannot follow (see PrologRefused), has
// an element of more attributes than an answer ever has, or when `stop` is set while it is read.
bool ReadMultistatus(const QByteArray& body, const std::function<void(QXmlStreamReader&, DavPath)>& element,
                     const std::atomic<bool>* stop) {
    if (PrologRefused(body) || TooManyAttributes(body)) {
        return false;
    }
    QXmlStreamReader reader(body);
    std::vector<DavElement> path;
    // Elements on the path that are no part of the structure: while there is one, nothing is handed on.
    qsizetype inValue = 0;
    bool rooted = false;
    while (!reader.atEnd()) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            return false;
        }
        reader.readNext();
        // Should the reader have found a declaration all the same, nothing declared there is used.
        if (reader.tokenType() == QXmlStreamReader::DTD ||
            reader.tokenType() == QXmlStreamReader::EntityReference) {
            return false;
        }
        if (reader.isEndElement() && !path.empty()) {
            inValue -= path.back() == DavElement::Other ? 1 : 0;
            path.pop_back();
            continue;
        }
        if (!reader.isStartElement()) {
            continue;
        }
        const DavElement kind = ElementOf(reader);
        if (!rooted && kind != DavElement::Multistatus) {
            return false;
        }
        rooted = true;
        path.push_back(kind);
        if (kind == DavElement::Other) {
            ++inValue;
            continue;
        }
        if (inValue == 0) {
            element(reader, path);
            // An element whose text was read has ended with it.
            if (reader.isEndElement()) {
                path.pop_back();
            }
        }
    }
    return rooted && !reader.hasError();
}

// Hands `take` every entry a PROPFIND answer of depth 1 lists in the folder at `folderUrl`, by the hrefs of
// its responses (the folder itself and whatever the answer places elsewhere left out), and `other`, when
// given, every other element ReadMultistatus hands on, with its place, in the answer's order. False as for
// ReadMultistatus.
bool ReadEntries(const QByteArray& body, const QString& folderUrl, const std::atomic<bool>* stop,
                 const std::function<void(const Entry&)>& take,
                 const std::function<void(DavPath)>& other = {}) {
    QUrl folder(folderUrl);
    if (!folder.path().endsWith(u'/')) {
        folder.setPath(folder.path(QUrl::FullyEncoded) + u'/');
    }
    return ReadMultistatus(
        body,
        [&](QXmlStreamReader& reader, DavPath path) {
            if (!Is(path, kHref)) {
                if (other) {
                    other(path);
                }
                return;
            }
            if (const std::optional<Entry> entry = EntryOf(folder, reader.readElementText().trimmed())) {
                take(*entry);
            }
        },
        stop);
}

// The names of the hidden uploads beginning with `prefix` that a PROPFIND answer of depth 1 lists in the
// folder at `folderUrl`, taken as ParseListing takes names. Only what is certainly a document of that name
// counts: a name the answer gives as a collection anywhere (an href ending in "/", or a response whose
// resource type is a collection), whose removal would take a folder's contents with it, is left out, and so
// is a name holding a "\", which some servers take for a folder's separator. None for an answer that is no
// multistatus document.
QStringList OwnUploads(const QByteArray& body, const QString& folderUrl, const QString& prefix,
                       const std::atomic<bool>* stop) {
    struct Response {
        QStringList names;
        bool collection = false;
    };
    QList<Response> responses;
    const bool read = ReadEntries(
        body, folderUrl, stop,
        [&responses](const Entry& entry) {
            responses.last().names.append(entry.name);
            responses.last().collection = responses.last().collection || entry.collection;
        },
        [&responses](DavPath path) {
            if (Is(path, kResponse)) {
                responses.append(Response());
            } else if (Is(path, kCollection)) {
                responses.last().collection = true;
            }
        });
    if (!read) {
        return {};
    }
    QSet<QString> collections;
    for (const Response& response : std::as_const(responses)) {
        if (response.collection) {
            collections.unite(QSet<QString>(response.names.cbegin(), response.names.cend()));
        }
    }
    QStringList names;
    for (const Response& response : std::as_const(responses)) {
        for (const QString& name : response.names) {
            if (name.startsWith(prefix) && !name.contains(u'\\') && !collections.contains(name)) {
                names.append(name);
            }
        }
    }
    return names;
}

// A listing's temporary file, by name: it goes when its last holder lets go, unless its reading removed it.
// No descriptor stays open on it, so that the reading's removal frees its pages (tens of megabytes) on the
// pool, work the window's thread is spared; the last close of an open descriptor would do it wherever that
// close happened.
class ListingFile {
public:
    explicit ListingFile(QString path)
        : myPath(std::move(path)) {}
    ListingFile(const ListingFile&) = delete;
    ListingFile& operator=(const ListingFile&) = delete;
    ~ListingFile() {
        if (!myRemoved) {
            QFile::remove(myPath);
        }
    }

    const QString& Path() const { return myPath; }
    // The reading removed the file: its name, free again, is nobody's to remove any more.
    void SetRemoved() { myRemoved = true; }

private:
    QString myPath;
    bool myRemoved = false;
};

// Where a folder's listing goes as it arrives: a temporary file, read back on the pool. Filling memory with
// an answer of tens of megabytes as it arrives would hold the window for a good part of a second (each new
// page of memory costs the thread that first touches it), where writing it to a file costs a small part of
// that. Without a temporary file the answer is kept in memory all the same.
std::shared_ptr<ListingFile> ReceiveListing(VmDavRequest& request) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vorl-listing-XXXXXX"));
    if (!file.open()) {
        request.maxReplyBytes = VmWebDAVTools::kMaxListingBytes;
        return nullptr;
    }
    file.setAutoRemove(false);
    auto listing = std::make_shared<ListingFile>(file.fileName());
    request.downloadFile = listing->Path();
    request.maxFileBytes = VmWebDAVTools::kMaxListingBytes;
    return listing;
}

// A listing's answer as ReceiveListing kept it, read on the pool and its file removed there; nothing when its
// file could not be read.
std::optional<QByteArray> ListingBody(const QByteArray& inMemory, const QString& path) {
    if (path.isEmpty()) {
        return inMemory;
    }
    QFile file(path);
    const auto removed = qScopeGuard([&file] { file.remove(); });
    if (!file.open(QIODevice::ReadOnly) || file.size() > VmWebDAVTools::kMaxListingBytes) {
        return std::nullopt;
    }
    QByteArray body = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return body;
}

// The folder a URL stands in ("http://h/a/b/" for "http://h/a/b/c" and for "http://h/a/b/c/").
QString ParentUrl(const QString& url) {
    const QString plain = url.endsWith(u'/') ? url.chopped(1) : url;
    return plain.left(plain.lastIndexOf(u'/') + 1);
}

} // namespace

// One command on its way: its context, the request it runs, and what an abort must remove.
struct VmWebDAVTools::Operation {
    QObject* context = nullptr;
    QPointer<QObject> guard;
    std::function<void(const VmDiskResult&)> done;
    // The last step ran; the result waits for the event loop.
    bool ended = false;
    bool aborted = false;
    QPointer<VmHttpClient> request;
    // An upload under its hidden name on the server, and who may remove it.
    QString partialUrl;
    QString account;
    QString password;
    // The upload's size; whether the request under way is the move of the whole upload into place.
    qint64 uploadSize = 0;
    bool moving = false;
    // A download's file beside its target.
    QString partialFile;
    // Set when the command is aborted: a reading of an answer still running on the pool ends early.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

template <typename Read, typename Then>
void VmWebDAVTools::ReadOffThread(const OperationPtr& op, Read read, Then then) {
    using Result = std::invoke_result_t<Read, const std::atomic<bool>&>;
    op->request = nullptr;
    if (!op->guard) {
        Forget(op);
        return;
    }
    // The watcher goes with whoever asked; the reading itself ends soon after an abort.
    auto* watcher = new QFutureWatcher<Result>(op->guard.data());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [op, watcher, then = std::move(then)]() mutable {
                         watcher->deleteLater();
                         if (!op->aborted) {
                             then(watcher->future().takeResult());
                         }
                     });
    watcher->setFuture(
        QtConcurrent::run([read = std::move(read), stop = op->stop]() -> Result { return read(*stop); }));
}

VmWebDAVTools::VmWebDAVTools(int slowSeconds, int connectSeconds)
    : mySlowSeconds(slowSeconds)
    , myConnectSeconds(connectSeconds) {}

VmWebDAVTools::~VmWebDAVTools() = default;

VmHttpClient* VmWebDAVTools::Send(const VmDavRequest& request,
                                  std::function<void(const VmDavReply&)> done) const {
    return VmDavRequest::Send(request, mySlowSeconds, myConnectSeconds, std::move(done));
}

void VmWebDAVTools::Reset() {
    const QList<OperationPtr> operations = myOperations;
    for (const OperationPtr& op : operations) {
        Abort(op->context);
    }
    // As if the program had ended: stopped uploads are cut off where they are, and nobody removes them.
    for (const OperationPtr& op : std::as_const(myStopped)) {
        VmDavRequest::Abort(op->request);
        op->request = nullptr;
        op->partialUrl.clear();
    }
    myStopped.clear();
    myLiveUploads.clear();
    myFolders.clear();
    myMounts.clear();
    myPasswords.clear();
    NotifyIfSettled();
}

void VmWebDAVTools::Run(const VmDiskCommand& command, QObject* context,
                        std::function<void(const VmDiskResult&)> done) {
    auto op = std::make_shared<Operation>();
    op->context = context;
    op->guard = context;
    op->done = std::move(done);
    myOperations.append(op);
    // Results always arrive on a later turn of the event loop, and never for a context that went away or
    // aborted meanwhile.
    Finish finish = [this, op](const VmDiskResult& result) {
        if (op->ended || op->aborted) {
            return;
        }
        op->ended = true;
        op->request = nullptr;
        if (!op->guard) {
            Forget(op);
            return;
        }
        QMetaObject::invokeMethod(
            op->guard.data(),
            [this, op, result] {
                if (op->aborted) {
                    return;
                }
                Forget(op);
                if (op->guard) {
                    op->done(result);
                }
            },
            Qt::QueuedConnection);
    };
    const QStringList& arguments = command.arguments;
    const auto argument = [&arguments](int index) {
        return index < arguments.size() ? arguments[index] : QString();
    };
    switch (command.tool) {
    case VmDiskTool::MakeFolder:
        MakeFolder(op, argument(0), std::move(finish));
        return;
    case VmDiskTool::MountWebDAV:
        MountDisk(op, command, std::move(finish));
        return;
    case VmDiskTool::ListMounts:
        ListMounts(std::move(finish));
        return;
    case VmDiskTool::Unmount:
        Unmount(argument(0), std::move(finish));
        return;
    case VmDiskTool::RemoveFolder:
        RemoveFolder(argument(0), std::move(finish));
        return;
    case VmDiskTool::ListFolder:
        ListFolder(op, argument(0), std::move(finish));
        return;
    case VmDiskTool::CopyToDisk:
        CopyToDisk(op, command, std::move(finish));
        return;
    case VmDiskTool::CopyFromDisk:
        CopyFromDisk(op, command, std::move(finish));
        return;
    }
    finish(Failure(QStringLiteral("unknown tool\n")));
}

void VmWebDAVTools::Forget(const OperationPtr& op) {
    myOperations.removeOne(op);
}

void VmWebDAVTools::Abort(QObject* context) {
    const QList<OperationPtr> operations = myOperations;
    for (const OperationPtr& op : operations) {
        if (op->context != context) {
            continue;
        }
        op->aborted = true;
        op->stop->store(true);
        VmHttpClient* running = op->request;
        const bool heldWhole = !op->partialUrl.isEmpty() && running && running->IsRunning() &&
                               (op->moving || running->BodyBytesTaken() >= op->uploadSize);
        if (heldWhole) {
            // The server has the whole upload and may store it (or move it into place) however the
            // connection ends: a removal sent now could come before it. The exchange runs to its end, with
            // nobody waiting for it (nor told how far it got: whoever asked may be gone), and what it left is
            // removed then.
            QObject::disconnect(running, &VmHttpClient::Moved, nullptr, nullptr);
            myStopped.append(op);
        } else {
            // Cut off before the server took its whole body (the connection reset, so what still waited in
            // this machine's socket never reaches it), the upload cannot be stored, and its exchange has
            // ended; what a server may have kept of it goes now (and should it outlive the program, the next
            // upload here removes it).
            VmDavRequest::Abort(running);
            op->request = nullptr;
            Discard(op);
        }
        if (!op->partialFile.isEmpty()) {
            QFile::remove(op->partialFile);
        }
        Forget(op);
    }
    myMounts.removeIf([context](const Mount& mount) { return mount.owner == context; });
    myFolders.removeIf(
        [context](const QHash<QString, QObject*>::iterator it) { return it.value() == context; });
}

bool VmWebDAVTools::IsDirectory(const QString& path) {
    const QString plain = WithoutFinalSlash(path);
    if (myFolders.contains(plain)) {
        return true;
    }
    for (const Mount& mount : myMounts) {
        if (mount.mountPoint == plain) {
            return true;
        }
    }
    return false;
}

const VmWebDAVTools::Mount* VmWebDAVTools::MountFor(const QString& path) const {
    const QString plain = WithoutFinalSlash(path);
    for (const Mount& mount : myMounts) {
        if (plain == mount.mountPoint || plain.startsWith(mount.mountPoint + u'/')) {
            return &mount;
        }
    }
    return nullptr;
}

QString VmWebDAVTools::UrlFor(const QString& path, const Mount** found) const {
    const Mount* mount = MountFor(path);
    if (found) {
        *found = mount;
    }
    if (!mount) {
        return QString();
    }
    const QString below = WithoutFinalSlash(path).mid(mount->mountPoint.size() + 1);
    QString url = mount->url;
    const QStringList segments = below.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            url += u'/';
        }
        url += QString::fromLatin1(QUrl::toPercentEncoding(segments[i]));
    }
    if (path.endsWith(u'/') && !url.endsWith(u'/')) {
        url += u'/';
    }
    return url;
}

void VmWebDAVTools::MakeFolder(const OperationPtr& op, const QString& path, Finish finish) {
    const Mount* mount = nullptr;
    const QString url = UrlFor(path, &mount);
    if (mount) {
        if (WithoutFinalSlash(path) == mount->mountPoint) {
            finish(Failure(QStringLiteral("mkdir: File exists\n")));
            return;
        }
        MakeRemoteFolder(op, url, *mount, true, std::move(finish));
        return;
    }
    const QString plain = WithoutFinalSlash(path);
    if (!plain.startsWith(QStringLiteral("/Volumes/")) || plain.mid(9).isEmpty() ||
        plain.mid(9).contains(u'/')) {
        finish(Failure(QStringLiteral("mkdir: Permission denied\n")));
        return;
    }
    if (myFolders.contains(plain)) {
        finish(Failure(QStringLiteral("mkdir: File exists\n")));
        return;
    }
    myFolders.insert(plain, op->context);
    finish(Success());
}

void VmWebDAVTools::MakeRemoteFolder(const OperationPtr& op, const QString& url, const Mount& mount,
                                     bool withParents, Finish finish) {
    const QString password = myPasswords.value(mount.url);
    op->request = Send(VmDavRequest::Make(QStringLiteral("MKCOL"), url, mount.account, password),
                       [this, op, url, mount, withParents, finish](const VmDavReply& reply) {
                           if (op->aborted) {
                               return;
                           }
                           const QString parent = ParentUrl(url);
                           // 409: a folder above is missing. Each is made in turn, down from the first that
                           // exists; the disk's own folder exists, the mount found it.
                           if (reply.status == 409 && withParents && parent.size() > mount.url.size() &&
                               parent.startsWith(mount.url)) {
                               MakeRemoteFolder(op, parent, mount, true,
                                                [this, op, url, mount, finish](const VmDiskResult&) {
                                                    MakeRemoteFolder(op, url, mount, false, finish);
                                                });
                               return;
                           }
                           finish(IsSuccess(reply) ? Success() : FailureFor(QStringLiteral("mkdir"), reply));
                       });
}

void VmWebDAVTools::MountDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish) {
    const QString url = command.arguments.value(0);
    const QString mountPoint = WithoutFinalSlash(command.arguments.value(1));
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        finish(Failure(QStringLiteral("mount_webdav: no WebDAV address\n")));
        return;
    }
    if (!myFolders.contains(mountPoint) ||
        std::any_of(myMounts.cbegin(), myMounts.cend(),
                    [&mountPoint](const Mount& mount) { return mount.mountPoint == mountPoint; })) {
        finish(Failure(QStringLiteral("mount_webdav: mount point unavailable\n")));
        return;
    }
    QString password = myPasswords.value(url);
    if (password.isEmpty()) {
        const std::optional<QString> given = DiskPasswordWindow::Ask(command.account, url);
        // The dialog ran its own loop: the command may have been aborted meanwhile.
        if (op->aborted) {
            return;
        }
        if (!given) {
            VmDiskResult cancelled = Failure(QStringLiteral("mount_webdav: cancelled\n"));
            cancelled.cause = VmDiskCause::Cancelled;
            finish(cancelled);
            return;
        }
        password = *given;
    }
    VmDavRequest request = VmDavRequest::Make(QStringLiteral("PROPFIND"), url, command.account, password);
    request.headers = {{QStringLiteral("Depth"), QStringLiteral("0")}};
    op->request = Send(request, [this, op, url, mountPoint, account = command.account, password,
                                 finish](const VmDavReply& reply) {
        if (op->aborted) {
            return;
        }
        if (reply.status == 401 || reply.status == 403) {
            myPasswords.remove(url);
        }
        if (reply.status != 207 || !reply.error.isEmpty()) {
            finish(FailureFor(QStringLiteral("mount_webdav"), reply));
            return;
        }
        // The mount point may have been taken while the server answered.
        if (MountFor(mountPoint)) {
            finish(Failure(QStringLiteral("mount_webdav: mount point unavailable\n")));
            return;
        }
        myPasswords.insert(url, password);
        myMounts.append({url, mountPoint, account, op->context});
        finish(Success());
    });
}

void VmWebDAVTools::ListMounts(Finish finish) {
    VmDiskResult result;
    for (const Mount& mount : myMounts) {
        result.mounts.append({mount.url, mount.mountPoint});
        result.output += mount.url + QStringLiteral(" on ") + mount.mountPoint +
                         QStringLiteral(" (webdav, nodev, noexec, nosuid)\n");
    }
    finish(result);
}

void VmWebDAVTools::Unmount(const QString& path, Finish finish) {
    const QString plain = WithoutFinalSlash(path);
    for (qsizetype i = 0; i < myMounts.size(); ++i) {
        if (myMounts[i].mountPoint == plain) {
            myMounts.removeAt(i);
            finish(Success());
            return;
        }
    }
    finish(Failure(QStringLiteral("umount: ") + plain + QStringLiteral(": not currently mounted\n")));
}

void VmWebDAVTools::RemoveFolder(const QString& path, Finish finish) {
    const QString plain = WithoutFinalSlash(path);
    if (MountFor(plain)) {
        finish(Failure(QStringLiteral("rmdir: ") + plain + QStringLiteral(": Resource busy\n")));
        return;
    }
    if (!myFolders.remove(plain)) {
        finish(Failure(QStringLiteral("rmdir: ") + plain + QStringLiteral(": No such file or directory\n")));
        return;
    }
    finish(Success());
}

bool VmWebDAVTools::ParseListing(const QByteArray& body, const QString& folderUrl, QStringList& names,
                                 const std::atomic<bool>* stop) {
    return ReadEntries(body, folderUrl, stop, [&names](const Entry& entry) {
        if (!entry.name.startsWith(u'.')) {
            names.append(entry.name);
        }
    });
}

QStringList VmWebDAVTools::ParseOwnUploads(const QByteArray& body, const QString& folderUrl,
                                           const std::atomic<bool>* stop) {
    return OwnUploads(body, folderUrl, UploadPrefix(), stop);
}

QString VmWebDAVTools::UploadPrefix() {
    static const QString prefix = []() -> QString {
        // The machine's id and the user's settings folder, as a digest: the same for every run of this
        // user's program here, another for any other, and no name or path goes to the server.
        QByteArray who = QSysInfo::machineUniqueId();
        if (who.isEmpty()) {
            who = QSysInfo::machineHostName().toUtf8();
        }
        who += '\n' + QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toUtf8();
        const QByteArray mark = QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(12);
        return QStringLiteral(".vorl-upload-") + QString::fromLatin1(mark) + u'-';
    }();
    return prefix;
}

std::optional<qint64> VmWebDAVTools::ParseContentLength(const QByteArray& body,
                                                        const std::atomic<bool>* stop) {
    std::optional<qint64> length;
    const bool read = ReadMultistatus(
        body,
        [&length](QXmlStreamReader& reader, DavPath path) {
            if (!Is(path, kContentLength) || length) {
                return;
            }
            const QString text = reader.readElementText().trimmed();
            bool digits = !text.isEmpty() && text.size() <= 18;
            for (const QChar c : text) {
                digits = digits && c >= u'0' && c <= u'9';
            }
            if (digits) {
                length = text.toLongLong();
            }
        },
        stop);
    return read ? length : std::nullopt;
}

void VmWebDAVTools::SortNames(QStringList& names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int blind = a.compare(b, Qt::CaseInsensitive);
        if (blind != 0) {
            return blind < 0;
        }
        // UTF-16 order puts U+E000 to U+FFFF after the characters beyond U+FFFF: code points do not.
        return a.toUcs4() < b.toUcs4();
    });
}

void VmWebDAVTools::ListFolder(const OperationPtr& op, const QString& path, Finish finish) {
    const Mount* mount = nullptr;
    QString url = UrlFor(path, &mount);
    if (!mount) {
        finish(Failure(QStringLiteral("ls: ") + path + QStringLiteral(": No such file or directory\n")));
        return;
    }
    if (!url.endsWith(u'/')) {
        url += u'/';
    }
    VmDavRequest request =
        VmDavRequest::Make(QStringLiteral("PROPFIND"), url, mount->account, myPasswords.value(mount->url));
    request.headers = {{QStringLiteral("Depth"), QStringLiteral("1")},
                       {QStringLiteral("Content-Type"), QStringLiteral("application/xml")}};
    request.body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                     "<propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>");
    const std::shared_ptr<ListingFile> file = ReceiveListing(request);
    op->request = Send(request, [this, op, url, finish, file](const VmDavReply& reply) {
        if (op->aborted) {
            return;
        }
        const VmDiskResult failure = FailureFor(QStringLiteral("ls"), reply);
        if (reply.status != 207 || !reply.error.isEmpty()) {
            finish(failure);
            return;
        }
        ReadOffThread(
            op,
            [body = reply.body, path = file ? file->Path() : QString(), url,
             failure](const std::atomic<bool>& stop) {
                VmDiskResult result;
                const std::optional<QByteArray> listing = ListingBody(body, path);
                if (!listing || !ParseListing(*listing, url, result.names, &stop)) {
                    return failure;
                }
                SortNames(result.names);
                result.output = result.names.join(QStringLiteral(", ")) + u'\n';
                return result;
            },
            [finish, file](const VmDiskResult& result) {
                if (file) {
                    file->SetRemoved();
                }
                finish(result);
            });
    });
}

void VmWebDAVTools::CopyToDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish) {
    const QString local = command.arguments.value(0);
    const QString remote = command.arguments.value(1);
    const Mount* mount = nullptr;
    const QString target = UrlFor(remote, &mount);
    if (!mount || remote.endsWith(u'/') || WithoutFinalSlash(remote) == mount->mountPoint) {
        finish(Failure(QStringLiteral("cp: ") + remote + QStringLiteral(": No such file or directory\n")));
        return;
    }
    if (!QFileInfo(local).isFile()) {
        finish(Failure(QStringLiteral("cp: ") + local + QStringLiteral(": No such file or directory\n")));
        return;
    }
    op->account = mount->account;
    op->password = myPasswords.value(mount->url);
    RemoveStaleUploads(op, ParentUrl(target),
                       [this, op, command, target, finish] { Upload(op, command, target, finish); });
}

void VmWebDAVTools::RemoveStaleUploads(const OperationPtr& op, const QString& folderUrl,
                                       std::function<void()> next) {
    VmDavRequest request =
        VmDavRequest::Make(QStringLiteral("PROPFIND"), folderUrl, op->account, op->password);
    request.headers = {{QStringLiteral("Depth"), QStringLiteral("1")},
                       {QStringLiteral("Content-Type"), QStringLiteral("application/xml")}};
    request.body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                     "<propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>");
    const std::shared_ptr<ListingFile> file = ReceiveListing(request);
    op->request = Send(request, [this, op, folderUrl, next, file](const VmDavReply& reply) {
        if (op->aborted) {
            return;
        }
        if (reply.status != 207 || !reply.error.isEmpty()) {
            next();
            return;
        }
        ReadOffThread(
            op,
            [body = reply.body, path = file ? file->Path() : QString(), folderUrl,
             prefix = UploadPrefix()](const std::atomic<bool>& stop) {
                const std::optional<QByteArray> listing = ListingBody(body, path);
                return listing ? OwnUploads(*listing, folderUrl, prefix, &stop) : QStringList();
            },
            [this, op, folderUrl, next, file](const QStringList& names) {
                if (file) {
                    file->SetRemoved();
                }
                QStringList urls;
                for (const QString& name : names) {
                    if (!myLiveUploads.contains(name) && urls.size() < kMaxStaleUploads) {
                        urls.append(folderUrl + QString::fromLatin1(QUrl::toPercentEncoding(name)));
                    }
                }
                RemoveUploads(op, urls, next);
            });
    });
}

void VmWebDAVTools::RemoveUploads(const OperationPtr& op, QStringList urls, std::function<void()> next) {
    if (urls.isEmpty()) {
        next();
        return;
    }
    const QString url = urls.takeFirst();
    op->request = Send(VmDavRequest::Make(QStringLiteral("DELETE"), url, op->account, op->password),
                       [this, op, urls, next](const VmDavReply&) {
                           if (!op->aborted) {
                               RemoveUploads(op, urls, next);
                           }
                       });
}

void VmWebDAVTools::Discard(const OperationPtr& op) {
    if (op->partialUrl.isEmpty()) {
        return;
    }
    const QString url = std::exchange(op->partialUrl, QString());
    const QString name = url.section(u'/', -1);
    // No operation waits for this, only the program's end: the hidden name is left out of listings should
    // it outlive the program all the same.
    ++myRemovals;
    Send(VmDavRequest::Make(QStringLiteral("DELETE"), url, op->account, op->password),
         [this, name](const VmDavReply&) {
             myLiveUploads.remove(name);
             --myRemovals;
             NotifyIfSettled();
         });
}

void VmWebDAVTools::SettleStopped(const OperationPtr& op, bool moved) {
    myStopped.removeOne(op);
    op->request = nullptr;
    op->moving = false;
    if (moved) {
        // Too late to stop: the document is in place, and no hidden name is left.
        myLiveUploads.remove(op->partialUrl.section(u'/', -1));
        op->partialUrl.clear();
    } else {
        Discard(op);
    }
    NotifyIfSettled();
}

void VmWebDAVTools::AwaitStopped(std::function<void()> done) {
    if (myStopped.isEmpty() && myRemovals == 0) {
        done();
        return;
    }
    // Called once: when the last of them has ended, or at the bound, whichever comes first.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    const std::function<void()> call = [once] {
        if (const std::function<void()> run = std::exchange(*once, {})) {
            run();
        }
    };
    myAwaiting.append(call);
    // Precise: a coarse timer of this length may end the wait some seconds before its bound.
    QTimer::singleShot(std::chrono::seconds(mySlowSeconds + myConnectSeconds), Qt::PreciseTimer,
                       QCoreApplication::instance(), call);
}

void VmWebDAVTools::NotifyIfSettled() {
    if (!myStopped.isEmpty() || myRemovals > 0) {
        return;
    }
    const QList<std::function<void()>> awaiting = std::exchange(myAwaiting, {});
    for (const std::function<void()>& call : awaiting) {
        call();
    }
}

void VmWebDAVTools::Upload(const OperationPtr& op, const VmDiskCommand& command, const QString& target,
                           Finish finish) {
    const QString local = command.arguments.value(0);
    const qint64 size = QFileInfo(local).size();
    // The upload's own hidden name in the same folder, moved over the document once complete.
    const QString name = UploadPrefix() + QString::number(QRandomGenerator::global()->generate64(), 36);
    op->partialUrl = ParentUrl(target) + name;
    op->uploadSize = size;
    myLiveUploads.insert(name);
    const QString account = op->account;
    const QString password = op->password;
    VmDavRequest put = VmDavRequest::Make(QStringLiteral("PUT"), op->partialUrl, account, password);
    put.uploadFile = local;
    if (command.progress) {
        // How much of the document the server has: the system's buffers take megabytes at once.
        put.progress = [progress = command.progress, size](qint64 taken, qint64, qint64) {
            progress(taken, size);
        };
    }
    op->request = Send(put, [this, op, name, target, size, account, password,
                             finish](const VmDavReply& uploaded) {
        if (op->aborted) {
            SettleStopped(op, false);
            return;
        }
        if (!IsSuccess(uploaded)) {
            Discard(op);
            finish(FailureFor(QStringLiteral("cp"), uploaded));
            return;
        }
        VmDavRequest move = VmDavRequest::Make(QStringLiteral("MOVE"), op->partialUrl, account, password);
        move.headers = {{QStringLiteral("Destination"), target},
                        {QStringLiteral("Overwrite"), QStringLiteral("T")}};
        op->moving = true;
        op->request = Send(move, [this, op, name, target, size, account, password,
                                  finish](const VmDavReply& moved) {
            op->moving = false;
            if (op->aborted) {
                SettleStopped(op, IsSuccess(moved));
                return;
            }
            if (!IsSuccess(moved)) {
                Discard(op);
                finish(FailureFor(QStringLiteral("cp"), moved));
                return;
            }
            op->partialUrl.clear();
            myLiveUploads.remove(name);
            // A server may answer that it took the document and keep nothing, or less: what it now holds
            // under the name is asked for, and only the size sent counts.
            VmDavRequest check = VmDavRequest::Make(QStringLiteral("PROPFIND"), target, account, password);
            check.headers = {{QStringLiteral("Depth"), QStringLiteral("0")},
                             {QStringLiteral("Content-Type"), QStringLiteral("application/xml")}};
            check.body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                           "<propfind xmlns=\"DAV:\"><prop><getcontentlength/></prop>"
                                           "</propfind>");
            op->request = Send(check, [this, op, size, finish](const VmDavReply& checked) {
                if (op->aborted) {
                    return;
                }
                if (checked.status != 207 || !checked.error.isEmpty()) {
                    finish(FailureFor(QStringLiteral("cp"), checked));
                    return;
                }
                ReadOffThread(
                    op,
                    [body = checked.body](const std::atomic<bool>& stop) {
                        return ParseContentLength(body, &stop);
                    },
                    [size, finish](std::optional<qint64> stored) {
                        if (stored != size) {
                            finish(Failure(QStringLiteral("cp: the disk holds %1 bytes of the %2 sent\n")
                                               .arg(stored ? QString::number(*stored) : QStringLiteral("no"))
                                               .arg(size)));
                            return;
                        }
                        finish(Success());
                    });
            });
        });
    });
}

void VmWebDAVTools::CopyFromDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish) {
    const QString remote = command.arguments.value(0);
    const QString local = command.arguments.value(1);
    const Mount* mount = nullptr;
    const QString source = UrlFor(remote, &mount);
    if (!mount || remote.endsWith(u'/') || WithoutFinalSlash(remote) == mount->mountPoint) {
        finish(Failure(QStringLiteral("cp: ") + remote + QStringLiteral(": No such file or directory\n")));
        return;
    }
    // The answer goes beside the target first, so the target holds either the whole document or what it held.
    op->partialFile = local + QStringLiteral(".part");
    VmDavRequest get =
        VmDavRequest::Make(QStringLiteral("GET"), source, mount->account, myPasswords.value(mount->url));
    get.downloadFile = op->partialFile;
    // No larger than the driver takes: the largest collection its window takes from the network.
    get.maxFileBytes = command.maxBytes;
    if (command.progress) {
        get.progress = [progress = command.progress](qint64, qint64 received, qint64 total) {
            progress(received, total);
        };
    }
    op->request = Send(get, [op, local, finish](const VmDavReply& reply) {
        if (op->aborted) {
            return;
        }
        const QString partial = std::exchange(op->partialFile, QString());
        if (!IsSuccess(reply)) {
            QFile::remove(partial);
            finish(FailureFor(QStringLiteral("cp"), reply));
            return;
        }
        QFile::remove(local);
        if (!QFile::rename(partial, local)) {
            QFile::remove(partial);
            finish(Failure(QStringLiteral("cp: ") + local + QStringLiteral(": Permission denied\n")));
            return;
        }
        finish(Success());
    });
}
