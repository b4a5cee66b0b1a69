/*
 * Implements a link record whose texts live together in one block from malloc. The block starts
 * with a header word whose low 16 bits mark the present fields and whose high 16 bits hold flags.
 * After it comes one cumulative end offset per present text, then the UTF-16 characters of all
 * texts placed end to end. Every change goes through SetTexts, which builds a whole new block and
 * swaps it in, recomputing the address hash when the folded address changes. SetProperty and
 * SetBooleanProperty then notify each VmUrlManager the record is registered with in VmURLStores.
 * Records are read from key–value pairs through Gather and Assign. The kind tests match lower-case
 * patterns against the folded address.
 */
#include "VmURL.h"

#include "core/VmTools.h"
#include "model/VmEditors.h"
#include "model/VmUrlManager.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

using namespace Qt::Literals::StringLiterals;

namespace {
// Patterns per kind, lower case, looked for anywhere in the address. Kind 4 keeps the empty element of its
// original list; an empty pattern never matches.
const std::array<QList<QString>, 10>& KindPatterns() {
    // Built once, on first use, by splitting each comma-separated list.
    static const std::array<QList<QString>, 10> patterns = [] {
        const std::array<QString, 10> lists = {
            u".sit,.sitx,.dmg,.tar,.gz,.hqx,.bin"_s,
            u".gif,.jpg,.jpeg,.png,.tiff,.wmf,.bmp"_s,
            u"file://"_s,
            u".mov,.qt,.movie,.moov,.wmf,.mp3,.avi,.mpeg,.mpg,,.aiff"_s,
            u"mailto:"_s,
            u"http://,https://,ftp://"_s,
            u".zip,.rar"_s,
            u".bzip,.gz,.tar,.zip"_s,
            u"aim:"_s,
            u".mp3"_s,
        };
        std::array<QList<QString>, 10> split;
        for (size_t i = 0; i < lists.size(); ++i)
            split[i] = lists[i].split(u',');
        return split;
    }();
    return patterns;
}

const QString kKeyURL = u"1"_s;
const QString kKeyRelatedTo = u"2"_s;
const QString kKeyTitle = u"3"_s;
const QString kKeyKeywords = u"4"_s;
const QString kKeyLastDownload = u"5"_s;
const QString kKeyTextColor = u"6"_s;
const QString kKeyQuickJump = u"7"_s;
const QString kNever = u"Never"_s;
const QString kTrue = u"true"_s;
const QString kNewFile = u"New File"_s;

// The field of keys "1" to "6" (they are listed in the fields' order); -1 for any other key.
int FieldOfKey(const QString& key) {
    // For example, "3" gives 2. Both "0" and "10" give -1; "10" does because only one-character
    // keys are accepted.
    return key.size() == 1 && key[0] >= u'1' && key[0] <= u'6' ? key[0].unicode() - u'1' : -1;
}

// The low 16 bits of the header word are presence bits, one per field; flags are stored shifted
// above them.
constexpr quint32 kPresentBits = 0xFFFF;
} // namespace

// ------------------------------------------------------------------------------------ the stores of a record

VmURLStores::~VmURLStores() {
    // myBits is either 0, one store pointer held inline, or a heap vector pointer tagged with the
    // kList bit. Only the vector is owned.
    if (myBits & kList)
        delete List();
}

void VmURLStores::Add(VmUrlManager* store) {
    // The first store is held inline, with no allocation.
    if (myBits == 0) {
        myBits = reinterpret_cast<quintptr>(store);
        return;
    }
    if (!(myBits & kList)) {
        // On the second store, the inline pointer moves into a new vector, which is tagged with
        // kList. Duplicates are not checked, so adding the same store twice holds it twice.
        auto* list = new std::vector<VmUrlManager*>{reinterpret_cast<VmUrlManager*>(myBits)};
        myBits = reinterpret_cast<quintptr>(list) | kList;
    }
    List()->push_back(store);
}

