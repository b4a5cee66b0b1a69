#include "XMLDictionary.h"

#include "core/VmProblemReport.h"
#include "core/VmSafeFile.h"
#include "core/VmSlices.h"
#include "platform/VmFileCodes.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QVarLengthArray>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <thread>

namespace XMLDictionary {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr char kPlistDoctype[] = "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
constexpr char kXmldictDoctype[] = "<!DOCTYPE xmldict PUBLIC \"-//Harvenlok//DTD XMLDICT 1.1//EN\" "
                                   "\"http://www.velmorat.example/DTDs/XMLDictionary-1.1.dtd\">\n";
constexpr int kBase64LineWidth = 45;
constexpr size_t kParallelRecordsFrom = 4096;
// A record of the fast reader holds a link's seven properties and perhaps a few more; one with many more is
// left to the general reader, whose hashed dictionary takes any number without a quadratic search.
constexpr qsizetype kMaxRecordPairs = 32;

// ---------------------------------------------------------------------------------------------- writer

// "-#.0##############": fifteen places, trailing zeros dropped but one kept, no leading zero.
QByteArray FormatReal(double value) {
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                      std::chars_format::fixed, 15);
    std::string text(buffer.data(), result.ptr);
    const size_t point = text.find('.');
    size_t last = text.size();
    while (last > point + 2 && text[last - 1] == '0')
        --last;
    text.resize(last);
    if (text.compare(0, 2, "0.") == 0)
        text.erase(0, 1);
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    QByteArray out;
    if (value < 0 && !zero)
        out += '-';
    out += QByteArray::fromStdString(text);
    return out;
}

// The reference that stands for an ASCII character text cannot hold as it is; a carriage return would read
// back as a line feed.
const char* Escape(char32_t c) {
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'\r':
        return "&#13;";
    default:
        return nullptr;
    }
}

// Streams the document straight into UTF-8 bytes, laid out as the document object would be serialised:
// every element on a line of its own, one tab per depth.
class Writer {
public:
    // The document written is within `limits` when WithinLimits says so.
    Writer(bool plist, const Limits& limits)
        : myPlist(plist)
        , myLimits(limits) {}

    bool Write(const VmDictionary& dictionary, bool withDoctype) {
        OpenDocument(withDoctype);
        if (!WriteContainer(VmValue(dictionary), 1))
            return false;
        CloseDocument();
        return true;
    }

    // Whether the reader will take the document written so far.
    bool WithinLimits() const {
        return myLength <= myLimits.maxBytes && myEntries <= myLimits.EntriesFor(myLength);
    }

    void WriteTextRecords(qsizetype count, const std::function<void(qsizetype, TextRecord&)>& record) {
        OpenDocument(true);
        TextRecord pairs;
        for (qsizetype i = 0; i < count; ++i) {
            Indent(1);
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
            AsciiElement("key", digits, size_t(end - digits));
            Indent(1);
            StartTag("dict");
            pairs.clear();
            record(i, pairs);
            myEntries += 1 + pairs.size();
            for (const auto& [key, text] : std::as_const(pairs)) {
                Indent(2);
                TextElement("key", key);
                Indent(2);
                TextElement("string", text);
            }
            Indent(1);
            EndTag("dict");
        }
        CloseDocument();
    }

    QByteArray Result() {
        myOut.resize(myLength);
        return std::move(myOut);
    }

private:
    void OpenDocument(bool withDoctype) {
        Append(kDeclaration);
        if (withDoctype)
            Append(myPlist ? kPlistDoctype : kXmldictDoctype);
        Append(myPlist ? "<plist version=\"1.0\">\n<dict>" : "<xmldict version=\"1.1\">");
    }

    void CloseDocument() {
        Indent(0);
        Append(myPlist ? "</dict>\n</plist>\n" : "</xmldict>\n");
    }

    // Room for `extra` more bytes; the buffer grows by doubling and is cut to size at the end.
    char* Reserve(qsizetype extra) {
        if (myLength + extra > myOut.size())
            myOut.resize(std::max<qsizetype>(myOut.size() * 2, std::max<qsizetype>(myLength + extra, 4096)));
        return myOut.data() + myLength;
    }

    void Append(const char* text, qsizetype length) {
        std::memcpy(Reserve(length), text, size_t(length));
        myLength += length;
    }
    void Append(const char* text) { Append(text, qsizetype(std::strlen(text))); }
    void Append(char c) {
        *Reserve(1) = c;
        ++myLength;
    }

