#pragma once

#include "model/VmCategory.h"
#include "model/VmDocumentBudget.h"
#include "model/VmURL.h"
#include "model/XMLDictionary.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

class VmUrlManager;

// Reads a store's link list in place, as the collection window's rows do, instead of holding a copy that
// would make the store copy its list at the next link added. The store tells it once, before the list
// changes in any way other than links added at the end, and forgets it: the watcher then takes what it
// still needs (a shared copy of the list as it stood) and watches again when it reads the list anew.
class VmUrlListWatcher {
public:
    virtual void URLListChanging(const VmUrlManager& store) = 0;

protected:
    ~VmUrlListWatcher() = default;
};

// The store of one collection: its links and Smart Groups, each in the order of adding, and a flag for
// unsaved changes. A link's identity is its address compared without regard to case; look-ups by address go
// through a hash of folded addresses that the records keep current when an address is edited in place.
// Counting operations answer the highest index (count - 1). Documents: VmUrlManagerStorage.cpp.
class VmUrlManager {
public:
    // Its documents and texts are read and written within `limits` (the program's unless a test gives
    // smaller ones).
    explicit VmUrlManager(bool withDefaults = false, const XMLDictionary::Limits& limits = {});
    ~VmUrlManager();
    VmUrlManager(const VmUrlManager&) = delete;
    VmUrlManager& operator=(const VmUrlManager&) = delete;

    // Adding links. AppendUrl never checks for a known address; AppendUrlIfNew and AppendUrl(file) do.
    void AppendUrl(const QString& url);
    void AppendUrl(const VmURLPtr& url);
    void AppendUrl(const QFileInfo& file);
    void AppendUrlIfNew(const QString& url);
    void AppendUrlIfNew(const VmURLPtr& url);
    // Appends without marking the collection changed.
    void SafeAppendUrl(const VmURLPtr& url);

    // False for a blank address and for one the collection already holds.
    bool IsNewURL(const VmURLPtr& url) const;
    bool IsNewURL(const QString& url) const;

    // The first link, in list order, whose address equals the text; null when none does.
    VmURLPtr GetUrlUsingURL(const QString& url) const;
    VmURLPtr FindURLForPoperty(const QString& key, const QString& value) const;
    VmURLPtr GetUrlUsingIndex(int index) const;
    int GetNrOfURLs() const { return int(myURLs.size()) - 1; }
    const VmURLList& URLs() const { return myURLs; }
    VmURLList GetAllQuickJumpLinks() const;

    // Removing links: only the first occurrence goes.
    void DeleteURL(const QString& url);
    void DeleteURL(const VmURLPtr& url);
    // The same for many records in one pass over the list: each record's first occurrence goes (a record
    // named twice loses two). Marks the collection changed when anything went.
    void DeleteURLs(const VmURLList& urls);
    // Empties the link list; the Smart Groups and the changed flag stay.
    void DeleteAllURLs();

    // Smart Groups.
    void AddCategory(const VmCategoryPtr& group);
    int GetNrOfCategories() const { return int(myCategories.size()) - 1; }
    VmCategoryPtr GetCategoryUsingIndex(int index) const;
    QString GetFirstCategoryName() const;
    VmCategoryPtr GetCategoryByName(const QString& name) const;
    void DeleteCategory(const QString& name);
    // Appends the group's links, in store order, to `urls`.
    void GetURLsForCategory(const VmCategoryPtr& group, VmURLList& urls) const;
    // Appends the links of every group named `name` (or, for a name ending in "/", of every group whose name
    // begins with it), group by group, each link object once, leaving out those `urls` already holds.
    void GetURLsForCategoryNamed(const QString& name, VmURLList& urls) const;
    // Whether those links, listed into an empty list, are the link list itself, as it stands (the first
    // group the name selects matches every link, and no link object is held twice).
    bool ListsEveryURL(const QString& name) const;
    // The distinct folder names (the text before the first "/"), in order of first appearance.
    QStringList GetCategoriesFolderNames() const;