void VmURLStores::Remove(VmUrlManager* store) {
    // When only one store is held inline, removing a store that is not held changes nothing.
    if (!(myBits & kList)) {
        if (myBits == reinterpret_cast<quintptr>(store))
            myBits = 0;
        return;
    }
    std::vector<VmUrlManager*>* list = List();
    // Only the first matching entry is erased.
    const auto found = std::find(list->begin(), list->end(), store);
    if (found != list->end())
        list->erase(found);
    // When one store or none remains, the record goes back to the inline form and the vector is
    // freed.
    if (list->size() <= 1) {
        myBits = list->empty() ? 0 : reinterpret_cast<quintptr>(list->front());
        delete list;
    }
}

// ------------------------------------------------------------------------------------ the block of texts

void VmURL::FreeBlock::operator()(quint32* block) const {
    // The block comes from std::malloc, so it must be released with std::free, not delete.
    std::free(block);
}

namespace {
size_t BlockBytes(const quint32* block) {
    const int present = std::popcount(*block & kPresentBits);
    // The last end offset, block[present], is the total number of characters. For example, with
    // address "ab" and title "xyz" present, the ends are 2 and 5, so the size is 4 × 3 + 2 × 5 =
    // 22 bytes.
    return sizeof(quint32) * size_t(1 + present) + sizeof(char16_t) * (present ? block[present] : 0);
}
} // namespace

size_t VmURL::MemoryBytes() const {
    // A record with no block costs only sizeof(VmURL).
    return sizeof(VmURL) + (myTexts ? BlockBytes(myTexts.get()) : 0);
}

VmURL::FieldTexts VmURL::Texts() const {
    FieldTexts texts;
    for (int field = 0; field < kFoldedAddress; ++field)
        texts[size_t(field)] = Text(Field(field));
    texts[kFoldedAddress] = FoldedAddress();
    texts[kFoldedKeywords] = FoldedKeywords();
    return texts;
}

bool VmURL::SetTexts(FieldTexts texts, quint32 flags) {
    // A folded text equal to its source is not stored, so text with nothing to fold is kept only
    // once.
    if (texts[kFoldedAddress] == texts[kAddress])
        texts[kFoldedAddress] = {};
    if (texts[kFoldedKeywords] == texts[kKeywords])
        texts[kFoldedKeywords] = {};
    quint32 present = 0;
    qsizetype characters = 0;
    for (size_t field = 0; field < texts.size(); ++field) {
        if (!texts[field].isEmpty()) {
            present |= 1u << field;
            characters += texts[field].size();
        }
    }
    Q_ASSERT(characters <= qsizetype(std::numeric_limits<quint32>::max()));
    Block block;
    // With no text and no flag, no block is made and myTexts becomes null.
    if (present != 0 || flags != 0) {
        const int count = std::popcount(present);
        void* memory =
            std::malloc(sizeof(quint32) * size_t(1 + count) + sizeof(char16_t) * size_t(characters));
        // If malloc fails, bad_alloc is thrown before the swap, so the record keeps its old texts.
        if (!memory)
            throw std::bad_alloc();
        block.reset(static_cast<quint32*>(memory));
        quint32* const words = block.get();
        // For example, if only the first and third fields are present with no flags, the header
        // word is 0b101, followed by two end offsets.
        words[0] = present | flags << 16;
        auto* const out = reinterpret_cast<char16_t*>(words + 1 + count);
        quint32 end = 0;
        int index = 0;
        // Texts are written in field order, so the end offset of a present field sits at its rank
        // among the present fields.
        for (const QStringView text : texts) {
            if (text.isEmpty())
                continue;
            std::memcpy(out + end, text.utf16(), sizeof(char16_t) * size_t(text.size()));
            end += quint32(text.size());
            words[1 + index++] = end;
        }
    }
    // The old block holds the texts given until it is replaced.
    const QStringView before = FoldedAddress();
    std::swap(myTexts, block);
    const QStringView after = FoldedAddress();
    const bool changed = before != after;
    if (changed)
        myAddressHash = qHash(after);
    return changed;
}