    void Indent(int depth) {
        char* p = Reserve(depth + 1);
        *p++ = '\n';
        std::memset(p, '\t', size_t(depth));
        myLength += depth + 1;
    }

    // Escapes the XML specials, keeps carriage returns from being read back as line feeds, and replaces
    // what XML 1.0 cannot carry with U+FFFD.
    void AppendText(const QString& text) {
        const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
        const char16_t* end = in + text.size();
        // At most five bytes per UTF-16 unit ("&#13;", "&amp;").
        char* const start = Reserve(text.size() * 5);
        char* p = start;
        for (; in < end; ++in) {
            char32_t c = *in;
            if (c < 0x80) {
                if (const char* escape = Escape(c)) {
                    const size_t length = std::strlen(escape);
                    std::memcpy(p, escape, length);
                    p += length;
                    continue;
                }
                if (c >= 0x20 || c == u'\t' || c == u'\n') {
                    *p++ = char(c);
                    continue;
                }
                c = 0xFFFD;
            } else if (QChar::isHighSurrogate(c)) {
                if (in + 1 < end && QChar::isLowSurrogate(in[1])) {
                    c = QChar::surrogateToUcs4(char16_t(c), in[1]);
                    ++in;
                } else {
                    c = 0xFFFD;
                }
            } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
                c = 0xFFFD;
            }
            if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            } else {
                *p++ = char(0xF0 | (c >> 18));
                *p++ = char(0x80 | ((c >> 12) & 0x3F));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            }
        }
        myLength += p - start;
    }

    void StartTag(const char* name) {
        Append('<');
        Append(name);
        Append('>');
    }
    void EndTag(const char* name) {
        Append("</", 2);
        Append(name);
        Append('>');
    }

    void TextElement(const char* name, const QString& text) {
        StartTag(name);
        AppendText(text);
        EndTag(name);
    }

    void AsciiElement(const char* name, const char* text, size_t length) {
        StartTag(name);
        Append(text, qsizetype(length));
        EndTag(name);
    }

    void EmptyElement(const char* name) {
        Append('<');
        Append(name);
        Append("/>", 2);
    }

    void Base64Element(const char* name, const QByteArray& bytes, int depth) {
        StartTag(name);
        const QByteArray encoded = bytes.toBase64();
        for (qsizetype pos = 0; pos < encoded.size(); pos += kBase64LineWidth) {
            Indent(depth);
            Append(encoded.constData() + pos, qMin<qsizetype>(kBase64LineWidth, encoded.size() - pos));
        }
        Indent(depth);
        EndTag(name);
    }

    // Writes the entries or items of a container, each preceded by its line ending and tabs. A container
    // met a second time in one export is written empty, so that shared and cyclic structures end.
    bool WriteContainer(const VmValue& container, int depth) {
        if (depth > kMaxDepth)
            return false;
        const bool isDictionary = container.GetKind() == VmValue::Kind::Dictionary;
        const VmDictionary dictionary = isDictionary ? container.ToDictionary() : VmDictionary();
        const VmArray array = isDictionary ? VmArray() : container.ToArray();
        const void* identity = isDictionary ? dictionary.Identity() : array.Identity();
        if (myWritten.contains(identity))
            return true;
        myWritten.insert(identity);
        const qsizetype count = isDictionary ? dictionary.Count() : array.Count();
        myEntries += count;
        for (qsizetype i = 0; i < count; ++i) {
            if (isDictionary) {
                Indent(depth);
                TextElement("key", dictionary.Key(i));
            }
            Indent(depth);
            if (!WriteValue(isDictionary ? dictionary.ValueAt(i) : array.At(i), depth))
                return false;
        }
        return true;
    }

    bool WriteValue(const VmValue& value, int depth) {
        using Kind = VmValue::Kind;
        switch (value.GetKind()) {
        case Kind::Integer: {
            char buffer[16];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.ToInteger());
            AsciiElement("integer", buffer, size_t(result.ptr - buffer));
            return true;
        }
        case Kind::Real: {
            const double real = value.ToReal();
            if (!std::isfinite(real))
                break;
            const QByteArray text = FormatReal(real);
            AsciiElement("real", text.constData(), size_t(text.size()));
            return true;
        }
        case Kind::Date:
            TextElement("date", value.ToDate().toUTC().toString(Qt::ISODateWithMs));
            return true;
        case Kind::Text:
            TextElement("string", value.ToText());
            return true;
        case Kind::Boolean:
            EmptyElement(value.ToBoolean() ? "true" : "false");
            return true;
        case Kind::Color: {
            if (myPlist)
                break;
            const QByteArray text = '#' + QByteArray::number(value.ToColor().rgb() & 0xFFFFFF, 16).toUpper();
            AsciiElement("color", text.constData(), size_t(text.size()));
            return true;
        }
        case Kind::Dictionary:
        case Kind::Array: {
            const char* name = value.GetKind() == Kind::Dictionary ? "dict" : "array";
            StartTag(name);
            if (!WriteContainer(value, depth + 1))
                return false;
            Indent(depth);
            EndTag(name);
            return true;
        }
        case Kind::Bytes:
            Base64Element("data", value.ToBytes(), depth);
            return true;
        case Kind::File:
            if (myPlist)
                break;
            Base64Element("file", value.ToFile().absoluteFilePath().toUtf8(), depth);
            return true;
        case Kind::Nothing:
        case Kind::Other:
            break;
        }
        EmptyElement(myPlist ? "false" : "null");
        return true;
    }

    bool myPlist;
    const Limits myLimits;
    QByteArray myOut;
    qsizetype myLength = 0;
    qint64 myEntries = 0;
    QSet<const void*> myWritten;
};