    // Collection documents and sharing texts; each reports its failures to the user and answers success.
    // A failed load leaves the collection and its flag as they were. An empty QFileInfo means "default.tvr"
    // in the program's data folder.
    bool SaveToFile(const QFileInfo& file, bool clearDirty);
    // Writes the collection as SaveToFile writes a document, into a new file, for a copy that lives only
    // until it is sent on (the network disk's upload of a collection without a document). Such a copy is not
    // synced to the disk: a busy disk makes that wait last hundreds of milliseconds, in which the window
    // would stand still for a file nobody keeps. The unsaved mark stays as it is.
    bool SaveCopyToFile(const QFileInfo& file) const;
    bool LoadFromFile(const QFileInfo& file);
    // Reads a collection document as LoadFromFile does, but tells the user nothing and touches nothing else,
    // so it may run on any thread; with a budget, a document beyond it is refused before its links are made,
    // and `refusal` (when given) tells which limit it broke.
    VmDocumentOutcome ReadFromFile(const QFileInfo& file, const VmDocumentBudget* budget = nullptr,
                                   VmDocumentRefusal* refusal = nullptr);
    bool SaveToString(QString& urls, QString& categories) const;
    // The same two texts in UTF-8, for callers that send them on as bytes.
    bool SaveToData(QByteArray& urls, QByteArray& categories) const;
    // The second of them alone, unreported: nothing when it would exceed the reader's limits.
    std::optional<QByteArray> CategoriesData() const;
    // A peer's two texts, read within the budget (the program's budget of texts from the network unless
    // given another).
    bool LoadFromString(const QString& urls, const QString& categories,
                        const VmDocumentBudget& budget = VmDocumentBudget::Network());
    // The same two texts in UTF-8, read as a document's members are read, within the budget; says how that
    // ended and reports nothing (the caller says what to the user, `refusal` telling the limit a text too
    // large broke). Safe on any thread for a store no other thread uses.
    VmDocumentOutcome LoadFromData(QByteArray urls, const QByteArray& categories,
                                   VmDocumentRefusal* refusal = nullptr,
                                   const VmDocumentBudget& budget = VmDocumentBudget::Network());
    // Reads the browser's bookmark file and says whether that worked; adds nothing. An empty path means the
    // file "Bookmarks.plist" in the folder "Safari" beside the preferences folder.
    void ImportSafariBookmarks(const QString& bookmarkFile = QString());

    // Empties both lists, the "All URLs" group included, and clears the changed flag.
    void ReInitClass();
    // A mark of everything the sharing texts are made of: it changes with every change of the lists, of a
    // record's property or of a group's properties, so an equal mark means equal texts.
    struct ContentStamp {
        quint64 store = 0;
        quint64 changes = 0;
        quint64 groupChanges = 0;
        bool operator==(const ContentStamp&) const = default;
    };
    ContentStamp Stamp() const;

    bool IsDirty() const { return myIsDirty; }
    void SetDirty();
    // A number that every change marking the collection unsaved replaces, as do emptying it and reading a
    // whole document into it: an equal number later means no such change came in between. Numbers are never
    // used twice, by this store or any other, so a number also tells the store it was taken from.
    quint64 ChangeStamp() const { return myChangeStamp; }
    // Clears the changed flag when nothing changed since `stamp`; answers whether it did. A copy of the
    // collection written at `stamp` that has reached its place makes the collection saved this way.
    bool MarkSavedIfUnchanged(quint64 stamp);
    bool IsSharing() const { return myIsSharing; }

    // Watching the link list in place; see VmUrlListWatcher. A watcher that goes away first says so.
    void AddWatcher(VmUrlListWatcher* watcher);
    void RemoveWatcher(VmUrlListWatcher* watcher);
    // A number that changes with every change of the links other than links added at the end: one removed,
    // the list emptied or replaced, a property of a link edited. While it stays, the list only grew.
    quint64 ListGeneration() const { return myListGeneration; }

    // Where "default.tvr" lives.
    static QFileInfo DefaultDocument();

private:
    friend class VmURL;