// ------------------------------------------------------------------------------------ new records

VmURL::VmURL() {
    Init(QString(), QString(), QString());
}

VmURL::VmURL(const QString& address) {
    Init(address, QString(), QString());
}

VmURL::VmURL(const QString& address, const QString& title, const QString& keywords) {
    Init(address, title, keywords);
}

VmURL::VmURL(const QString& address, const QString& title, const QString& keywords, const QString&) {
    Init(address, title, keywords);
}

VmURL::VmURL(const VmDictionary& properties) {
    PropertyTexts texts;
    quint32 flags = 0;
    // Keys other than "1" to "7" are ignored. When a key repeats, the later value wins.
    for (qsizetype i = 0; i < properties.Count(); ++i)
        Gather(properties.Key(i), properties.ValueAt(i).ToText(), texts, flags);
    Assign(texts, flags);
}

VmURL::VmURL(XMLDictionary::TextRecord&& properties) {
    PropertyTexts texts;
    quint32 flags = 0;
    // Values are moved out, so the caller's record is left holding moved-from texts.
    for (auto& [key, value] : properties)
        Gather(key, std::move(value), texts, flags);
    Assign(texts, flags);
}

void VmURL::Gather(const QString& key, QString value, PropertyTexts& texts, quint32& flags) {
    if (key == kKeyQuickJump) {
        // The comparison ignores case, so "TRUE" also sets the flag; any other text clears it.
        flags = value.compare(kTrue, Qt::CaseInsensitive) == 0 ? flags | kQuickJump : flags & ~kQuickJump;
        return;
    }
    const int field = FieldOfKey(key);
    if (field < 0)
        return;
    if (field == kLastDownload) {
        // "Never" is held as a cleared flag with no text, while any other value sets the flag. An
        // empty value therefore still counts as a download time.
        const bool never = value == kNever;
        flags = never ? flags & ~kLastDownloadSet : flags | kLastDownloadSet;
        if (never)
            value = QString();
    }
    texts[size_t(field)] = std::move(value);
}

void VmURL::Assign(const PropertyTexts& texts, quint32 flags) {
    FieldTexts views;
    for (size_t field = 0; field < texts.size(); ++field)
        views[field] = texts[field];
    // Folding leaves a text that has nothing to fold shared, not copied.
    const QString foldedAddress = texts[kAddress].toCaseFolded();
    const QString foldedKeywords = texts[kKeywords].toCaseFolded();
    views[kFoldedAddress] = foldedAddress;
    views[kFoldedKeywords] = foldedKeywords;
    SetTexts(views, flags);
}

VmURL::VmURL(const QFileInfo& file) {
    // An empty path gives an empty record. Otherwise the address comes from
    // VmTools::FolderItemToURL and the title is the file name.
    if (file.filePath().isEmpty())
        Init(QString(), QString(), QString());
    else
        Init(VmTools::FolderItemToURL(file), file.fileName(), QString());
}

VmURL::~VmURL() = default;

void VmURL::Init(const QString& address, const QString& title, const QString& keywords) {
    PropertyTexts texts;
    texts[kAddress] = StripURLString(address);
    texts[kTitle] = title;
    texts[kKeywords] = keywords;
    Assign(texts, 0);
}

QString VmURL::StripURLString(const QString& text) {
    qsizetype end = text.size();
    // Only trailing carriage returns are removed. For example, "a\r\r" becomes "a", while leading
    // and inner ones stay.
    while (end > 0 && text[end - 1] == u'\r')
        --end;
    return text.left(end);
}

int VmURL::LastOccurenceOfStr(const QString& base, const QString& search) {
    if (base.isEmpty()) {
        VmTools::Assert(false, u"Internal Application Error"_s, u"VmURL: Empty base string"_s);
        return 0;
    }
    if (search.isEmpty()) {
        VmTools::Assert(false, u"Internal Application Error"_s, u"VmURL: Empty search string"_s);
        return 0;
    }
    // Gives the 1-based position of the last case-insensitive match, which is also the index just
    // after its first character. For example, base "a/b/c" with "/" gives 4, and no match gives 0.
    return int(base.lastIndexOf(search, -1, Qt::CaseInsensitive) + 1);
}