// ---------------------------------------------------------------------------------------------- reader

// Element names compare without regard to case; the names as written come first.
bool NameIs(const pugi::xml_node& node, const char* name) {
    const char* actual = node.name();
    return std::strcmp(actual, name) == 0 || qstricmp(actual, name) == 0;
}

// What the writer puts in place of a character XML 1.0 cannot carry.
constexpr char16_t kReplacement = 0xFFFD;

bool Unwritable(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c >= 0xFFFE;
}

// A document may carry such characters (as bytes or references) although the writer never writes them: they
// read as the writer would write them, so that keys differing only there are one key from the start.
QString Writable(QString text) {
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = begin + text.size();
    const char16_t* found = std::find_if(begin, end, Unwritable);
    if (found == end)
        return text;
    for (qsizetype i = found - begin; i < text.size(); ++i) {
        if (Unwritable(text.at(i).unicode()))
            text[i] = QChar(kReplacement);
    }
    return text;
}

// Texts of one ASCII character (every key of a link's record) point into one static table: no allocation,
// and copies of them count no references.
QString FromUtf8(const char* text) {
    if (text[0] > 0 && text[1] == 0) {
        static const std::array<char16_t, 128> characters = [] {
            std::array<char16_t, 128> table{};
            for (size_t c = 0; c < table.size(); ++c)
                table[c] = Unwritable(char16_t(c)) ? kReplacement : char16_t(c);
            return table;
        }();
        return QString::fromRawData(reinterpret_cast<const QChar*>(&characters[size_t(text[0])]), 1);
    }
    return Writable(QString::fromUtf8(text, qsizetype(std::strlen(text))));
}

struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};

// The element's direct children joined: text as text, anything else as its own markup.
QString NodeContents(const pugi::xml_node& element) {
    const pugi::xml_node first = element.first_child();
    if (!first)
        return {};
    if (first.type() == pugi::node_pcdata && !first.next_sibling())
        return FromUtf8(first.value());
    ByteWriter writer;
    for (pugi::xml_node child = first; child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata)
            writer.bytes += child.value();
        else
            child.print(writer, "", pugi::format_raw);
    }
    return Writable(QString::fromUtf8(writer.bytes));
}

// Reads entries into containers. Only containers are descended into, and no deeper than kMaxDepth, so the
// nesting of a hostile document can neither exhaust the stack nor go unnoticed; markup inside a text is
// taken as text without descending.
class Reader {
public:
    explicit Reader(qint64 entries)
        : myEntriesLeft(entries) {}

