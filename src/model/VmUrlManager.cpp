/*
 * Keeps an ordered list of shared link records, plus an open-addressing hash table from folded
 * address to list position, so that look-ups by address avoid a scan of the list. A slot holds
 * either one position or, with kRepeatsBit set, the number of a sorted list of positions that
 * share one address. Link, Unlink, Withdraw and Reindex keep the table in step with myURLs as
 * Insert, RemoveAt, DeleteURLs, ClearURLs and Replace change the list. Each record's myStores
 * names the stores that hold it, so the record can call AddressChanged, and myRepeatedRecords
 * counts extra holdings of one record so that its registration is dropped only with its last
 * holding. Changed sets the dirty flag under a fresh stamp, while myChanges and the groups'
 * generations make up the content stamp.
 */
#include "VmUrlManager.h"

#include "core/VmProblemReport.h"
#include "core/VmSlices.h"
#include "core/VmTools.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {
// Key "1" is a link's address and a group's name; key "7" is the quick-jump flag, as VmURL reads
// them.
const QString kUrlManagerKeyName = u"1"_s;
const QString kUrlManagerKeyQuickJump = u"7"_s;

// Stores are made on reading threads too.
quint64 NextStoreNumber() {
    // Atomic, so stores made at once on different threads still get distinct numbers; the first
    // store gets 1.
    static std::atomic<quint64> next{0};
    return ++next;
}

// One counter serves all stores, so a change stamp is never handed out twice, even after
// ReInitClass takes a new one.
std::atomic<quint64> theLastStamp{0};

quint64 NextStamp() {
    return ++theLastStamp;
}
} // namespace

VmUrlManager::VmUrlManager(bool withDefaults, const XMLDictionary::Limits& limits)
    : myLimits(limits)
    , myStoreNumber(NextStoreNumber()) {
    AddCategory(std::make_shared<VmCategory>(u"All URLs"_s, u"*"_s, QString()));
    if (withDefaults)
        AddDefaults();
    // AddCategory, and AddDefaults when asked, mark the store dirty; a new store starts clean
    // under a stamp of its own.
    myIsSharing = false;
    myIsDirty = false;
    myChangeStamp = NextStamp();
}

// A new stamp on each change keeps a save that began before this change from clearing the dirty
// flag.
void VmUrlManager::Changed() {
    myIsDirty = true;
    myChangeStamp = NextStamp();
}

void VmUrlManager::SetDirty() {
    Changed();
}

// A saver takes the stamp before writing. If a change came in meanwhile, the stamps differ (for
// example 41 taken, 42 now), and the store stays dirty.
bool VmUrlManager::MarkSavedIfUnchanged(quint64 stamp) {
    if (stamp != myChangeStamp)
        return false;
    myIsDirty = false;
    return true;
}

VmUrlManager::~VmUrlManager() {
    // Takes this store out of each record's myStores, so records that outlive it never call back
    // into it.
    ClearURLs();
}

// ------------------------------------------------------------------------------------ list and index

template <typename Visit> void VmUrlManager::ForEachSlot(quint32 hash, const Visit& visit) const {
    // Only slots whose stored hash equals the one sought reach visit; visit returns false to stop
    // the probe.
    if (mySlots.empty())
        return;
    // The table is never full, so every probe meets a free slot.
    const size_t mask = mySlots.size() - 1;
    for (size_t slot = hash & mask; mySlots[slot].position != kFreeSlot; slot = (slot + 1) & mask) {
        if (mySlots[slot].hash == hash && !visit(slot))
            return;
    }
}

// Capacity is a power of two from 16 with at most three quarters used: 12 entries fit 16 (48 is
// not above 48), 13 need 32. The table never shrinks here.
void VmUrlManager::ReserveSlots(qsizetype entries) {
    size_t capacity = 16;
    while (size_t(entries) * 4 > capacity * 3)
        capacity *= 2;
    if (capacity <= mySlots.size())
        return;
    // The new table is built empty and swapped in, so old holds the previous entries for
    // reinsertion by linear probing.
    std::vector<Slot> old(capacity, Slot{kFreeSlot, 0});
    old.swap(mySlots);
    const size_t mask = capacity - 1;
    for (const Slot& entry : old) {
        if (entry.position == kFreeSlot)
            continue;
        size_t slot = entry.hash & mask;
        while (mySlots[slot].position != kFreeSlot)
            slot = (slot + 1) & mask;
        mySlots[slot] = entry;
    }
}