QStringView VmURL::PropertyView(const QString& key) const {
    const int field = FieldOfKey(key);
    // A last-download field whose flag is clear answers "Never", the same text Gather turns back
    // into a clear flag.
    if (field == kLastDownload && !(Flags() & kLastDownloadSet))
        return kNever;
    // The view points into the current block, so it is valid only until the next change replaces
    // that block.
    return field < 0 ? QStringView() : Text(Field(field));
}

QString VmURL::GetProperty(const QString& key) const {
    const int field = FieldOfKey(key);
    if (field == kLastDownload && !(Flags() & kLastDownloadSet))
        return kNever;
    return field < 0 ? QString() : Text(Field(field)).toString();
}

void VmURL::SetProperty(const QString& key, QString value) {
    const int field = FieldOfKey(key);
    if (field < 0)
        return;
    // These views point into the current block, which SetTexts keeps alive until the swap.
    FieldTexts texts = Texts();
    quint32 flags = Flags();
    QString folded;
    texts[size_t(field)] = value;
    if (field == kAddress || field == kKeywords) {
        // folded is kept in a local so the view stored in texts outlives the call to SetTexts.
        folded = value.toCaseFolded();
        texts[field == kAddress ? kFoldedAddress : kFoldedKeywords] = folded;
    } else if (field == kLastDownload) {
        const bool never = value == kNever;
        flags = never ? flags & ~kLastDownloadSet : flags | kLastDownloadSet;
        if (never)
            texts[kLastDownload] = {};
    }
    // The old hash is captured before SetTexts recomputes it, so the stores can find the record
    // under the hash they filed it by.
    const size_t previous = myAddressHash;
    if (SetTexts(texts, flags))
        myStores.ForEach([&](VmUrlManager* store) { store->AddressChanged(this, previous); });
    // RecordChanged is sent on every change, while AddressChanged is sent only when the folded
    // address differs.
    myStores.ForEach([](VmUrlManager* store) { store->RecordChanged(); });
}

QColor VmURL::GetColorProperty(const QString& key) const {
    const QString text = GetProperty(key);
    // An empty or absent text gives black.
    return text.isEmpty() ? QColor(0, 0, 0) : VmTools::ColorFromString(text);
}

void VmURL::SetColorProperty(const QString& key, const QColor& colour) {
    SetProperty(key, VmTools::AsString(colour));
}

bool VmURL::GetBooleanProperty(const QString& key) const {
    // Only key "7", the quick-jump flag, is held as a boolean; every other key answers false.
    return key == kKeyQuickJump && (Flags() & kQuickJump);
}

void VmURL::SetBooleanProperty(const QString& key, bool value) {
    if (key != kKeyQuickJump || bool(Flags() & kQuickJump) == value)
        return;
    // With a block present, the flag bit is flipped in the header word in place, leaving texts and
    // hash as they were. Without a block, a new block holding only the flag is made.
    if (myTexts)
        *myTexts ^= kQuickJump << 16;
    else
        SetTexts(Texts(), kQuickJump);
    myStores.ForEach([](VmUrlManager* store) { store->RecordChanged(); });
}

QString VmURL::GetFileExtension() const {
    return Text(kAddress).toString();
}

bool VmURL::IsURLKind(qint32 kind) const {
    if (kind < 1 || kind > 10) {
        VmTools::Assert(false, u"Internal Application Error"_s, u"IsURLKind: Unknown kind"_s);
        return false;
    }
    // Kinds 1 to 10 map to the pattern lists in order, and an empty pattern is skipped.
    for (const QString& pattern : KindPatterns()[size_t(kind - 1)]) {
        // Matching against the folded address makes ".JPG" match ".jpg".
        if (!pattern.isEmpty() && FoldedAddress().contains(pattern))
            return true;
    }
    return false;
}

