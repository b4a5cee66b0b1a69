#include "XMLDictionary.h"

#include "core/TraceWindow.h"
#include "model/VmFileCodes.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <pugixml.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace XMLDictionary {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr char kPlistDoctype[] = "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
constexpr char kXmldictDoctype[] = "<!DOCTYPE xmldict PUBLIC \"-//Harvenlok//DTD XMLDICT 1.1//EN\" "
                                   "\"http://www.velmorat.example/DTDs/XMLDictionary-1.1.dtd\">\n";
constexpr int kBase64LineWidth = 45;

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

// Streams the document straight into UTF-8 bytes, laid out as the document object would be serialised:
// every element on a line of its own, one tab per depth.
class Writer {
public:
    explicit Writer(bool plist)
        : myPlist(plist) {}

    bool Write(const VmDictionary& dictionary, bool withDoctype) {
        Append(kDeclaration);
        if (withDoctype)
            Append(myPlist ? kPlistDoctype : kXmldictDoctype);
        Append(myPlist ? "<plist version=\"1.0\">\n<dict>" : "<xmldict version=\"1.1\">");
        if (!WriteContainer(VmValue(dictionary), 1))
            return false;
        Indent(0);
        Append(myPlist ? "</dict>\n</plist>\n" : "</xmldict>\n");
        return true;
    }

    QByteArray Result() {
        myOut.resize(myLength);
        return std::move(myOut);
    }

private:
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
                switch (c) {
                case u'&':
                    std::memcpy(p, "&amp;", 5);
                    p += 5;
                    continue;
                case u'<':
                    std::memcpy(p, "&lt;", 4);
                    p += 4;
                    continue;
                case u'>':
                    std::memcpy(p, "&gt;", 4);
                    p += 4;
                    continue;
                case u'\r':
                    std::memcpy(p, "&#13;", 5);
                    p += 5;
                    continue;
                default:
                    if (c >= 0x20 || c == u'\t' || c == u'\n') {
                        *p++ = char(c);
                        continue;
                    }
                    c = 0xFFFD;
                }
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
    QByteArray myOut;
    qsizetype myLength = 0;
    QSet<const void*> myWritten;
};

// ---------------------------------------------------------------------------------------------- reader

bool NameIs(const pugi::xml_node& node, const char* name) {
    return qstricmp(node.name(), name) == 0;
}

QString FromUtf8(const char* text) {
    return QString::fromUtf8(text, qsizetype(std::strlen(text)));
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
    return QString::fromUtf8(writer.bytes);
}

// Whether no element lies deeper than `limit` levels, the root being level 1. Walks without recursion, so a
// hostile document cannot exhaust the stack here.
bool WithinDepth(const pugi::xml_node& root, int limit) {
    pugi::xml_node node = root;
    int depth = 1;
    for (;;) {
        if (node.type() == pugi::node_element && depth > limit)
            return false;
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node == root)
            return true;
        node = node.next_sibling();
    }
}

class Reader {
public:
    // Reads the entries of `element` into the container (a dictionary or an array); false when a value
    // is refused.
    bool ParseXML(const pugi::xml_node& element, VmDictionary* dictionary, VmArray* array) {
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
            if (value) {
                if (array)
                    array->Append(*value);
                else if (dictionary && pendingKey)
                    dictionary->SetValue(*pendingKey, *value);
            }
            pendingKey.reset();
        }
        return true;
    }

private:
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

bool ParseDocument(pugi::xml_document& document, const void* data, size_t size) {
    if (qint64(size) > kMaxDocumentBytes)
        return false;
    const pugi::xml_parse_result result =
        document.load_buffer(data, size, pugi::parse_default | pugi::parse_ws_pcdata_single);
    return result.status == pugi::status_ok;
}

} // namespace

// Nothing but nesting deeper than the reader takes makes an export fail.
void ReportExportFailure() {
    TraceWindow::Instance()->ShowError(
        QStringLiteral("The application failed to request new memory from your system."),
        QStringLiteral("Location XD/EXX"));
}

std::optional<QByteArray> ExportXMLData(const VmDictionary& dictionary, bool plist) {
    Writer writer(plist);
    if (!writer.Write(dictionary, true)) {
        ReportExportFailure();
        return std::nullopt;
    }
    return writer.Result();
}

QString ExportXMLString(const VmDictionary& dictionary, bool plist) {
    const std::optional<QByteArray> data = ExportXMLData(dictionary, plist);
    return data ? QString::fromUtf8(*data) : QString();
}

std::unique_ptr<pugi::xml_document> ExportXML(const VmDictionary& dictionary, bool plist) {
    Writer writer(plist);
    if (!writer.Write(dictionary, false)) {
        ReportExportFailure();
        return nullptr;
    }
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
    QSaveFile out(file.absoluteFilePath());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(*data) != data->size()) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit())
        return false;
    VmFileCodes::Clear(file.absoluteFilePath());
    return true;
}

bool LoadXML(VmDictionary& target, const pugi::xml_document& document) {
    const pugi::xml_node root = document.document_element();
    if (!root)
        return false;
    const bool plist = NameIs(root, "plist");
    pugi::xml_node entries = root;
    double limit = 1.1;
    if (plist) {
        entries =
            root.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
        if (!entries || !NameIs(entries, "dict"))
            return false;
        limit = 1.0;
    }
    if (VmLeadingNumber(FromUtf8(root.attribute("version").value())) > limit)
        return false;
    if (!WithinDepth(root, kMaxDepth + (plist ? 2 : 1)))
        return false;
    VmDictionary staged;
    Reader reader;
    if (!reader.ParseXML(entries, &staged, nullptr))
        return false;
    if (target.Count() == 0)
        target.AdoptEntriesOf(staged);
    else
        MergeInto(target, staged);
    return true;
}

bool LoadXMLData(VmDictionary& target, const QByteArray& data) {
    pugi::xml_document document;
    if (!ParseDocument(document, data.constData(), size_t(data.size())))
        return false;
    return LoadXML(target, document);
}

bool LoadXML(VmDictionary& target, const QString& text) {
    const QByteArray data = text.toUtf8();
    pugi::xml_document document;
    if (qint64(data.size()) > kMaxDocumentBytes)
        return false;
    const auto result =
        document.load_buffer(data.constData(), size_t(data.size()),
                             pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (result.status != pugi::status_ok)
        return false;
    return LoadXML(target, document);
}

bool LoadXML(VmDictionary& target, const QFileInfo& file) {
    QFile in(file.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return false;
    if (in.size() > kMaxDocumentBytes)
        return false;
    return LoadXMLData(target, in.readAll());
}

} // namespace XMLDictionary