void VmUrlManager::AddSlot(quint32 hash, quint32 position) {
    // Grows first, so a free slot always remains. AddSlot does not look for an existing slot of
    // the same address; Link does that.
    ReserveSlots(myUsedSlots + 1);
    const size_t mask = mySlots.size() - 1;
    size_t slot = hash & mask;
    while (mySlots[slot].position != kFreeSlot)
        slot = (slot + 1) & mask;
    mySlots[slot] = {position, hash};
    ++myUsedSlots;
}

void VmUrlManager::EraseSlot(size_t slot) {
    // Entries after the hole move back into it unless that would put them before the slot they hash to, so
    // that no probe meets a free slot before its entry.
    const size_t mask = mySlots.size() - 1;
    size_t hole = slot;
    for (size_t next = (hole + 1) & mask; mySlots[next].position != kFreeSlot; next = (next + 1) & mask) {
        const size_t home = mySlots[next].hash & mask;
        // Tests cyclically whether the entry's home lies after the hole and up to the entry. For
        // example, with hole 3 and next 5, home 4 stays, because moving the entry to 3 would put
        // it before its home; home 2 moves back.
        const bool stays = hole <= next ? hole < home && home <= next : hole < home || home <= next;
        if (!stays) {
            mySlots[hole] = mySlots[next];
            hole = next;
        }
    }
    mySlots[hole].position = kFreeSlot;
    --myUsedSlots;
}

size_t VmUrlManager::FindSlot(quint32 hash, QStringView folded) const {
    size_t found = kNoSlot;
    ForEachSlot(hash, [&](size_t slot) {
        // All positions of a slot share one address, so the first record's folded address stands
        // for the slot; different addresses with equal hashes keep separate slots.
        if (myURLs.at(FirstPosition(mySlots[slot]))->FoldedAddress() != folded)
            return true;
        found = slot;
        return false;
    });
    return found;
}

quint32 VmUrlManager::AddRepeats(std::vector<quint32> positions) {
    // Numbers freed by DropRepeats are reused, so myRepeats does not grow as addresses gain and
    // lose repeats.
    if (myFreeRepeats.empty()) {
        myRepeats.push_back(std::move(positions));
        return quint32(myRepeats.size() - 1);
    }
    const quint32 number = myFreeRepeats.back();
    myFreeRepeats.pop_back();
    myRepeats[number] = std::move(positions);
    return number;
}

void VmUrlManager::DropRepeats(quint32 number) {
    // Swapping with an empty vector releases the memory, not just the elements.
    std::vector<quint32>().swap(myRepeats[number]);
    myFreeRepeats.push_back(number);
}

void VmUrlManager::Link(quint32 position) {
    // Positions must stay below the bit that marks a list number.
    Q_ASSERT(position < kRepeatsBit);
    const VmURL& url = *myURLs.at(position);
    const quint32 hash = SlotHash(url.AddressHash());
    const size_t slot = FindSlot(hash, url.FoldedAddress());
    if (slot == kNoSlot) {
        AddSlot(hash, position);
        return;
    }
    Slot& entry = mySlots[slot];
    // A second record of the address turns the plain slot into a sorted list: positions 7 and 3
    // become {3, 7}.
    if (!(entry.position & kRepeatsBit)) {
        const quint32 other = entry.position;
        entry.position = kRepeatsBit | AddRepeats(other < position ? std::vector<quint32>{other, position}
                                                                   : std::vector<quint32>{position, other});
        return;
    }
    std::vector<quint32>& positions = myRepeats[entry.position & ~kRepeatsBit];
    // Links are entered at the end of the list but for an address edited in place.
    if (positions.back() < position)
        positions.push_back(position);
    else
        positions.insert(std::lower_bound(positions.begin(), positions.end(), position), position);
}