    // Reads the entries of `element` into the container (a dictionary or an array); false when a value
    // is refused.
    bool ParseXML(const pugi::xml_node& element, VmDictionary* dictionary, VmArray* array) {
        if (++myDepth > kMaxDepth)
            return false;
        const bool read = ParseEntries(element, dictionary, array);
        --myDepth;
        return read;
    }

private:
    bool ParseEntries(const pugi::xml_node& element, VmDictionary* dictionary, VmArray* array) {
        std::optional<QString> pendingKey;
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            if (!pendingKey && NameIs(child, "key")) {
                pendingKey = NodeContents(child);
                continue;
            }
            std::optional<VmValue> value;
            if (!ReadValue(child, dictionary, pendingKey, value))
                return false;
            if (value && (array || pendingKey) && --myEntriesLeft < 0)
                return false;
            if (value) {
                if (array)
                    array->Append(std::move(*value));
                else if (dictionary && pendingKey)
                    dictionary->SetValue(*pendingKey, std::move(*value));
            }
            pendingKey.reset();
        }
        return true;
    }

    bool ReadValue(const pugi::xml_node& child, VmDictionary* dictionary, const std::optional<QString>& key,
                   std::optional<VmValue>& value) {
        const char* name = child.name();
        switch (name[0] | 0x20) {
        case 'n':
            if (NameIs(child, "null"))
                value = VmValue();
            return true;
        case 'i':
            if (NameIs(child, "integer")) {
                const double number = VmLeadingNumber(NodeContents(child));
                if (!(number > double(std::numeric_limits<qint32>::min()) - 1 &&
                      number < double(std::numeric_limits<qint32>::max()) + 1))
                    return false;
                value = VmValue(static_cast<qint32>(number));
            }
            return true;
        case 'r':
            if (NameIs(child, "real"))
                value = VmValue(VmLeadingNumber(NodeContents(child)));
            return true;
        case 'd':
            if (NameIs(child, "date")) {
                const QDateTime date =
                    QDateTime::fromString(NodeContents(child).trimmed(), Qt::ISODateWithMs);
                value = date.isValid() ? VmValue(date) : VmValue();
            } else if (NameIs(child, "dict")) {
                VmDictionary nested;
                if (dictionary && key) {
                    const VmValue existing = dictionary->Value(*key);
                    if (existing.GetKind() == VmValue::Kind::Dictionary)
                        nested = existing.ToDictionary();
                }
                if (!ParseXML(child, &nested, nullptr))
                    return false;
                value = VmValue(nested);
            } else if (NameIs(child, "data")) {
                value = VmValue(QByteArray::fromBase64(NodeContents(child).toLatin1()));
            }
            return true;
        case 's':
            if (NameIs(child, "string"))
                value = VmValue(NodeContents(child));
            return true;
        case 'a':
            if (NameIs(child, "array")) {
                VmArray items;
                if (!ParseXML(child, nullptr, &items))
                    return false;
                value = VmValue(items);
            }
            return true;
        case 'f':
            if (NameIs(child, "false")) {
                value = VmValue(false);
            } else if (NameIs(child, "file")) {
                const QByteArray path = QByteArray::fromBase64(NodeContents(child).toLatin1());
                const QFileInfo file(QString::fromUtf8(path));
                value = !path.isEmpty() && file.isAbsolute() && file.exists() ? VmValue(file) : VmValue();
            }
            return true;
        case 't':
            if (NameIs(child, "true"))
                value = VmValue(true);
            return true;
        case 'c':
            if (NameIs(child, "color")) {
                QString text = NodeContents(child).trimmed();
                if (text.startsWith(u'#'))
                    text.remove(0, 1);
                const uint rgb = text.toUInt(nullptr, 16) & 0xFFFFFF;
                value = VmValue(QColor(QRgb(rgb)));
            }
            return true;
        default:
            return true;
        }
    }

    int myDepth = 0;
    qint64 myEntriesLeft;
};

// Merges read entries into the caller's dictionary: a dictionary read under a key the target already
// holds a dictionary for goes into that one, level by level; everything else replaces.
void MergeInto(VmDictionary& target, const VmDictionary& source) {
    for (qsizetype i = 0; i < source.Count(); ++i) {
        const QString& key = source.Key(i);
        const VmValue& value = source.ValueAt(i);
        if (value.GetKind() == VmValue::Kind::Dictionary) {
            const VmValue existing = target.Value(key);
            if (existing.GetKind() == VmValue::Kind::Dictionary) {
                VmDictionary nested = existing.ToDictionary();
                if (!nested.IsSameObject(value.ToDictionary()))
                    MergeInto(nested, value.ToDictionary());
                continue;
            }
        }
        target.SetValue(key, value);
    }
}

// Whitespace-only text is kept (a string of blanks), and so are comments and processing instructions: inside
// a text value they belong to its content.
constexpr unsigned kReadOptions =
    pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments | pugi::parse_pi;

bool ParseDocument(pugi::xml_document& document, const void* data, size_t size, const Limits& limits) {
    if (qint64(size) > limits.maxBytes)
        return false;
    const pugi::xml_parse_result result = document.load_buffer(data, size, kReadOptions);
    return result.status == pugi::status_ok;
}

} // namespace

