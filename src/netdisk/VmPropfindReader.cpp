#include "netdisk/VmPropfindReader.h"

#include "netdisk/VmDavRequest.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace {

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

} // namespace

bool VmPropfindReader::ParseListing(const QByteArray& body, const QString& folderUrl, QStringList& names,
                                    const std::atomic<bool>* stop) {
    return ReadEntries(body, folderUrl, stop, [&names](const Entry& entry) {
        if (!entry.name.startsWith(u'.')) {
            names.append(entry.name);
        }
    });
}

QStringList VmPropfindReader::ParseOwnUploads(const QByteArray& body, const QString& folderUrl,
                                              const QString& prefix, const std::atomic<bool>* stop) {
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

std::optional<qint64> VmPropfindReader::ParseContentLength(const QByteArray& body,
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

VmListingFile::VmListingFile(QString path)
    : myPath(std::move(path)) {}

VmListingFile::~VmListingFile() {
    Remove();
}

void VmListingFile::Remove() {
    if (!myRemoved.exchange(true)) {
        QFile::remove(myPath);
    }
}

std::shared_ptr<VmListingFile> VmListingFile::Receive(VmDavRequest& request) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vorl-listing-XXXXXX"));
    if (!file.open()) {
        request.maxReplyBytes = kMaxBytes;
        return nullptr;
    }
    file.setAutoRemove(false);
    auto listing = std::make_shared<VmListingFile>(file.fileName());
    request.downloadFile = listing->Path();
    request.maxFileBytes = kMaxBytes;
    return listing;
}

std::optional<QByteArray> VmListingFile::Body(const QByteArray& inMemory, VmListingFile* listing) {
    if (!listing) {
        return inMemory;
    }
    QFile file(listing->Path());
    const auto removed = qScopeGuard([listing] { listing->Remove(); });
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes) {
        return std::nullopt;
    }
    QByteArray body = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return body;
}