// The slot must be the one FindSlot gives for this position; a list left with one position turns
// back into a plain slot.
void VmUrlManager::Unlink(size_t slot, quint32 position) {
    Slot& entry = mySlots[slot];
    if (!(entry.position & kRepeatsBit)) {
        EraseSlot(slot);
        return;
    }
    const quint32 number = entry.position & ~kRepeatsBit;
    std::vector<quint32>& positions = myRepeats[number];
    const auto at = std::lower_bound(positions.begin(), positions.end(), position);
    Q_ASSERT(at != positions.end() && *at == position);
    positions.erase(at);
    if (positions.size() == 1) {
        entry.position = positions.front();
        DropRepeats(number);
    }
}

std::vector<quint32> VmUrlManager::Withdraw(const VmURL* url, quint32 hash) {
    // The slot is found by the record, not by the address: when the record came first, the slot reads its new
    // address until it has left.
    std::vector<quint32> taken;
    ForEachSlot(hash, [&](size_t slot) {
        Slot& entry = mySlots[slot];
        if (!(entry.position & kRepeatsBit)) {
            if (myURLs.at(entry.position).get() != url)
                return true;
            taken.push_back(entry.position);
            EraseSlot(slot);
            return false;
        }
        const quint32 number = entry.position & ~kRepeatsBit;
        std::vector<quint32>& positions = myRepeats[number];
        const auto held = [&](quint32 position) {
            return myURLs.at(position).get() == url;
        };
        std::copy_if(positions.cbegin(), positions.cend(), std::back_inserter(taken), held);
        // This list holds no position of the record, so the probe goes on to the next slot with
        // the same hash.
        if (taken.empty())
            return true;
        std::erase_if(positions, held);
        if (positions.size() > 1)
            return false;
        if (positions.empty()) {
            DropRepeats(number);
            EraseSlot(slot);
        } else {
            entry.position = positions.front();
            DropRepeats(number);
        }
        return false;
    });
    return taken;
}

void VmUrlManager::Insert(const VmURLPtr& url) {
    // Insert does not set the dirty flag; AppendUrl calls Changed afterwards, SafeAppendUrl does
    // not.
    ++myChanges;
    myURLs.append(url);
    Index(myURLs.size() - 1);
}

void VmUrlManager::Index(qsizetype position) {
    VmURL* url = myURLs.at(position).get();
    Link(quint32(position));
    // The store is registered with exactly the records its list holds.
    bool held = false;
    // When the record already names this store, this is a further holding; it is counted instead
    // of being registered twice.
    url->myStores.ForEach([&](VmUrlManager* store) { held = held || store == this; });
    if (held)
        ++myRepeatedRecords;
    else
        url->myStores.Add(this);
}

void VmUrlManager::Reindex() {
    // Rebuilds the table and the repeat count from the list as it stands, after a bulk compaction
    // shifted positions.
    mySlots.clear();
    myUsedSlots = 0;
    myRepeats.clear();
    myFreeRepeats.clear();
    myRepeatedRecords = 0;
    ReserveSlots(myURLs.size());
    for (qsizetype position = 0; position < myURLs.size(); ++position)
        Link(quint32(position));
    // A record held twice shares its address with itself, so only the lists of repeated addresses can hold it
    // more than once.
    std::vector<const VmURL*> records;
    for (const std::vector<quint32>& positions : myRepeats) {
        records.clear();
        for (quint32 position : positions)
            records.push_back(myURLs.at(position).get());
        std::sort(records.begin(), records.end());
        // A record held at three positions of one address gives {r, r, r}; unique keeps one, so
        // the two left over count as extra holdings.
        myRepeatedRecords += int(std::distance(std::unique(records.begin(), records.end()), records.end()));
    }
}

void VmUrlManager::ListChanging() {
    ++myListGeneration;
    // Watchers hear only the next change and then drop out; the list is emptied before the calls,
    // so a watcher that adds itself again during its call stays for the change after.
    for (VmUrlListWatcher* watcher : std::exchange(myWatchers, {}))
        watcher->URLListChanging(*this);
}

void VmUrlManager::AddWatcher(VmUrlListWatcher* watcher) {
    // A watcher already present is not added twice.
    if (std::find(myWatchers.cbegin(), myWatchers.cend(), watcher) == myWatchers.cend())
        myWatchers.push_back(watcher);
}