// Nesting deeper than the reader takes is a fault of the program, reported as such; a document beyond the
// limits is refused quietly, for the caller to report as it reports a failed save.
void ReportExportFailure() {
    VmProblemReport::Current().ShowError(VmProblemReport::NoMemoryReason(),
                                         QStringLiteral("Location XD/EXX"));
}

std::optional<QByteArray> ExportXMLData(const VmDictionary& dictionary, bool plist, const Limits& limits) {
    Writer writer(plist, limits);
    if (!writer.Write(dictionary, true)) {
        ReportExportFailure();
        return std::nullopt;
    }
    if (!writer.WithinLimits())
        return std::nullopt;
    return writer.Result();
}

QString ExportXMLString(const VmDictionary& dictionary, bool plist) {
    const std::optional<QByteArray> data = ExportXMLData(dictionary, plist);
    return data ? QString::fromUtf8(*data) : QString();
}

std::unique_ptr<pugi::xml_document> ExportXML(const VmDictionary& dictionary, bool plist) {
    Writer writer(plist, Limits());
    if (!writer.Write(dictionary, false)) {
        ReportExportFailure();
        return nullptr;
    }
    if (!writer.WithinLimits())
        return nullptr;
    auto document = std::make_unique<pugi::xml_document>();
    const QByteArray bytes = writer.Result();
    const auto result =
        document->load_buffer(bytes.constData(), size_t(bytes.size()),
                              pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration);
    if (result.status != pugi::status_ok)
        return nullptr;
    return document;
}

bool SaveXML(const VmDictionary& dictionary, const QFileInfo& file, bool plist) {
    const std::optional<QByteArray> data = ExportXMLData(dictionary, plist);
    if (!data)
        return false;
    if (!VmSafeFile::MayReplace(file.absoluteFilePath()))
        return false;
    QSaveFile out(file.absoluteFilePath());
    if (!out.open(QIODevice::WriteOnly) || !VmSafeFile::Write(out, *data) || !VmSafeFile::Commit(out))
        return false;
    VmFileCodes::Clear(file.absoluteFilePath());
    return true;
}

