#pragma once

#include "model/VmDictionary.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pugi {
class xml_document;
}

// Writes a dictionary of values as an XML document and reads one back, in two document types: the Apple
// property list 1.0 (`plist` true; the preference file) and the xmldict 1.1 document (`plist` false; the
// collection document's members and the sharing texts). Keys always read back as text.
namespace XMLDictionary {

// Nesting of containers the reader and writer take.
constexpr int kMaxDepth = 64;

// What a document may make in memory, so that no document can exhaust it: the reader refuses beyond these,
// and the writer refuses to write what the reader would refuse. An entry is a record, a property, a
// dictionary entry or a list item; every entry the writer lays out takes at least 29 bytes of text unless it
// is a small value in a general dictionary or list (a preference, a group's property), which the free
// entries cover. A document packed denser than that can only come from elsewhere. The program reads and
// writes within these figures; a reading or writing given other limits (a test's, to show them at work on
// small documents) keeps to those.
struct Limits {
    // Bytes of one document's text; far above the 3.5 GB that 10 million links take.
    qint64 maxBytes = qint64(8) * 1024 * 1024 * 1024;
    qint64 freeEntries = 100'000;
    qint64 bytesPerEntry = 28;
    // Entries a document of `bytes` bytes may hold.
    qint64 EntriesFor(qint64 bytes) const { return freeEntries + bytes / bytesPerEntry; }
};
// The document as UTF-8 text with its DOCTYPE line; nothing when the dictionary nests deeper than kMaxDepth
// (reported as a fault) or the document would exceed the limits (not reported: the caller says so).
std::optional<QByteArray> ExportXMLData(const VmDictionary& dictionary, bool plist,
                                        const Limits& limits = {});
// The same as text; the empty text after a failure.
QString ExportXMLString(const VmDictionary& dictionary, bool plist);
// The document object with its layout text in place and no DOCTYPE; null after a failure.
std::unique_ptr<pugi::xml_document> ExportXML(const VmDictionary& dictionary, bool plist);
// Replaces the file atomically with the document; false when the file could not be written, in which case
// the old file is left as it was. Clears the file's type and creator codes.
bool SaveXML(const VmDictionary& dictionary, const QFileInfo& file, bool plist);

// Reads a document into `target`, adding and replacing entries and merging nested dictionaries into those
// the target already holds under the same key. False when the document was refused (not well-formed, a
// root or version it does not take, deeper than kMaxDepth, beyond the limits, an integer outside 32 bits,
// a file that is not a regular file); the target is then left untouched. Characters XML 1.0 cannot carry
// read as U+FFFD, as the writer writes them, so that what is shown is what will be saved.
bool LoadXML(VmDictionary& target, const QString& text, const Limits& limits = {});
bool LoadXML(VmDictionary& target, const QFileInfo& file);
bool LoadXML(VmDictionary& target, const pugi::xml_document& document);
bool LoadXMLData(VmDictionary& target, const QByteArray& data, const Limits& limits = {});

// A record whose properties are all texts, as a link's are: its (key, text) pairs in order.
using TextRecord = QList<std::pair<QString, QString>>;

// Lists of records without a dictionary per record, for the collection's links. The document is the one of
// the dictionary that maps "0" to count - 1 to the records' property dictionaries, byte for byte as
// ExportXMLData writes it. `record` fills the pairs of record i into an emptied list. Nothing when the
// document would exceed the limits.
std::optional<QByteArray> ExportTextRecords(qsizetype count, bool plist,
                                            const std::function<void(qsizetype, TextRecord&)>& record,
                                            const Limits& limits = {});
// Reads such a document when every entry is a dictionary of texts under distinct keys and the entries
// stand under "0", "1", ... in order: `count` is told the number of records before any is made, and may
// refuse them (false: the document is refused as over its budget); then `record` is handed each record's
// index and pairs, possibly from two threads at once (it may touch only what belongs to that index, and may
// move the texts out). `count` may be told again when a first reading was given up: what `record` was
// handed before is then to be dropped. A document of any other shape is read into `other` as LoadXMLData
// would; when records were counted, `count` is first told 0, and whatever `record` was handed is to be
// dropped then, before the dictionary is made. A document beyond `bounds` is refused as over its budget.
enum class RecordsRead { Refused, OverBudget, AsRecords, AsDictionary };
// What a reading may take, each bound checked when 0 or above: the "<" and the bytes of a document that has
// to be parsed whole (not in the writer's own layout), and the bytes of one record in the writer's layout
// (whose texts are made at once).
struct RecordBounds {
    qint64 markup = -1;
    qint64 wholeBytes = -1;
    qint64 recordBytes = -1;
};
// Which bound refused a reading as over its budget, and what the text holds against it (-1 when not
// counted): the text or the markup of a document read whole, or the text of one record. None when `count`
// refused the records.
struct BoundBroken {
    enum class Bound { None, Markup, WholeBytes, RecordBytes };
    Bound bound = Bound::None;
    qint64 found = -1;
};
RecordsRead LoadTextRecords(QByteArray data, const std::function<bool(qsizetype)>& count,
                            const std::function<void(qsizetype, TextRecord&)>& record, VmDictionary& other,
                            const RecordBounds& bounds = {}, BoundBroken* broken = nullptr,
                            const Limits& limits = {});
// How many "<" the text holds: what parsing it whole makes grows with that.
qint64 MarkupCount(const QByteArray& data);

} // namespace XMLDictionary
