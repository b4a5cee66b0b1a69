/*
 * Implements the shared-handle dictionary, the array and the value variant, plus the
 * leading-number parser. Dictionary entries sit in a vector in insertion order. Lookups scan that
 * vector when there are fewer than 12 entries; otherwise they use an open-addressing table of
 * positions, built lazily and keyed by a hash that folds case. Every change to the entries bumps a
 * generation counter, which readers compare to drop results they derived earlier. VmValue
 * conversions coerce between kinds with fixed fallbacks (0, empty, black), and text becomes a
 * number through VmLeadingNumber.
 */
#include "VmDictionary.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {
// Below this many entries a scan beats building a hash of folded keys.
constexpr qsizetype kHashFrom = 12;

// One static Nothing value lets VmArray::At return a reference even for a position out of range.
const VmValue& NothingValue() {
    static const VmValue nothing;
    return nothing;
}

// The value of kind T, or an empty T; the empty one is made only when another kind is held.
template <typename T, typename Variant> T HeldOr(const Variant& variant) {
    if (const T* held = std::get_if<T>(&variant))
        return *held;
    return T();
}

// NaN and infinities give 0, values past either end clamp to it, and the rest truncate toward
// zero. For example, 3e10 gives 2147483647 and -2.7 gives -2.
qint32 ClampToInteger(double value) {
    if (!std::isfinite(value))
        return 0;
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}
} // namespace

struct VmDictionary::Data {
    struct Entry {
        QString key;
        quint32 hash;
        VmValue value;
    };
    std::vector<Entry> entries;
    // Open-addressing table of entry positions + 1 (0 = free), built on demand for large dictionaries and
    // dropped when positions move.
    mutable std::vector<qint32> table;
    quint64 generation = 0;

    // Uses linear probing. The mask needs a power-of-two size, and the loop ends only because the
    // table is kept at least twice as large as the entry count, so a free slot always exists.
    void AddToTable(quint32 hash, qsizetype position) const {
        const size_t mask = table.size() - 1;
        size_t slot = hash & mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = qint32(position + 1);
    }
    void BuildTable() const {
        // The size starts at 32 and doubles until it holds twice the entries. For 40 entries, 32
        // and then 64 are too small, so 128 slots are used, which keeps the table at most half
        // full.
        size_t size = 32;
        while (size < entries.size() * 2)
            size *= 2;
        table.assign(size, 0);
        for (size_t i = 0; i < entries.size(); ++i)
            AddToTable(entries[i].hash, qsizetype(i));
    }
};

// A hash that agrees with comparison without regard to case: code points folded as QString::compare folds
// them.
quint32 VmDictionary::KeyHash(QStringView key) {
    // These are the 32-bit FNV-1a offset basis and prime. ASCII letters are lowered directly;
    // other units have their surrogate pairs joined and are then case-folded as whole code points,
    // so "Key" and "KEY" hash alike. A lone surrogate is hashed as its own unit.
    quint32 hash = 2166136261u;
    const qsizetype size = key.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = key[i].unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                c += 32;
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < size && key[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), key[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        hash = (hash ^ quint32(c)) * 16777619u;
    }
    return hash;
}

// Each default-constructed dictionary gets its own Data; only copies of a handle share it.
VmDictionary::VmDictionary()
    : myData(std::make_shared<Data>()) {}

qsizetype VmDictionary::Count() const {
    return qsizetype(myData->entries.size());
}

