#include "VmUrlManager.h"

#include "core/VmProblemReport.h"
#include "core/VmTools.h"

#include <QSet>

#include <algorithm>
#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kKeyName = u"1"_s;
const QString kKeyQuickJump = u"7"_s;

bool IsBlank(const QString& address) {
    return address.trimmed().isEmpty();
}

// Stores are made on reading threads too.
quint64 NextStoreNumber() {
    static std::atomic<quint64> next{0};
    return ++next;
}

std::atomic<quint64> theLastStamp{0};

quint64 NextStamp() {
    return ++theLastStamp;
}
} // namespace

VmUrlManager::VmUrlManager(bool withDefaults)
    : myStoreNumber(NextStoreNumber()) {
    AddCategory(std::make_shared<VmCategory>(u"All URLs"_s, u"*"_s, QString()));
    if (withDefaults)
        AddDefaults();
    myIsSharing = false;
    myIsDirty = false;
    myChangeStamp = NextStamp();
}

void VmUrlManager::Changed() {
    myIsDirty = true;
    myChangeStamp = NextStamp();
}

void VmUrlManager::SetDirty() {
    Changed();
}

bool VmUrlManager::MarkSavedIfUnchanged(quint64 stamp) {
    if (stamp != myChangeStamp)
        return false;
    myIsDirty = false;
    return true;
}

VmUrlManager::~VmUrlManager() {
    ClearURLs();
}

// ------------------------------------------------------------------------------------ list and index

void VmUrlManager::Insert(const VmURLPtr& url) {
    myURLs.append(url);
    Index(url);
}

void VmUrlManager::Index(const VmURLPtr& url) {
    ++myChanges;
    const quint64 sequence = ++myNextSequence;
    mySequences.push_back(sequence);
    // The newest entry has the highest number, so appending keeps each bucket in list order.
    Bucket& bucket = myAddressIndex[url->AddressHash()];
    const bool held = std::any_of(bucket.begin(), bucket.end(),
                                  [&](const Occurrence& entry) { return entry.url == url.get(); });
    bucket.append({sequence, url.get()});
    if (held)
        ++myRepeatedRecords;
    else
        url->myStores.append(this);
}

namespace {
void Unregister(QVarLengthArray<VmUrlManager*, 1>& stores, VmUrlManager* store) {
    const qsizetype i = stores.indexOf(store);
    if (i >= 0)
        stores.remove(i);
}
} // namespace

void VmUrlManager::RemoveAt(qsizetype index) {
    const VmURLPtr url = myURLs.at(index);
    const quint64 sequence = mySequences[size_t(index)];
    myURLs.removeAt(index);
    mySequences.erase(mySequences.begin() + index);
    Unindex(url, sequence);
}

void VmUrlManager::Unindex(const VmURLPtr& url, quint64 sequence) {
    ++myChanges;
    const auto bucket = myAddressIndex.find(url->AddressHash());
    bool stillHeld = false;
    if (bucket != myAddressIndex.end()) {
        for (qsizetype i = 0; i < bucket->size();) {
            if ((*bucket)[i].sequence == sequence) {
                bucket->remove(i);
                continue;
            }
            stillHeld = stillHeld || (*bucket)[i].url == url.get();
            ++i;
        }
        if (bucket->isEmpty())
            myAddressIndex.erase(bucket);
    }
    if (stillHeld)
        --myRepeatedRecords;
    else
        Unregister(url->myStores, this);
}

void VmUrlManager::ClearURLs() {
    ++myChanges;
    for (const VmURLPtr& url : std::as_const(myURLs))
        Unregister(url->myStores, this);
    myAddressIndex.clear();
    myURLs.clear();
    mySequences.clear();
    myRepeatedRecords = 0;
}

qsizetype VmUrlManager::PositionOf(quint64 sequence) const {
    const auto position = std::lower_bound(mySequences.begin(), mySequences.end(), sequence);
    return qsizetype(position - mySequences.begin());
}

qsizetype VmUrlManager::FirstIndexOfFolded(const QString& folded) const {
    const auto bucket = myAddressIndex.constFind(qHash(folded));
    if (bucket == myAddressIndex.cend())
        return -1;
    // Entries stand in list order; the bucket may also hold other addresses of the same hash.
    for (const Occurrence& entry : *bucket) {
        if (entry.url->FoldedAddress() == folded)
            return PositionOf(entry.sequence);
    }
    return -1;
}