    void AddDefaults();
    // Writes the collection document at `target`, synced to the disk (in place of the file there only once
    // whole) or as a new file left to the system's cache; reports a failure to the user.
    bool WriteDocument(const QFileInfo& target, bool synced) const;
    void Insert(const VmURLPtr& url);
    // Enters the link at `position` of myURLs into the index, registering the store with a record it did not
    // hold yet and counting it among the repeated ones otherwise.
    void Index(qsizetype position);
    void RemoveAt(qsizetype index);
    // After `url` left the list: unregisters the store from it unless the list still holds it.
    void Released(VmURL* url);
    // Builds the index afresh over myURLs (whose records are registered already).
    void Reindex();
    void ClearURLs();
    // The position of the first link whose folded address equals `folded`; -1 when none.
    qsizetype FirstIndexOfFolded(QStringView folded) const;
    // The first position that holds the record; -1 when none.
    qsizetype FirstIndexOf(const VmURL* url) const;
    // Called by a record whose address changed while this store holds it.
    void AddressChanged(VmURL* url, size_t previousHash);
    // Called by a record when any of its properties changed while this store holds it.
    void RecordChanged() {
        ++myChanges;
        ++myListGeneration;
    }
    // Before the list changes other than by an append: tells the watchers and forgets them.
    void ListChanging();
    // Whether the group of that name is one the name selects (see GetURLsForCategoryNamed).
    static bool Selects(const QString& name, const VmCategory& group);
    // Replaces the whole collection with lists read from a document; not dirty afterwards.
    void Replace(VmURLList urls, QList<VmCategoryPtr> categories);
    // A change that marks the collection unsaved.
    void Changed();

    // The address index: open addressing on the folded addresses' hashes, linear probing, at most three
    // quarters full, one slot for each distinct folded address. A slot holds 32 bits of the hash, which also
    // choose the slot a probe starts at (so growing needs no record), and either the one position in myURLs
    // whose link has that address or, with kRepeatsBit, the number of a list of the positions that share it,
    // in ascending order. A look-up answers the lowest position, and links that share an address cost no
    // more to enter, find or remove than links that do not: a document that repeats one address opens as
    // fast as any other.
    struct Slot {
        quint32 position;
        quint32 hash;
    };
    static constexpr quint32 kFreeSlot = 0xFFFFFFFF;
    static constexpr quint32 kRepeatsBit = 0x80000000;
    static constexpr size_t kNoSlot = size_t(-1);
    static quint32 SlotHash(size_t hash) { return quint32(hash ^ (hash >> 32)); }
    // Calls `visit(slot)` for each slot whose hash is `hash`, until it answers false.
    template <typename Visit> void ForEachSlot(quint32 hash, const Visit& visit) const;
    // The slot of that folded address; kNoSlot when no link has it.
    size_t FindSlot(quint32 hash, QStringView folded) const;
    // The lowest position a slot names.
    quint32 FirstPosition(const Slot& slot) const {
        return slot.position & kRepeatsBit ? myRepeats[slot.position & ~kRepeatsBit].front() : slot.position;
    }
    // Adds the position to the slot of its link's address, making one when there is none.
    void Link(quint32 position);
    // Takes the position out of the slot that names it, dropping the slot when it named no other.
    void Unlink(size_t slot, quint32 position);
    // Takes every position holding the record out of the slot of the address it had (whose hash is `hash`)
    // and answers them in ascending order.
    std::vector<quint32> Withdraw(const VmURL* url, quint32 hash);
    quint32 AddRepeats(std::vector<quint32> positions);
    void DropRepeats(quint32 number);
    void AddSlot(quint32 hash, quint32 position);
    void EraseSlot(size_t slot);
    // Makes room for `entries` entries at most three quarters full.
    void ReserveSlots(qsizetype entries);

    VmURLList myURLs;
    std::vector<Slot> mySlots;
    qsizetype myUsedSlots = 0;
    // The lists of positions of the addresses that more than one link has; emptied ones are reused.
    std::vector<std::vector<quint32>> myRepeats;
    std::vector<quint32> myFreeRepeats;
    // How many entries repeat a record the list already holds; while none does, a position is an identity.
    int myRepeatedRecords = 0;
    QList<VmCategoryPtr> myCategories;
    const XMLDictionary::Limits myLimits;
    // This store among all made in the run, and the changes of its lists and records; see Stamp.
    quint64 myStoreNumber;
    quint64 myChanges = 0;
    quint64 myListGeneration = 0;
    std::vector<VmUrlListWatcher*> myWatchers;
    bool myIsSharing = false;
    bool myIsDirty = false;
    quint64 myChangeStamp = 0;
};