void VmUrlManager::RemoveWatcher(VmUrlListWatcher* watcher) {
    myWatchers.erase(std::remove(myWatchers.begin(), myWatchers.end(), watcher), myWatchers.end());
}

void VmUrlManager::RemoveAt(qsizetype index) {
    // Watchers hear of the change before the list moves.
    ListChanging();
    ++myChanges;
    const VmURLPtr url = myURLs.at(index);
    const quint32 removed = quint32(index);
    // The record is copied first, so it lives until Released has run.
    Unlink(FindSlot(SlotHash(url->AddressHash()), url->FoldedAddress()), removed);
    // Each stored position above the removed one moves down by one, as removeAt shifts the list:
    // removing 2 turns 3 and 5 into 2 and 4.
    for (Slot& slot : mySlots) {
        // Free slots and lists of repeats have the high bit set.
        if (slot.position < kRepeatsBit && slot.position > removed)
            --slot.position;
    }
    for (std::vector<quint32>& positions : myRepeats) {
        // Lists are sorted, so upper_bound finds the first later position.
        for (auto later = std::upper_bound(positions.begin(), positions.end(), removed);
             later != positions.end(); ++later)
            --*later;
    }
    myURLs.removeAt(index);
    // Runs after removeAt, so FirstIndexOf sees only the holdings that remain.
    Released(url.get());
}

void VmUrlManager::Released(VmURL* url) {
    // While no record is held twice, the one that left was held once.
    if (myRepeatedRecords > 0 && FirstIndexOf(url) >= 0)
        --myRepeatedRecords;
    else
        url->myStores.Remove(this);
}

void VmUrlManager::ClearURLs() {
    ListChanging();
    ++myChanges;
    for (const VmURLPtr& url : std::as_const(myURLs))
        url->myStores.Remove(this);
    // Swaps free the table's memory instead of keeping its capacity.
    std::vector<Slot>().swap(mySlots);
    myUsedSlots = 0;
    std::vector<std::vector<quint32>>().swap(myRepeats);
    std::vector<quint32>().swap(myFreeRepeats);
    myURLs.clear();
    myRepeatedRecords = 0;
}

qsizetype VmUrlManager::FirstIndexOfFolded(QStringView folded) const {
    const size_t slot = FindSlot(SlotHash(qHash(folded)), folded);
    // Lists are sorted, so their first position is the lowest index holding the address.
    return slot == kNoSlot ? -1 : qsizetype(FirstPosition(mySlots[slot]));
}

// Matches by identity: another record with the same address gives -1.
qsizetype VmUrlManager::FirstIndexOf(const VmURL* url) const {
    const size_t slot = FindSlot(SlotHash(url->AddressHash()), url->FoldedAddress());
    if (slot == kNoSlot)
        return -1;
    const quint32 position = mySlots[slot].position;
    if (!(position & kRepeatsBit))
        return myURLs.at(position).get() == url ? qsizetype(position) : -1;
    for (quint32 held : myRepeats[position & ~kRepeatsBit]) {
        if (myURLs.at(held).get() == url)
            return held;
    }
    return -1;
}

// The record calls this with the hash of its previous folded address; each position it held is
// withdrawn and linked again under the new address. The dirty flag is left alone.
void VmUrlManager::AddressChanged(VmURL* url, size_t previousHash) {
    ++myChanges;
    for (quint32 position : Withdraw(url, SlotHash(previousHash)))
        Link(position);
}

// ------------------------------------------------------------------------------------ adding links

void VmUrlManager::AppendUrl(const QString& url) {
    AppendUrl(std::make_shared<VmURL>(url));
}

void VmUrlManager::AppendUrl(const VmURLPtr& url) {
    // A null record is ignored; no duplicate check is made.
    if (!url)
        return;
    Insert(url);
    Changed();
}

void VmUrlManager::AppendUrl(const QFileInfo& file) {
    // An empty path is skipped, and so is an address already held.
    if (file.filePath().isEmpty())
        return;
    const auto url = std::make_shared<VmURL>(file);
    if (IsNewURL(url))
        AppendUrl(url);
}

void VmUrlManager::AppendUrlIfNew(const QString& url) {
    AppendUrlIfNew(std::make_shared<VmURL>(url));
}

void VmUrlManager::AppendUrlIfNew(const VmURLPtr& url) {
    if (url && IsNewURL(url))
        AppendUrl(url);
}