namespace {
// The element whose children are the document's entries, after the checks of root, version and depth; null
// when the document is refused.
pugi::xml_node EntriesOf(const pugi::xml_document& document) {
    const pugi::xml_node root = document.document_element();
    if (!root)
        return {};
    const bool plist = NameIs(root, "plist");
    pugi::xml_node entries = root;
    double limit = 1.1;
    if (plist) {
        entries =
            root.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
        if (!entries || !NameIs(entries, "dict"))
            return {};
        limit = 1.0;
    }
    if (VmLeadingNumber(FromUtf8(root.attribute("version").value())) > limit)
        return {};
    return entries;
}

pugi::xml_node NextElement(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

// The text of an element that holds nothing but text (or nothing), without building a string; null for
// any other content.
const char* PlainText(const pugi::xml_node& element) {
    const pugi::xml_node first = element.first_child();
    if (!first)
        return "";
    return first.type() == pugi::node_pcdata && !first.next_sibling() ? first.value() : nullptr;
}

// The record elements of entries that stand under firstIndex, firstIndex + 1, ... in order; false when any
// entry is not a dictionary under its index.
bool GatherRecords(const pugi::xml_node& entries, std::vector<pugi::xml_node>& records,
                   qint64 firstIndex = 0) {
    char expected[24];
    for (pugi::xml_node key = NextElement(entries.first_child()); key;) {
        const pugi::xml_node element = NextElement(key.next_sibling());
        const auto end =
            std::to_chars(expected, expected + sizeof expected - 1, firstIndex + qint64(records.size())).ptr;
        *end = 0;
        const char* keyText = element ? PlainText(key) : nullptr;
        if (!keyText || std::strcmp(keyText, expected) != 0 || !NameIs(key, "key") ||
            !NameIs(element, "dict"))
            return false;
        records.push_back(element);
        key = NextElement(element.next_sibling());
    }
    return true;
}

// Hands records [from, to) to `record`, as the records firstIndex + from, ..., while each is a dictionary of
// texts under distinct keys; false at the first of another shape.
bool ReadRecords(const std::vector<pugi::xml_node>& records, size_t from, size_t to,
                 const std::function<void(qsizetype, TextRecord&)>& record, std::atomic<qint64>& entriesLeft,
                 qint64 firstIndex = 0) {
    TextRecord pairs;
    for (size_t i = from; i < to; ++i) {
        if (i > from && entriesLeft.fetch_sub(pairs.size(), std::memory_order_relaxed) < pairs.size())
            return false;
        pairs.clear();
        for (pugi::xml_node name = NextElement(records[i].first_child()); name;) {
            const pugi::xml_node text = NextElement(name.next_sibling());
            if (!text || !NameIs(name, "key") || !NameIs(text, "string") || pairs.size() >= kMaxRecordPairs)
                return false;
            QString property = NodeContents(name);
            for (const auto& pair : std::as_const(pairs)) {
                if (pair.first.compare(property, Qt::CaseInsensitive) == 0)
                    return false;
            }
            pairs.append({std::move(property), NodeContents(text)});
            name = NextElement(text.next_sibling());
        }
        record(qsizetype(firstIndex + qint64(i)), pairs);
    }
    return entriesLeft.fetch_sub(pairs.size(), std::memory_order_relaxed) >= pairs.size();
}

// ------------------------------------------------------------------------------ records read in pieces

// A list of records as the writer lays it out is read a piece of whole records at a time, so that the parsed
// form of only one piece per thread is ever in memory (a parsed document takes several times its text), and
// the memory of one piece's parse is reused for the next. A piece is cut just before a record's key that
// follows the end of a record, where text of the writer's layout is always between two entries of the list. A
// piece must parse as a fragment whose entries are the records it holds: a cut that falls inside anything
// else (a comment, a CDATA section, an unclosed element) makes its piece fail, and the whole text is then
// read as one document, so that no text reads in pieces otherwise than it reads whole.
constexpr size_t kPieceBytes = 64 * 1024;
constexpr std::string_view kCut = "</dict>\n\t<key>";
// The cut stands after the end of the record before it.
constexpr size_t kCutOffset = 7;
constexpr std::string_view kRecordKey = "\n\t<key>";
constexpr std::string_view kRecordsEnd = "\n</xmldict>\n";

// The record index written after a cut (or at the start of the list); nothing when it is not a plain
// number.
std::optional<qint64> IndexAt(std::string_view text) {
    if (!text.starts_with(kRecordKey))
        return std::nullopt;
    text.remove_prefix(kRecordKey.size());
    qint64 index = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + std::min<size_t>(text.size(), 19), index);
    if (error != std::errc() || index < 0 ||
        !std::string_view(end, size_t(text.data() + text.size() - end)).starts_with("</key>"))
        return std::nullopt;
    return index;
}

struct Piece {
    std::string_view text;
    // The index of its first record as written: a claim until the pieces before it have been read.
    qint64 firstIndex = 0;
};

// Reads consecutive pieces into `record`; the index after the last record read, or nothing when a piece is
// not a fragment of whole records as the writer lays them out.
std::optional<qint64> ReadPieces(const Piece* begin, const Piece* end, qint64 count,
                                 const std::function<void(qsizetype, TextRecord&)>& record,
                                 std::atomic<qint64>& entriesLeft) {
    constexpr unsigned options =
        kReadOptions | pugi::parse_fragment | pugi::parse_declaration | pugi::parse_doctype;
    std::vector<char> buffer;
    pugi::xml_document document;
    std::vector<pugi::xml_node> records;
    qint64 next = begin->firstIndex;
    for (const Piece* piece = begin; piece < end; ++piece) {
        // A NUL would end the parse early here, and the whole text's parse elsewhere.
        if (std::memchr(piece->text.data(), 0, piece->text.size()))
            return std::nullopt;
        // Parsed from a copy, so that the text stays as it was for the reading of the whole.
        buffer.assign(piece->text.begin(), piece->text.end());
        if (document.load_buffer_inplace(buffer.data(), buffer.size(), options, pugi::encoding_utf8).status !=
            pugi::status_ok)
            return std::nullopt;
        // What may stand between the entries of the whole document's root element, and nothing else.
        for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
            const pugi::xml_node_type type = node.type();
            if (type != pugi::node_element && type != pugi::node_pcdata && type != pugi::node_cdata &&
                type != pugi::node_comment && type != pugi::node_pi)
                return std::nullopt;
        }
        records.clear();
        if (!GatherRecords(document, records, next) || qint64(records.size()) > count - next ||
            !ReadRecords(records, 0, records.size(), record, entriesLeft, next))
            return std::nullopt;
        next += qint64(records.size());
    }
    return next;
}