qsizetype VmDictionary::IndexOf(const QString& key, quint32 hash) const {
    const auto& entries = myData->entries;
    const qsizetype count = qsizetype(entries.size());
    // The stored hash is compared first as a cheap filter, so the case-insensitive text comparison
    // runs only for likely matches.
    if (count < kHashFrom) {
        for (qsizetype i = 0; i < count; ++i) {
            const auto& entry = entries[size_t(i)];
            if (entry.hash == hash && entry.key.compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    // The table is built on the first lookup in a dictionary of 12 or more entries, and on the
    // first such lookup after a removal drops it.
    if (myData->table.empty())
        myData->BuildTable();
    const auto& table = myData->table;
    const size_t mask = table.size() - 1;
    // Probing stops at the first free slot. Removal discards the whole table rather than emptying
    // single slots, so no probe chain is ever cut short.
    for (size_t slot = hash & mask; table[slot] != 0; slot = (slot + 1) & mask) {
        const auto& entry = entries[size_t(table[slot] - 1)];
        if (entry.hash == hash && entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return table[slot] - 1;
    }
    return -1;
}

bool VmDictionary::HasKey(const QString& key) const {
    return IndexOf(key, KeyHash(key)) >= 0;
}

VmValue VmDictionary::Value(const QString& key) const {
    return Value(key, VmValue());
}

VmValue VmDictionary::Value(const QString& key, const VmValue& fallback) const {
    const qsizetype i = IndexOf(key, KeyHash(key));
    return i < 0 ? fallback : myData->entries[size_t(i)].value;
}

// For a present key, only the value changes: the key keeps its first spelling and position, so
// setting "name" after "Name" leaves the key "Name".
void VmDictionary::SetValue(const QString& key, VmValue value) {
    const quint32 hash = KeyHash(key);
    const qsizetype i = IndexOf(key, hash);
    if (i >= 0) {
        ++myData->generation;
        myData->entries[size_t(i)].value = std::move(value);
        return;
    }
    Append(key, hash, std::move(value));
}

// Does no duplicate check, so an already present key gets a second entry.
void VmDictionary::AppendNew(const QString& key, VmValue value) {
    Append(key, KeyHash(key), std::move(value));
}

// The table is maintained only once it exists. It is rebuilt when the entries pass half its slots;
// for example, a 17th entry in a 32-slot table gives 34 > 32 and a rebuild to 64 slots.
void VmDictionary::Append(const QString& key, quint32 hash, VmValue&& value) {
    Data& data = *myData;
    ++data.generation;
    if (data.entries.capacity() == 0)
        data.entries.reserve(8);
    data.entries.push_back({key, hash, std::move(value)});
    if (!data.table.empty()) {
        if (data.entries.size() * 2 > data.table.size())
            data.BuildTable();
        else
            data.AddToTable(hash, qsizetype(data.entries.size()) - 1);
    }
}

// Integer keys become decimal text, so 5 and "5" name the same entry.
void VmDictionary::SetValue(qint32 key, VmValue value) {
    SetValue(QString::number(key), std::move(value));
}

void VmDictionary::AppendNew(qint32 key, VmValue value) {
    AppendNew(QString::number(key), std::move(value));
}

// Erasing shifts every later position, so the table, which stores positions, is dropped rather
// than patched.
bool VmDictionary::Remove(const QString& key) {
    const qsizetype i = IndexOf(key, KeyHash(key));
    if (i < 0)
        return false;
    myData->entries.erase(myData->entries.begin() + i);
    myData->table.clear();
    ++myData->generation;
    return true;
}

void VmDictionary::Clear() {
    myData->entries.clear();
    myData->table.clear();
    ++myData->generation;
}

// std::vector::at throws std::out_of_range for a bad position, unlike VmArray::At.
const QString& VmDictionary::Key(qsizetype index) const {
    return myData->entries.at(size_t(index)).key;
}

const VmValue& VmDictionary::ValueAt(qsizetype index) const {
    return myData->entries.at(size_t(index)).value;
}

QStringList VmDictionary::Keys() const {
    QStringList keys;
    keys.reserve(Count());
    for (const auto& entry : myData->entries)
        keys.append(entry.key);
    return keys;
}

quint64 VmDictionary::Generation() const {
    return myData->generation;
}

// Acts only when this dictionary is empty and not the source itself. The table moves with the
// entries because its positions refer to them. The source receives this dictionary's empty
// entries, and both generations grow so that results cached from either become stale.
void VmDictionary::AdoptEntriesOf(VmDictionary& source) {
    if (Count() != 0 || IsSameObject(source))
        return;
    std::swap(myData->entries, source.myData->entries);
    std::swap(myData->table, source.myData->table);
    ++myData->generation;
    ++source.myData->generation;
}

struct VmArray::Data {
    std::vector<VmValue> items;
};

VmArray::VmArray()
    : myData(std::make_shared<Data>()) {}

qsizetype VmArray::Count() const {
    return qsizetype(myData->items.size());
}

// A position out of range yields the shared Nothing value rather than failing.
const VmValue& VmArray::At(qsizetype index) const {
    if (index < 0 || index >= Count())
        return NothingValue();
    return myData->items[size_t(index)];
}

void VmArray::Append(const VmValue& value) {
    myData->items.push_back(value);
}

// A position out of range is ignored; the array never grows here.
void VmArray::Set(qsizetype index, const VmValue& value) {
    if (index >= 0 && index < Count())
        myData->items[size_t(index)] = value;
}

// No constructor makes an Other value, so this factory fills the variant directly.
VmValue VmValue::OtherKind(const QVariant& value) {
    VmValue result;
    result.myValue = Other{value};
    return result;
}

// Text goes through its leading number and is then clamped, so " 42.9abc" gives 42. Dates,
// colours, containers and the rest give 0.
qint32 VmValue::ToInteger() const {
    switch (GetKind()) {
    case Kind::Integer:
        return std::get<qint32>(myValue);
    case Kind::Real:
        return ClampToInteger(std::get<double>(myValue));
    case Kind::Boolean:
        return std::get<bool>(myValue) ? 1 : 0;
    case Kind::Text:
        return ClampToInteger(VmLeadingNumber(std::get<QString>(myValue)));
    default:
        return 0;
    }
}

double VmValue::ToReal() const {
    switch (GetKind()) {
    case Kind::Integer:
        return std::get<qint32>(myValue);
    case Kind::Real:
        return std::get<double>(myValue);
    case Kind::Boolean:
        return std::get<bool>(myValue) ? 1 : 0;
    case Kind::Text:
        return VmLeadingNumber(std::get<QString>(myValue));
    default:
        return 0;
    }
}

// There is no conversion from other kinds: any non-date value gives a default, invalid QDateTime.
QDateTime VmValue::ToDate() const {
    return HeldOr<QDateTime>(myValue);
}

// Reals keep 15 significant digits, so 0.1 prints as "0.1". Colours become "red-green-blue"
// without alpha, for example "255-0-128". Nothing, containers and bytes give empty text.
QString VmValue::ToText() const {
    switch (GetKind()) {
    case Kind::Integer:
        return QString::number(std::get<qint32>(myValue));
    case Kind::Real:
        return QString::number(std::get<double>(myValue), 'g', 15);
    case Kind::Date:
        return std::get<QDateTime>(myValue).toString(Qt::ISODate);
    case Kind::Text:
        return std::get<QString>(myValue);
    case Kind::Boolean:
        return std::get<bool>(myValue) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Color: {
        const QColor& color = std::get<QColor>(myValue);
        return QString::number(color.red()) + u'-' + QString::number(color.green()) + u'-' +
               QString::number(color.blue());
    }
    case Kind::File:
        return std::get<QFileInfo>(myValue).absoluteFilePath();
    case Kind::Other:
        return std::get<Other>(myValue).value.toString();
    default:
        return {};
    }
}

// Text counts as true only when it is "true" in any case; "1" and "yes" are false.
bool VmValue::ToBoolean() const {
    switch (GetKind()) {
    case Kind::Boolean:
        return std::get<bool>(myValue);
    case Kind::Integer:
        return std::get<qint32>(myValue) != 0;
    case Kind::Real:
        return std::get<double>(myValue) != 0;
    case Kind::Text:
        return std::get<QString>(myValue).compare(u"true", Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

// Other kinds, text included, are not converted and give black.
QColor VmValue::ToColor() const {
    if (GetKind() == Kind::Color)
        return std::get<QColor>(myValue);
    return QColor(0, 0, 0);
}

VmDictionary VmValue::ToDictionary() const {
    return HeldOr<VmDictionary>(myValue);
}

VmArray VmValue::ToArray() const {
    return HeldOr<VmArray>(myValue);
}

QByteArray VmValue::ToBytes() const {
    return HeldOr<QByteArray>(myValue);
}

QFileInfo VmValue::ToFile() const {
    return HeldOr<QFileInfo>(myValue);
}

QVariant VmValue::ToOther() const {
    return HeldOr<Other>(myValue).value;
}

// The kinds must match exactly, so Integer 1 and Real 1.0 differ. Colours compare through rgb(),
// which leaves out alpha. Dictionaries must agree in key order and in the exact case of each key.
bool VmValue::Equals(const VmValue& other) const {
    if (GetKind() != other.GetKind())
        return false;
    switch (GetKind()) {
    case Kind::Nothing:
        return true;
    case Kind::Integer:
        return ToInteger() == other.ToInteger();
    case Kind::Real:
        return ToReal() == other.ToReal();
    case Kind::Date:
        return ToDate() == other.ToDate();
    case Kind::Text:
        return ToText() == other.ToText();
    case Kind::Boolean:
        return ToBoolean() == other.ToBoolean();
    case Kind::Color:
        return ToColor().rgb() == other.ToColor().rgb();
    case Kind::Bytes:
        return ToBytes() == other.ToBytes();
    case Kind::File:
        return ToFile().absoluteFilePath() == other.ToFile().absoluteFilePath();
    case Kind::Other:
        return ToOther() == other.ToOther();
    case Kind::Dictionary: {
        const VmDictionary mine = ToDictionary();
        const VmDictionary theirs = other.ToDictionary();
        if (mine.Count() != theirs.Count())
            return false;
        for (qsizetype i = 0; i < mine.Count(); ++i) {
            if (mine.Key(i) != theirs.Key(i) || !mine.ValueAt(i).Equals(theirs.ValueAt(i)))
                return false;
        }
        return true;
    }
    case Kind::Array: {
        const VmArray mine = ToArray();
        const VmArray theirs = other.ToArray();
        if (mine.Count() != theirs.Count())
            return false;
        for (qsizetype i = 0; i < mine.Count(); ++i) {
            if (!mine.At(i).Equals(theirs.At(i)))
                return false;
        }
        return true;
    }
    }
    return false;
}

// For example, "  -12.5e3kg" skips the blanks and takes the sign, collects "12.5", then appends
// "e3", giving -12500. "abc" and "." give 0 with found left false.
double VmLeadingNumber(QStringView text, bool* found) {
    if (found)
        *found = false;
    // Only the ASCII prefix that can form a number matters; copy it out for from_chars.
    qsizetype pos = 0;
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    std::string digits;
    bool sawDigit = false;
    bool sawPoint = false;
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (c >= u'0' && c <= u'9') {
            sawDigit = true;
        } else if (c == u'.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
        digits += char(c.unicode());
        ++pos;
    }
    if (!sawDigit)
        return 0;
    // An exponent counts only when digits follow it.
    if (pos + 1 < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        qsizetype expPos = pos + 1;
        std::string exponent = "e";
        if (text[expPos] == u'-' || text[expPos] == u'+')
            exponent += char(text[expPos++].unicode());
        bool expDigit = false;
        // The copied exponent is capped at 8 characters, so "1e123456789" keeps "e1234567" and
        // ignores the remaining digits.
        while (expPos < text.size() && text[expPos] >= u'0' && text[expPos] <= u'9' && exponent.size() < 8) {
            exponent += char(text[expPos++].unicode());
            expDigit = true;
        }
        if (expDigit)
            digits += exponent;
    }
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars leaves the value untouched when the result is out of range, so one is chosen
    // here: infinity for an overflowing exponent, and 0 when a negative exponent underflows, as in
    // "1e-999".
    if (result.ec == std::errc::result_out_of_range)
        value = digits.find("e-") == std::string::npos ? HUGE_VAL : 0.0;
    else if (result.ec != std::errc())
        return 0;
    if (found)
        *found = true;
    return negative ? -value : value;
}