void VmUrlManager::SafeAppendUrl(const VmURLPtr& url) {
    // A null record is reported as a lack of memory; the dirty flag is not set.
    if (!url) {
        VmProblemReport::Current().ShowError(VmProblemReport::NoMemoryReason(), u"Location UM/SAU"_s);
        return;
    }
    Insert(url);
}

bool VmUrlManager::IsNewURL(const VmURLPtr& url) const {
    // A blank or all-whitespace address never counts as new, so the IfNew calls never add one.
    if (!url || url->PropertyView(kUrlManagerKeyName).trimmed().isEmpty())
        return false;
    return FirstIndexOfFolded(url->FoldedAddress()) < 0;
}

bool VmUrlManager::IsNewURL(const QString& url) const {
    return IsNewURL(std::make_shared<VmURL>(url));
}

// ------------------------------------------------------------------------------------ finding links

VmURLPtr VmUrlManager::GetUrlUsingURL(const QString& url) const {
    // The text is folded so that it compares with the records' folded addresses; the first record
    // holding it is returned.
    const qsizetype index = FirstIndexOfFolded(url.toCaseFolded());
    return index < 0 ? nullptr : myURLs.at(index);
}

VmURLPtr VmUrlManager::FindURLForPoperty(const QString& key, const QString& value) const {
    // Addresses use the table; other keys scan the list and return the first case-insensitive
    // match in list order.
    if (key == u"1")
        return GetUrlUsingURL(value);
    for (const VmURLPtr& url : myURLs) {
        if (url->PropertyView(key).compare(value, Qt::CaseInsensitive) == 0)
            return url;
    }
    return nullptr;
}

VmURLPtr VmUrlManager::GetUrlUsingIndex(int index) const {
    if (index < 0) {
        VmTools::Assert(false, u"Internal application error (Vm-1)"_s);
        return nullptr;
    }
    if (index > GetNrOfURLs()) {
        VmTools::Assert(false, u"Internal application error (Vm-2)"_s);
        return nullptr;
    }
    return myURLs.at(index);
}

VmURLList VmUrlManager::GetAllQuickJumpLinks() const {
    VmURLList links;
    for (const VmURLPtr& url : myURLs) {
        if (url->GetBooleanProperty(kUrlManagerKeyQuickJump))
            links.append(url);
    }
    return links;
}

// ------------------------------------------------------------------------------------ removing links

void VmUrlManager::DeleteURL(const QString& url) {
    // Only the first record of that address goes.
    const qsizetype index = FirstIndexOfFolded(url.toCaseFolded());
    if (index < 0)
        return;
    RemoveAt(index);
    Changed();
}

void VmUrlManager::DeleteURL(const VmURLPtr& url) {
    if (!url)
        return;
    // Only the record's first holding goes; further holdings of the same record stay.
    const qsizetype index = FirstIndexOf(url.get());
    if (index < 0)
        return;
    RemoveAt(index);
    Changed();
}