// Reads the text in pieces when it is a list of records in the writer's own layout; false when it is not, or
// when any piece does not read as records (whatever `record` was handed is then to be dropped).
bool ReadWriterRecords(const QByteArray& data, const std::function<bool(qsizetype)>& count,
                       const std::function<void(qsizetype, TextRecord&)>& record, qint64 maxRecordBytes,
                       const Limits& limits, bool& overBudget, BoundBroken& broken) {
    static const std::string prefix =
        std::string(kDeclaration) + kXmldictDoctype + "<xmldict version=\"1.1\">";
    const std::string_view text(data.constData(), size_t(data.size()));
    if (text.size() < 2 * kPieceBytes || !text.starts_with(prefix) || !text.ends_with(kRecordsEnd))
        return false;
    const std::string_view list =
        text.substr(prefix.size(), text.size() - prefix.size() - kRecordsEnd.size());
    // The last record's index tells the count; the reading checks it.
    const size_t lastKey = list.rfind(kRecordKey);
    const std::optional<qint64> last =
        lastKey == std::string_view::npos ? std::nullopt : IndexAt(list.substr(lastKey));
    if (!last || *last >= limits.EntriesFor(data.size()))
        return false;
    const qint64 records = *last + 1;

    std::vector<Piece> pieces;
    for (size_t start = 0; start < list.size();) {
        size_t cut =
            start + kPieceBytes < list.size() ? list.find(kCut, start + kPieceBytes) : std::string_view::npos;
        cut = cut == std::string_view::npos ? list.size() : cut + kCutOffset;
        const std::optional<qint64> first =
            start == 0 ? std::optional<qint64>(0) : IndexAt(list.substr(start));
        if (!first)
            return false;
        // A piece ends at the first record's end past its length: one longer holds a record longer than the
        // rest of it, whose texts would all be made at once.
        if (maxRecordBytes >= 0 && cut - start > kPieceBytes + size_t(maxRecordBytes)) {
            overBudget = true;
            broken.bound = BoundBroken::Bound::RecordBytes;
            return false;
        }
        pieces.push_back({list.substr(start, cut - start), *first});
        start = cut;
    }
    // Every record and property counts against what the document may make, as when it is read whole.
    std::atomic<qint64> entriesLeft = limits.EntriesFor(data.size()) - records;
    if (!count(qsizetype(records))) {
        overBudget = true;
        return false;
    }
    const Piece* const begin = pieces.data();
    const Piece* const end = begin + pieces.size();
    const Piece* const half = std::thread::hardware_concurrency() > 1 ? begin + pieces.size() / 2 : end;
    std::optional<qint64> secondHalf = records;
    std::optional<qint64> firstHalf;
    const auto readFirstHalf = [&] {
        firstHalf = ReadPieces(begin, half, records, record, entriesLeft);
    };
    if (half < end)
        VmSlices::RunBeside(readFirstHalf,
                            [&] { secondHalf = ReadPieces(half, end, records, record, entriesLeft); });
    else
        readFirstHalf();
    // The second half started where the records written said it did.
    if (firstHalf && secondHalf && *firstHalf == (half < end ? half->firstIndex : records) &&
        *secondHalf == records && entriesLeft >= 0)
        return true;
    // What was read goes before the text is read whole.
    count(0);
    return false;
}
} // namespace

namespace {
bool LoadParsed(VmDictionary& target, const pugi::xml_document& document, qint64 bytes,
                const Limits& limits) {
    const pugi::xml_node entries = EntriesOf(document);
    if (!entries)
        return false;
    VmDictionary staged;
    Reader reader(limits.EntriesFor(bytes));
    if (!reader.ParseXML(entries, &staged, nullptr))
        return false;
    if (target.Count() == 0)
        target.AdoptEntriesOf(staged);
    else
        MergeInto(target, staged);
    return true;
}
} // namespace

bool LoadXML(VmDictionary& target, const pugi::xml_document& document) {
    // The document is already in memory: what it makes is bounded by what it holds.
    const Limits limits;
    return LoadParsed(target, document, limits.maxBytes, limits);
}

bool LoadXMLData(VmDictionary& target, const QByteArray& data, const Limits& limits) {
    pugi::xml_document document;
    if (!ParseDocument(document, data.constData(), size_t(data.size()), limits))
        return false;
    return LoadParsed(target, document, data.size(), limits);
}

