#include "VmUrlManager.h"

#include "core/TraceWindow.h"
#include "core/VmTools.h"

#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kNoMemory = u"The application failed to request new memory from your system."_s;
const QString kKeyName = u"1"_s;
const QString kKeyQuickJump = u"7"_s;

bool IsBlank(const QString& address) {
    return address.trimmed().isEmpty();
}
} // namespace

VmUrlManager::VmUrlManager(bool withDefaults) {
    AddCategory(std::make_shared<VmCategory>(u"All URLs"_s, u"*"_s, QString()));
    if (withDefaults)
        AddDefaults();
    myIsSharing = false;
    myIsDirty = false;
}

VmUrlManager::~VmUrlManager() {
    ClearURLs();
}

// ------------------------------------------------------------------------------------ list and index

void VmUrlManager::Insert(const VmURLPtr& url) {
    const quint64 sequence = ++myNextSequence;
    myURLs.append(url);
    mySequences.push_back(sequence);
    // The newest entry has the highest number, so appending keeps each bucket in list order.
    myAddressIndex[url->FoldedAddress()].push_back({sequence, url.get()});
    int& count = myOccurrences[url.get()];
    if (count++ == 0)
        url->myStores.push_back(this);
}

void VmUrlManager::RemoveAt(qsizetype index) {
    const VmURLPtr url = myURLs.at(index);
    const quint64 sequence = mySequences[size_t(index)];
    myURLs.removeAt(index);
    mySequences.erase(mySequences.begin() + index);
    const auto bucket = myAddressIndex.find(url->FoldedAddress());
    if (bucket != myAddressIndex.end()) {
        std::erase_if(*bucket, [sequence](const Occurrence& entry) { return entry.sequence == sequence; });
        if (bucket->empty())
            myAddressIndex.erase(bucket);
    }
    const auto count = myOccurrences.find(url.get());
    if (count != myOccurrences.end() && --*count == 0) {
        myOccurrences.erase(count);
        std::erase(url->myStores, this);
    }
}

void VmUrlManager::ClearURLs() {
    for (auto it = myOccurrences.cbegin(); it != myOccurrences.cend(); ++it)
        std::erase(it.key()->myStores, this);
    myOccurrences.clear();
    myAddressIndex.clear();
    myURLs.clear();
    mySequences.clear();
}

qsizetype VmUrlManager::FirstIndexOfFolded(const QString& folded) const {
    const auto bucket = myAddressIndex.constFind(folded);
    if (bucket == myAddressIndex.cend() || bucket->empty())
        return -1;
    const auto position = std::lower_bound(mySequences.begin(), mySequences.end(), bucket->front().sequence);
    return qsizetype(position - mySequences.begin());
}

void VmUrlManager::AddressChanged(VmURL* url, const QString& previousFolded) {
    std::vector<Occurrence> moved;
    const auto bucket = myAddressIndex.find(previousFolded);
    if (bucket != myAddressIndex.end()) {
        std::erase_if(*bucket, [&](const Occurrence& entry) {
            if (entry.url != url)
                return false;
            moved.push_back(entry);
            return true;
        });
        if (bucket->empty())
            myAddressIndex.erase(bucket);
    }
    std::vector<Occurrence>& target = myAddressIndex[url->FoldedAddress()];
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
    myIsDirty = true;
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
        TraceWindow::Instance()->ShowError(kNoMemory, u"Location UM/SAU"_s);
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
    myIsDirty = true;
}

void VmUrlManager::DeleteURL(const VmURLPtr& url) {
    if (!url || !myOccurrences.contains(url.get()))
        return;
    // The record's bucket lists its entries in list order; the first one of this object is the one to go.
    const std::vector<Occurrence>& bucket = myAddressIndex.value(url->FoldedAddress());
    const auto first = std::find_if(bucket.begin(), bucket.end(),
                                    [&](const Occurrence& entry) { return entry.url == url.get(); });
    if (first == bucket.end())
        return;
    const auto position = std::lower_bound(mySequences.begin(), mySequences.end(), first->sequence);
    RemoveAt(qsizetype(position - mySequences.begin()));
    myIsDirty = true;
}

void VmUrlManager::DeleteAllURLs() {
    ClearURLs();
}

// ------------------------------------------------------------------------------------ Smart Groups

void VmUrlManager::AddCategory(const VmCategoryPtr& group) {
    if (!group) {
        TraceWindow::Instance()->ShowError(kNoMemory, u"Location UM/AC"_s);
        return;
    }
    myCategories.append(group);
    myIsDirty = true;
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
    myIsDirty = true;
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
    QSet<const VmURL*> listed;
    bool listedFilled = false;
    for (const VmCategoryPtr& group : myCategories) {
        const QString groupName = group->GetProperty(kKeyName);
        const bool selected = folder ? groupName.startsWith(name, Qt::CaseInsensitive)
                                     : groupName.compare(name, Qt::CaseInsensitive) == 0;
        if (!selected)
            continue;
        if (!listedFilled) {
            listed.reserve(urls.size() + myURLs.size());
            for (const VmURLPtr& url : urls)
                listed.insert(url.get());
            listedFilled = true;
        }
        for (const VmURLPtr& url : myURLs) {
            if (group->MatchURL(*url) && !listed.contains(url.get())) {
                listed.insert(url.get());
                urls.append(url);
            }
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
}

void VmUrlManager::Replace(VmURLList urls, QList<VmCategoryPtr> categories) {
    ReInitClass();
    myURLs.reserve(urls.size());
    mySequences.reserve(size_t(urls.size()));
    myAddressIndex.reserve(urls.size());
    for (const VmURLPtr& url : urls)
        Insert(url);
    myCategories = std::move(categories);
    myIsDirty = false;
}
