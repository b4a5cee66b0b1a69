#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <variant>
#include <vector>

class VmValue;

// An ordered dictionary of values whose text keys compare without regard to case. It is a handle: copies
// share one set of entries, as the stored documents and the records that hand out their properties expect.
// Entries keep the order in which their keys were first set.
class VmDictionary {
public:
    VmDictionary();

    qsizetype Count() const;
    bool HasKey(const QString& key) const;
    // The value under the key; `fallback` when the key is absent.
    VmValue Value(const QString& key) const;
    VmValue Value(const QString& key, const VmValue& fallback) const;
    // Replaces the value of a present key in place (its position and spelling stay), else appends an entry.
    void SetValue(const QString& key, VmValue value);
    void SetValue(qint32 key, VmValue value);
    // Appends without looking for the key: for builders whose keys are distinct by construction.
    void AppendNew(const QString& key, VmValue value);
    void AppendNew(qint32 key, VmValue value);
    bool Remove(const QString& key);
    void Clear();

    // Entries by position, 0 to Count() - 1, in insertion order.
    const QString& Key(qsizetype index) const;
    const VmValue& ValueAt(qsizetype index) const;
    QStringList Keys() const;

    // Identity of the shared entries: equal for handles of one dictionary.
    const void* Identity() const { return myData.get(); }
    bool IsSameObject(const VmDictionary& other) const { return myData == other.myData; }
    // Grows with every change, so that readers can keep results derived from the entries.
    quint64 Generation() const;

    // Takes over the entries of `source` when this dictionary is empty, without copying them.
    void AdoptEntriesOf(VmDictionary& source);

private:
    struct Data;
    static quint32 KeyHash(QStringView key);
    qsizetype IndexOf(const QString& key, quint32 hash) const;
    void Append(const QString& key, quint32 hash, VmValue&& value);
    std::shared_ptr<Data> myData;
};

// An ordered list of values (the platform's Collection), shared by reference like VmDictionary.
// Positions count from 0.
class VmArray {
public:
    VmArray();

    qsizetype Count() const;
    const VmValue& At(qsizetype index) const;
    void Append(const VmValue& value);
    void Set(qsizetype index, const VmValue& value);

    const void* Identity() const { return myData.get(); }
    bool IsSameObject(const VmArray& other) const { return myData == other.myData; }

private:
    struct Data;
    std::shared_ptr<Data> myData;
};

// One value of a dictionary: every kind the XML dictionary documents carry, plus "other" for values the
// documents cannot carry (64-bit integers, single-precision reals and the like), written as nothing.
class VmValue {
public:
    enum class Kind {
        Nothing,
        Integer,
        Real,
        Date,
        Text,
        Boolean,
        Color,
        Dictionary,
        Array,
        Bytes,
        File,
        Other
    };

    VmValue() = default;
    VmValue(qint32 value)
        : myValue(value) {}
    VmValue(double value)
        : myValue(value) {}
    VmValue(const QDateTime& value)
        : myValue(value) {}
    VmValue(const QString& value)
        : myValue(value) {}
    VmValue(bool value)
        : myValue(value) {}
    VmValue(const QColor& value)
        : myValue(value) {}
    VmValue(const VmDictionary& value)
        : myValue(value) {}
    VmValue(const VmArray& value)
        : myValue(value) {}
    VmValue(const QByteArray& value)
        : myValue(value) {}
    VmValue(const QFileInfo& value)
        : myValue(value) {}
    // A C string would silently become a Boolean; say QString.
    VmValue(const char*) = delete;
    static VmValue OtherKind(const QVariant& value);

    Kind GetKind() const { return static_cast<Kind>(myValue.index()); }
    bool IsNothing() const { return GetKind() == Kind::Nothing; }

    qint32 ToInteger() const;
    double ToReal() const;
    QDateTime ToDate() const;
    QString ToText() const;
    bool ToBoolean() const;
    QColor ToColor() const;
    VmDictionary ToDictionary() const;
    VmArray ToArray() const;
    QByteArray ToBytes() const;
    QFileInfo ToFile() const;
    QVariant ToOther() const;

    // Deep equality of kind and content (containers compared entry by entry; no cycles expected).
    bool Equals(const VmValue& other) const;

    // Values of kinds the documents cannot carry.
    struct Other {
        QVariant value;
    };

private:
    std::variant<std::monostate, qint32, double, QDateTime, QString, bool, QColor, VmDictionary, VmArray,
                 QByteArray, QFileInfo, Other>
        myValue;
};

// The decimal number at the start of a text (point as separator, leading blanks and sign allowed);
// 0 when the text does not begin with a number. Stored documents and preference texts are read this way.
double VmLeadingNumber(QStringView text, bool* found = nullptr);