bool LoadXML(VmDictionary& target, const QString& text, const Limits& limits) {
    if (text.size() > limits.maxBytes)
        return false;
    const QByteArray data = text.toUtf8();
    pugi::xml_document document;
    if (qint64(data.size()) > limits.maxBytes)
        return false;
    const auto result =
        document.load_buffer(data.constData(), size_t(data.size()), kReadOptions, pugi::encoding_utf8);
    if (result.status != pugi::status_ok)
        return false;
    return LoadParsed(target, document, data.size(), limits);
}

bool LoadXML(VmDictionary& target, const QFileInfo& file) {
    QFile in;
    if (!VmSafeFile::OpenRegular(in, file.absoluteFilePath()))
        return false;
    if (in.size() > Limits().maxBytes)
        return false;
    // Read up to one byte past the size seen, so that a file growing meanwhile is refused, not read on.
    const QByteArray data = in.read(in.size() + 1);
    if (data.size() != in.size() || in.error() != QFileDevice::NoError)
        return false;
    return LoadXMLData(target, data);
}

std::optional<QByteArray> ExportTextRecords(qsizetype count, bool plist,
                                            const std::function<void(qsizetype, TextRecord&)>& record,
                                            const Limits& limits) {
    Writer writer(plist, limits);
    writer.WriteTextRecords(count, record);
    if (!writer.WithinLimits())
        return std::nullopt;
    return writer.Result();
}

qint64 MarkupCount(const QByteArray& data) {
    return qint64(std::count(data.cbegin(), data.cend(), '<'));
}

RecordsRead LoadTextRecords(QByteArray data, const std::function<bool(qsizetype)>& count,
                            const std::function<void(qsizetype, TextRecord&)>& record, VmDictionary& other,
                            const RecordBounds& bounds, BoundBroken* broken, const Limits& limits) {
    const qint64 bytes = data.size();
    if (bytes > limits.maxBytes)
        return RecordsRead::Refused;
    BoundBroken ignored;
    BoundBroken& told = broken ? *broken : ignored;
    told = {};
    bool overBudget = false;
    if (ReadWriterRecords(data, count, record, bounds.recordBytes, limits, overBudget, told))
        return RecordsRead::AsRecords;
    if (overBudget)
        return RecordsRead::OverBudget;
    // What the whole parse below makes grows with the markup: a budget bounds it before anything is made.
    if (bounds.wholeBytes >= 0 && bytes > bounds.wholeBytes) {
        told = {BoundBroken::Bound::WholeBytes, bytes};
        return RecordsRead::OverBudget;
    }
    if (bounds.markup >= 0) {
        if (const qint64 markup = MarkupCount(data); markup > bounds.markup) {
            told = {BoundBroken::Bound::Markup, markup};
            return RecordsRead::OverBudget;
        }
    }
    // Parsed in place: the document points into `data`, which outlives it.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(data.data(), size_t(data.size()), kReadOptions);
    if (parsed.status != pugi::status_ok)
        return RecordsRead::Refused;
    const pugi::xml_node entries = EntriesOf(document);
    if (!entries)
        return RecordsRead::Refused;
    std::vector<pugi::xml_node> records;
    bool asRecords = GatherRecords(entries, records);
    bool counted = false;
    // Every record and property counts against what the document may make.
    std::atomic<qint64> entriesLeft = limits.EntriesFor(bytes) - qint64(records.size());
    if (entriesLeft < 0)
        return RecordsRead::Refused;
    if (asRecords) {
        if (!count(qsizetype(records.size())))
            return RecordsRead::OverBudget;
        counted = true;
        // Large lists are read by two threads, each handing over its own half.
        if (records.size() >= kParallelRecordsFrom && std::thread::hardware_concurrency() > 1) {
            const size_t half = records.size() / 2;
            bool firstHalf = false;
            bool secondHalf = false;
            VmSlices::RunBeside(
                [&] { firstHalf = ReadRecords(records, 0, half, record, entriesLeft); },
                [&] { secondHalf = ReadRecords(records, half, records.size(), record, entriesLeft); });
            asRecords = firstHalf && secondHalf;
        } else {
            asRecords = ReadRecords(records, 0, records.size(), record, entriesLeft);
        }
    }
    if (entriesLeft < 0)
        return RecordsRead::Refused;
    if (asRecords)
        return RecordsRead::AsRecords;
    // What was handed over goes before the dictionary of the whole is made beside the parsed text: a record
    // of another shape at the end of the list must not leave every link made twice over.
    if (counted)
        count(0);
    std::vector<pugi::xml_node>().swap(records);
    return LoadParsed(other, document, bytes, limits) ? RecordsRead::AsDictionary : RecordsRead::Refused;
}

} // namespace XMLDictionary
