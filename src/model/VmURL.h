#pragma once

#include "model/VmDictionary.h"
#include "model/XMLDictionary.h"

#include <QColor>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

class VmUrlManager;

// The stores that hold a record, told of its address changes: nearly always none or one, so the set takes one
// word, which for two stores or more points to a list of them.
class VmURLStores {
public:
    VmURLStores() = default;
    ~VmURLStores();
    VmURLStores(const VmURLStores&) = delete;
    VmURLStores& operator=(const VmURLStores&) = delete;

    void Add(VmUrlManager* store);
    // Removes the store when the set holds it.
    void Remove(VmUrlManager* store);
    template <typename Visit> void ForEach(const Visit& visit) const {
        if (myBits & kList) {
            for (VmUrlManager* store : *List())
                visit(store);
        } else if (myBits != 0) {
            visit(reinterpret_cast<VmUrlManager*>(myBits));
        }
    }

private:
    static constexpr quintptr kList = 1;
    std::vector<VmUrlManager*>* List() const {
        return reinterpret_cast<std::vector<VmUrlManager*>*>(myBits & ~kList);
    }
    quintptr myBits = 0;
};

// One link of a collection: its address and six further properties, addressed by the keys "1" to "7", the
// kind of link derived from the address, and the property dictionary in which documents and peers carry it.
// Records are shared by reference (std::shared_ptr): the store, a window's rows, the URL editor and a queued
// download work on one object. A record tells the stores that hold it when its address changes, so that
// their address look-ups stay right; it never marks anything dirty.
//
// A collection holds a million of these, so a record keeps its texts in one block of its own: the texts that
// are not empty, back to back, with the address and keywords folded beside them only where folding changes
// them, and "Never" (the last download of a link never fetched) and the quick-jump flag as flags.
class VmURL {
public:
    VmURL();
    explicit VmURL(const QString& address);
    VmURL(const QString& address, const QString& title, const QString& keywords);
    // The fourth text is accepted and not stored.
    VmURL(const QString& address, const QString& title, const QString& keywords, const QString& unused);
    explicit VmURL(const VmDictionary& properties);
    // The same from a record read without a dictionary; the texts are moved out of it.
    explicit VmURL(XMLDictionary::TextRecord&& properties);
    // A record for a local file: its file URL, its name as title; an empty record without a file.
    explicit VmURL(const QFileInfo& file);
    ~VmURL();
    VmURL(const VmURL&) = delete;
    VmURL& operator=(const VmURL&) = delete;

    // Keys "1" to "6"; any other key, "7" included, reads empty and is not written.
    QString GetProperty(const QString& key) const;
    void SetProperty(const QString& key, QString value);
    QColor GetColorProperty(const QString& key) const;
    void SetColorProperty(const QString& key, const QColor& colour);
    // Key "7", the quick-jump flag; any other key reads false and is not written.
    bool GetBooleanProperty(const QString& key) const;
    void SetBooleanProperty(const QString& key, bool value);

    // The whole address, unchanged.
    QString GetFileExtension() const;
    // Kinds 1 to 10; see the kind lists in VmURL.cpp.
    bool IsURLKind(qint32 kind) const;
    // The first of the kinds 2, 1, 4, 3, 5 the address has, else -1.
    qint32 GetURLKind() const;
    bool IsArchivedFile() const;
    bool IsDownloadable() const;
    bool IsQTMedia() const;
    bool IsRealURL() const;
    // The name a download of the link is saved under: the text after the last "/", or "New File".
    QString GetFileName() const;
    // The text between "://" and the next "/" (or the end of the address).
    QString GetHostName() const;

    // Opens the registered URL editor on this record; true when the user saved into it.
    bool StartEdit();

    // A new dictionary of all seven properties.
    VmDictionary GetAsDictionary() const;
    // The same as (key, text) pairs, in the same order, into an emptied list.
    void GetAsTextRecord(XMLDictionary::TextRecord& properties) const;
    std::shared_ptr<VmURL> Clone() const;