void VmUrlManager::DeleteURLs(const VmURLList& urls) {
    // Mark the entries first, so the list is compacted and indexed once instead of once per record.
    std::vector<char> doomed(size_t(myURLs.size()), 0);
    bool any = false;
    // A record whose address other links have too is counted here, and the positions of that address are
    // then read once, in list order, each count taking that many of its record's first entries.
    QHash<const VmURL*, qsizetype> named;
    std::vector<quint32> repeats;
    for (const VmURLPtr& url : urls) {
        if (!url)
            continue;
        const size_t slot = FindSlot(SlotHash(url->AddressHash()), url->FoldedAddress());
        if (slot == kNoSlot)
            continue;
        const quint32 position = mySlots[slot].position;
        // If urls names a record r twice, and r sits at positions 2, 5 and 9 of a shared address,
        // named[r] becomes 2, so positions 2 and 5 go and 9 stays.
        if (position & kRepeatsBit) {
            ++named[url.get()];
            repeats.push_back(position & ~kRepeatsBit);
        } else if (myURLs.at(position) == url && !doomed[position]) {
            doomed[position] = 1;
            any = true;
        }
    }
    // Several records can name one list; it is read once.
    std::sort(repeats.begin(), repeats.end());
    repeats.erase(std::unique(repeats.begin(), repeats.end()), repeats.end());
    for (quint32 number : repeats) {
        for (quint32 position : myRepeats[number]) {
            const auto count = named.find(myURLs.at(position).get());
            if (count == named.end() || *count == 0)
                continue;
            --*count;
            doomed[position] = 1;
            any = true;
        }
    }
    if (!any)
        return;
    ListChanging();
    // Without a record held twice, none that goes is still held.
    const bool heldTwice = myRepeatedRecords > 0;
    VmURLList removed;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < myURLs.size(); ++i) {
        if (doomed[size_t(i)]) {
            removed.append(std::move(myURLs[i]));
            continue;
        }
        if (kept != i)
            myURLs[kept] = std::move(myURLs[i]);
        ++kept;
    }
    myURLs.resize(kept);
    ++myChanges;
    Reindex();
    // Records still held at a kept position keep their registration.
    if (heldTwice) {
        QSet<VmURL*> gone;
        for (const VmURLPtr& url : std::as_const(removed))
            gone.insert(url.get());
        for (const VmURLPtr& url : std::as_const(myURLs))
            gone.remove(url.get());
        for (VmURL* url : std::as_const(gone))
            url->myStores.Remove(this);
    } else {
        for (const VmURLPtr& url : std::as_const(removed))
            url->myStores.Remove(this);
    }
    Changed();
}

void VmUrlManager::DeleteAllURLs() {
    ClearURLs();
}

// ------------------------------------------------------------------------------------ Smart Groups

void VmUrlManager::AddCategory(const VmCategoryPtr& group) {
    // A null group is reported as a lack of memory.
    if (!group) {
        VmProblemReport::Current().ShowError(VmProblemReport::NoMemoryReason(), u"Location UM/AC"_s);
        return;
    }
    myCategories.append(group);
    ++myChanges;
    Changed();
}

VmCategoryPtr VmUrlManager::GetCategoryUsingIndex(int index) const {
    // An index out of range gives null.
    if (index < 0 || index >= myCategories.size())
        return nullptr;
    return myCategories.at(index);
}

QString VmUrlManager::GetFirstCategoryName() const {
    return myCategories.isEmpty() ? QString() : myCategories.first()->GetProperty(kUrlManagerKeyName);
}

VmCategoryPtr VmUrlManager::GetCategoryByName(const QString& name) const {
    // Names compare without regard to case; the first match wins.
    for (const VmCategoryPtr& group : myCategories) {
        if (group->GetProperty(kUrlManagerKeyName).compare(name, Qt::CaseInsensitive) == 0)
            return group;
    }
    return nullptr;
}

// Removes the first group of that name.
void VmUrlManager::DeleteCategory(const QString& name) {
    const VmCategoryPtr group = GetCategoryByName(name);
    if (!group)
        return;
    myCategories.removeOne(group);
    ++myChanges;
    Changed();
}

// Appends to urls without clearing it, in list order.
void VmUrlManager::GetURLsForCategory(const VmCategoryPtr& group, VmURLList& urls) const {
    if (!group)
        return;
    for (const VmURLPtr& url : myURLs) {
        if (group->MatchURL(*url))
            urls.append(url);
    }
}

// A name ending in "/" selects a folder: "News/" takes "news/Daily" and "News/"; any other name
// must match the whole group name, ignoring case.
bool VmUrlManager::Selects(const QString& name, const VmCategory& group) {
    const QString groupName = group.GetProperty(kUrlManagerKeyName);
    return name.endsWith(u'/') ? groupName.startsWith(name, Qt::CaseInsensitive)
                               : groupName.compare(name, Qt::CaseInsensitive) == 0;
}

bool VmUrlManager::ListsEveryURL(const QString& name) const {
    // A group of every link, first to list into an empty result, lists the collection as it stands, and no
    // later group can add a link to it.
    if (myRepeatedRecords != 0)
        return false;
    const auto first = std::find_if(myCategories.cbegin(), myCategories.cend(),
                                    [&](const VmCategoryPtr& group) { return Selects(name, *group); });
    return first != myCategories.cend() && (*first)->MatchesAll();
}