void VmUrlManager::AddressChanged(VmURL* url, size_t previousHash) {
    ++myChanges;
    Bucket moved;
    const auto bucket = myAddressIndex.find(previousHash);
    if (bucket != myAddressIndex.end()) {
        for (qsizetype i = 0; i < bucket->size();) {
            if ((*bucket)[i].url == url) {
                moved.append((*bucket)[i]);
                bucket->remove(i);
            } else {
                ++i;
            }
        }
        if (bucket->isEmpty())
            myAddressIndex.erase(bucket);
    }
    Bucket& target = myAddressIndex[url->AddressHash()];
    for (const Occurrence& entry : moved) {
        const auto position = std::lower_bound(
            target.begin(), target.end(), entry.sequence,
            [](const Occurrence& existing, quint64 sequence) { return existing.sequence < sequence; });
        target.insert(position, entry);
    }
}

// ------------------------------------------------------------------------------------ adding links

void VmUrlManager::AppendUrl(const QString& url) {
    AppendUrl(std::make_shared<VmURL>(url));
}

void VmUrlManager::AppendUrl(const VmURLPtr& url) {
    if (!url)
        return;
    Insert(url);
    Changed();
}

void VmUrlManager::AppendUrl(const QFileInfo& file) {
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
    if (!url) {
        VmProblemReport::Current().ShowError(VmProblemReport::NoMemoryReason(), u"Location UM/SAU"_s);
        return;
    }
    Insert(url);
}

bool VmUrlManager::IsNewURL(const VmURLPtr& url) const {
    if (!url || IsBlank(url->GetProperty(u"1"_s)))
        return false;
    return FirstIndexOfFolded(url->FoldedAddress()) < 0;
}

bool VmUrlManager::IsNewURL(const QString& url) const {
    return IsNewURL(std::make_shared<VmURL>(url));
}

// ------------------------------------------------------------------------------------ finding links

VmURLPtr VmUrlManager::GetUrlUsingURL(const QString& url) const {
    const qsizetype index = FirstIndexOfFolded(url.toCaseFolded());
    return index < 0 ? nullptr : myURLs.at(index);
}

VmURLPtr VmUrlManager::FindURLForPoperty(const QString& key, const QString& value) const {
    if (key == u"1")
        return GetUrlUsingURL(value);
    for (const VmURLPtr& url : myURLs) {
        if (url->GetProperty(key).compare(value, Qt::CaseInsensitive) == 0)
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
        if (url->GetBooleanProperty(kKeyQuickJump))
            links.append(url);
    }
    return links;
}

// ------------------------------------------------------------------------------------ removing links

void VmUrlManager::DeleteURL(const QString& url) {
    const qsizetype index = FirstIndexOfFolded(url.toCaseFolded());
    if (index < 0)
        return;
    RemoveAt(index);
    Changed();
}

void VmUrlManager::DeleteURL(const VmURLPtr& url) {
    if (!url)
        return;
    // The record's bucket lists its entries in list order; the first one of this object is the one to go.
    const auto bucket = myAddressIndex.constFind(url->AddressHash());
    if (bucket == myAddressIndex.cend())
        return;
    const auto first = std::find_if(bucket->begin(), bucket->end(),
                                    [&](const Occurrence& entry) { return entry.url == url.get(); });
    if (first == bucket->end())
        return;
    RemoveAt(PositionOf(first->sequence));
    Changed();
}

void VmUrlManager::DeleteURLs(const VmURLList& urls) {
    // Mark the entries first, so the list is compacted once instead of closing a gap per record.
    QSet<quint64> doomed;
    doomed.reserve(urls.size());
    for (const VmURLPtr& url : urls) {
        if (!url)
            continue;
        const auto bucket = myAddressIndex.constFind(url->AddressHash());
        if (bucket == myAddressIndex.cend())
            continue;
        for (const Occurrence& entry : *bucket) {
            if (entry.url == url.get() && !doomed.contains(entry.sequence)) {
                doomed.insert(entry.sequence);
                break;
            }
        }
    }
    if (doomed.isEmpty())
        return;
    QList<std::pair<VmURLPtr, quint64>> removed;
    removed.reserve(doomed.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < myURLs.size(); ++i) {
        const quint64 sequence = mySequences[size_t(i)];
        if (doomed.contains(sequence)) {
            removed.append({std::move(myURLs[i]), sequence});
            continue;
        }
        if (kept != i) {
            myURLs[kept] = std::move(myURLs[i]);
            mySequences[size_t(kept)] = sequence;
        }
        ++kept;
    }
    myURLs.resize(kept);
    mySequences.resize(size_t(kept));
    for (const auto& [url, sequence] : std::as_const(removed))
        Unindex(url, sequence);
    Changed();
}