qint32 VmURL::GetURLKind() const {
    for (qint32 kind : {2, 1, 4, 3, 5}) {
        if (IsURLKind(kind))
            return kind;
    }
    return -1;
}

bool VmURL::IsArchivedFile() const {
    return IsURLKind(7) || IsURLKind(1) || IsURLKind(8);
}

bool VmURL::IsDownloadable() const {
    return !(IsURLKind(5) || IsURLKind(3) || IsURLKind(9));
}

bool VmURL::IsQTMedia() const {
    return IsURLKind(4);
}

bool VmURL::IsRealURL() const {
    // "://" has no case, so the address as stored is tested rather than the folded one.
    return Text(kAddress).contains(u"://"_s);
}

QString VmURL::GetFileName() const {
    const QStringView address = Text(kAddress);
    // An empty address, or one ending in a slash, names a new file.
    if (address.isEmpty() || address.endsWith(u'/'))
        return kNewFile;
    if (!address.contains(u'/'))
        return address.toString();
    return address.mid(LastOccurenceOfStr(address.toString(), u"/"_s)).toString();
}

QString VmURL::GetHostName() const {
    const QStringView address = Text(kAddress);
    const qsizetype scheme = address.indexOf(u"://"_s);
    if (scheme < 0)
        return {};
    const qsizetype start = scheme + 3;
    const qsizetype slash = address.indexOf(u'/', start);
    return (slash < 0 ? address.mid(start) : address.mid(start, slash - start)).toString();
}

bool VmURL::StartEdit() {
    std::unique_ptr<VmURLEditor> editor = VmEditors::NewURLEditor();
    // With no factory registered nothing is shown, and the edit counts as not saved. A registered
    // editor writes into the record itself on save.
    if (!editor)
        return false;
    editor->StartEdit(*this);
    editor->ShowModal();
    const int closeAction = editor->GetCloseAction();
    editor->Close();
    // Only Save, reported as close action 1, counts as an edit.
    return closeAction == 1;
}

VmDictionary VmURL::GetAsDictionary() const {
    XMLDictionary::TextRecord pairs;
    GetAsTextRecord(pairs);
    VmDictionary properties;
    // std::as_const keeps the loop from detaching the list.
    for (const auto& [key, value] : std::as_const(pairs))
        properties.AppendNew(key, VmValue(value));
    return properties;
}

void VmURL::GetAsTextRecord(XMLDictionary::TextRecord& properties) const {
    properties.clear();
    // Seven pairs are written in a fixed key order. Absent texts are written as empty. An unset
    // last download is written as "Never", and quick jump as "true" or empty.
    properties.reserve(7);
    properties.append({kKeyKeywords, Text(kKeywords).toString()});
    properties.append({kKeyLastDownload, GetProperty(kKeyLastDownload)});
    properties.append({kKeyRelatedTo, Text(kRelatedTo).toString()});
    properties.append({kKeyTextColor, Text(kTextColor).toString()});
    properties.append({kKeyTitle, Text(kTitle).toString()});
    properties.append({kKeyURL, Text(kAddress).toString()});
    properties.append({kKeyQuickJump, Flags() & kQuickJump ? kTrue : QString()});
}

std::shared_ptr<VmURL> VmURL::Clone() const {
    // The clone gets a byte-for-byte copy of the block, flags included, and the same hash. Its
    // store list starts empty, so it belongs to no manager.
    auto copy = std::make_shared<VmURL>();
    if (myTexts) {
        const size_t bytes = BlockBytes(myTexts.get());
        void* memory = std::malloc(bytes);
        if (!memory)
            throw std::bad_alloc();
        std::memcpy(memory, myTexts.get(), bytes);
        copy->myTexts.reset(static_cast<quint32*>(memory));
    }
    copy->myAddressHash = myAddressHash;
    return copy;
}