void VmUrlManager::GetURLsForCategoryNamed(const QString& name, VmURLList& urls) const {
    // The shortcut applies only when the caller's list is empty; the copy shares the records.
    if (urls.isEmpty() && ListsEveryURL(name)) {
        urls = myURLs;
        return;
    }
    std::vector<VmCategory::Filter> filters;
    for (const VmCategoryPtr& group : myCategories) {
        if (Selects(name, *group))
            filters.push_back(group->CurrentFilter());
    }
    if (filters.empty())
        return;
    // Each link is read once and tested group by group up to the first that takes it, in slices on the
    // pool's threads for a long list, each slice keeping its hits per group; the hits are then listed group
    // by group, each in list order, as listing every group in turn would give them.
    const qsizetype count = myURLs.size();
    const qsizetype slices = VmSlices::Count(count);
    // hits[slice][group] holds a slice's matches for one group, so the slices write without locks.
    std::vector<std::vector<VmURLList>> hits(static_cast<size_t>(slices),
                                             std::vector<VmURLList>(filters.size()));
    VmSlices::Run(count, slices, [&](qsizetype slice, qsizetype from, qsizetype to) {
        std::vector<VmURLList>& own = hits[size_t(slice)];
        for (qsizetype position = from; position < to; ++position) {
            const VmURLPtr& url = myURLs.at(position);
            size_t group = 0;
            // A link matched by several groups is listed under the first of them only.
            while (group < filters.size() && !filters[group].Matches(*url))
                ++group;
            if (group < filters.size())
                own[group].append(url);
        }
    });
    // Records the caller passed in, or that the list holds more than once, are listed once by identity.
    QSet<const VmURL*> listed;
    for (const VmURLPtr& url : std::as_const(urls))
        listed.insert(url.get());
    // Without records from the caller and without repeated records, no link can come twice, so
    // whole parts are appended without a set.
    const bool bySet = !listed.isEmpty() || myRepeatedRecords > 0;
    if (myRepeatedRecords > 0)
        listed.reserve(urls.size() + myURLs.size());
    for (size_t group = 0; group < filters.size(); ++group) {
        for (std::vector<VmURLList>& own : hits) {
            VmURLList& part = own[group];
            if (!bySet) {
                urls.append(std::move(part));
                continue;
            }
            for (VmURLPtr& url : part) {
                if (listed.contains(url.get()))
                    continue;
                listed.insert(url.get());
                urls.append(std::move(url));
            }
        }
    }
}

QStringList VmUrlManager::GetCategoriesFolderNames() const {
    // The dictionary serves as a set of folder prefixes: "News/Daily" gives "News"; names are
    // returned in the order Keys gives them.
    VmDictionary folders;
    for (const VmCategoryPtr& group : myCategories) {
        const QString groupName = group->GetProperty(kUrlManagerKeyName);
        const qsizetype slash = groupName.indexOf(u'/');
        if (slash >= 0)
            folders.SetValue(groupName.left(slash), VmValue(u"x"_s));
    }
    return folders.Keys();
}

// ------------------------------------------------------------------------------------ state

void VmUrlManager::ReInitClass() {
    // Drops the groups too, the "All URLs" group included, and leaves the store clean under a
    // fresh stamp.
    ClearURLs();
    myCategories.clear();
    myIsDirty = false;
    myChangeStamp = NextStamp();
}

void VmUrlManager::Replace(VmURLList urls, QList<VmCategoryPtr> categories) {
    // Index registers each record and counts its repeated holdings. myChanges rises so the content
    // stamp differs, while the store stays clean under the stamp ReInitClass took.
    ReInitClass();
    myURLs = std::move(urls);
    ReserveSlots(myURLs.size());
    for (qsizetype position = 0; position < myURLs.size(); ++position)
        Index(position);
    myCategories = std::move(categories);
    ++myChanges;
    myIsDirty = false;
}

VmUrlManager::ContentStamp VmUrlManager::Stamp() const {
    // The group count changes only through this store, which counts it; the sum of the groups' own counts
    // then grows with every edit of a group's dictionary.
    ContentStamp stamp{myStoreNumber, myChanges, 0};
    for (const VmCategoryPtr& group : myCategories)
        stamp.groupChanges += group->Generation();
    return stamp;
}