void VmUrlManager::DeleteAllURLs() {
    ClearURLs();
}

// ------------------------------------------------------------------------------------ Smart Groups

void VmUrlManager::AddCategory(const VmCategoryPtr& group) {
    if (!group) {
        VmProblemReport::Current().ShowError(VmProblemReport::NoMemoryReason(), u"Location UM/AC"_s);
        return;
    }
    myCategories.append(group);
    ++myChanges;
    Changed();
}

VmCategoryPtr VmUrlManager::GetCategoryUsingIndex(int index) const {
    if (index < 0 || index >= myCategories.size())
        return nullptr;
    return myCategories.at(index);
}

QString VmUrlManager::GetFirstCategoryName() const {
    return myCategories.isEmpty() ? QString() : myCategories.first()->GetProperty(kKeyName);
}

VmCategoryPtr VmUrlManager::GetCategoryByName(const QString& name) const {
    for (const VmCategoryPtr& group : myCategories) {
        if (group->GetProperty(kKeyName).compare(name, Qt::CaseInsensitive) == 0)
            return group;
    }
    return nullptr;
}

void VmUrlManager::DeleteCategory(const QString& name) {
    const VmCategoryPtr group = GetCategoryByName(name);
    if (!group)
        return;
    myCategories.removeOne(group);
    ++myChanges;
    Changed();
}

void VmUrlManager::GetURLsForCategory(const VmCategoryPtr& group, VmURLList& urls) const {
    if (!group)
        return;
    for (const VmURLPtr& url : myURLs) {
        if (group->MatchURL(*url))
            urls.append(url);
    }
}

void VmUrlManager::GetURLsForCategoryNamed(const QString& name, VmURLList& urls) const {
    const bool folder = name.endsWith(u'/');
    // Links already listed are marked by position; records the caller passed in, or that the list holds
    // more than once, need the identity set as well.
    std::vector<char> listedAt;
    QSet<const VmURL*> listed;
    bool prepared = false;
    for (const VmCategoryPtr& group : myCategories) {
        const QString groupName = group->GetProperty(kKeyName);
        const bool selected = folder ? groupName.startsWith(name, Qt::CaseInsensitive)
                                     : groupName.compare(name, Qt::CaseInsensitive) == 0;
        if (!selected)
            continue;
        // A group of every link, first to list into an empty result, lists the collection as it stands:
        // the result shares the store's list, and no later group can add a link to it.
        if (!prepared && urls.isEmpty() && myRepeatedRecords == 0 && group->MatchesAll()) {
            urls = myURLs;
            return;
        }
        if (!prepared) {
            listedAt.assign(size_t(myURLs.size()), 0);
            for (const VmURLPtr& url : std::as_const(urls))
                listed.insert(url.get());
            if (myRepeatedRecords > 0)
                listed.reserve(urls.size() + myURLs.size());
            prepared = true;
        }
        const bool bySet = !listed.isEmpty() || myRepeatedRecords > 0;
        for (qsizetype i = 0; i < myURLs.size(); ++i) {
            if (listedAt[size_t(i)])
                continue;
            const VmURLPtr& url = myURLs.at(i);
            if (!group->MatchURL(*url) || (bySet && listed.contains(url.get())))
                continue;
            listedAt[size_t(i)] = 1;
            if (bySet)
                listed.insert(url.get());
            urls.append(url);
        }
    }
}

QStringList VmUrlManager::GetCategoriesFolderNames() const {
    VmDictionary folders;
    for (const VmCategoryPtr& group : myCategories) {
        const QString groupName = group->GetProperty(kKeyName);
        const qsizetype slash = groupName.indexOf(u'/');
        if (slash >= 0)
            folders.SetValue(groupName.left(slash), VmValue(u"x"_s));
    }
    return folders.Keys();
}

// ------------------------------------------------------------------------------------ state

void VmUrlManager::ReInitClass() {
    ClearURLs();
    myCategories.clear();
    myIsDirty = false;
    myChangeStamp = NextStamp();
}

void VmUrlManager::Replace(VmURLList urls, QList<VmCategoryPtr> categories) {
    ReInitClass();
    myURLs = std::move(urls);
    mySequences.reserve(size_t(myURLs.size()));
    myAddressIndex.reserve(myURLs.size());
    for (const VmURLPtr& url : std::as_const(myURLs))
        Index(url);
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