    // A property's text as it stands, without a copy; keys as GetProperty. Valid until the record changes.
    QStringView PropertyView(const QString& key) const;
    // The address and the keywords folded for comparisons without regard to case; valid until the record
    // changes.
    QStringView FoldedAddress() const {
        return Text(myTexts && (*myTexts & (1u << kFoldedAddress)) ? kFoldedAddress : kAddress);
    }
    QStringView FoldedKeywords() const {
        return Text(myTexts && (*myTexts & (1u << kFoldedKeywords)) ? kFoldedKeywords : kKeywords);
    }
    // Asks the processor to bring the texts into its cache, for a scan that reads them a little later.
    void PrefetchTexts() const { __builtin_prefetch(myTexts.get()); }
    // The bytes the record and its texts take.
    size_t MemoryBytes() const;
    // qHash of the folded address.
    size_t AddressHash() const { return myAddressHash; }

private:
    friend class VmUrlManager;
    // The texts a record keeps, in the order the block holds them.
    enum Field : int {
        kAddress,
        kRelatedTo,
        kTitle,
        kKeywords,
        kLastDownload,
        kTextColor,
        kFoldedAddress,
        kFoldedKeywords,
        kFieldCount
    };
    using FieldTexts = std::array<QStringView, kFieldCount>;
    // The six texts of keys "1" to "6", in the order of Field, as a new record gathers them.
    using PropertyTexts = std::array<QString, kFoldedAddress>;
    // Flags of the block. A record whose last-download text was never set reads "Never".
    static constexpr quint32 kLastDownloadSet = 1;
    static constexpr quint32 kQuickJump = 2;
    // The block: one word of the fields present (low half) and the flags (high half), the end of each
    // present field's text, the texts. Null while the record holds no text and no flag.
    struct FreeBlock {
        void operator()(quint32* block) const;
    };
    using Block = std::unique_ptr<quint32, FreeBlock>;

    void Init(const QString& address, const QString& title, const QString& keywords);
    // Takes one (key, text) pair of a document or dictionary into the texts and flags of a new record.
    static void Gather(const QString& key, QString value, PropertyTexts& texts, quint32& flags);
    // Sets the texts and flags of a new record, folding its address and keywords.
    void Assign(const PropertyTexts& texts, quint32 flags);
    // How many of the fields below a field are present: the count of set bits of a byte.
    static constexpr std::array<quint8, 256> kBitCounts = [] {
        std::array<quint8, 256> counts{};
        for (size_t i = 1; i < counts.size(); ++i)
            counts[i] = quint8((i & 1) + counts[i / 2]);
        return counts;
    }();
    QStringView Text(Field field) const {
        const quint32* block = myTexts.get();
        if (!block || !(*block & (1u << field)))
            return {};
        const int index = kBitCounts[*block & ((1u << field) - 1)];
        const quint32 begin = index ? block[index] : 0;
        const auto* characters = reinterpret_cast<const char16_t*>(block + 1 + kBitCounts[*block & 0xFF]);
        return QStringView(characters + begin, qsizetype(block[1 + index] - begin));
    }
    quint32 Flags() const { return myTexts ? *myTexts >> 16 : 0; }
    // The texts as they stand, the folded ones included.
    FieldTexts Texts() const;
    // Replaces the block with one of these texts and flags (a folded text equal to its original is not kept
    // twice); answers whether the folded address changed, the hash then following it.
    bool SetTexts(FieldTexts texts, quint32 flags);
    static QString StripURLString(const QString& text);
    static int LastOccurenceOfStr(const QString& base, const QString& search);

    Block myTexts;
    size_t myAddressHash = qHash(QStringView());
    // The stores that hold this record, told of address changes.
    VmURLStores myStores;
};

using VmURLPtr = std::shared_ptr<VmURL>;
using VmURLList = QList<VmURLPtr>;
