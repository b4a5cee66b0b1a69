#include "VmURL.h"

#include "core/VmTools.h"
#include "model/VmEditors.h"
#include "model/VmUrlManager.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {
// Patterns per kind, lower case, looked for anywhere in the address. Kind 4 keeps the empty element of its
// original list; an empty pattern never matches.
const std::array<QList<QString>, 10>& KindPatterns() {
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

// Keys are single digits; anything longer is none of them.
QChar KeyDigit(const QString& key) {
    return key.size() == 1 ? key[0] : QChar();
}
} // namespace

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
    Init(QString(), QString(), QString());
    for (qsizetype i = 0; i < properties.Count(); ++i)
        ApplyEntry(properties.Key(i), properties.ValueAt(i).ToText());
}

VmURL::VmURL(XMLDictionary::TextRecord&& properties)
    : myPropLastDownload(kNever) {
    for (auto& [key, value] : properties)
        ApplyEntry(key, std::move(value));
}

void VmURL::ApplyEntry(const QString& key, QString value) {
    if (key == kKeyQuickJump)
        SetBooleanProperty(kKeyQuickJump, value.compare(kTrue, Qt::CaseInsensitive) == 0);
    else
        SetProperty(key, std::move(value));
}

VmURL::VmURL(const QFileInfo& file) {
    if (file.filePath().isEmpty())
        Init(QString(), QString(), QString());
    else
        Init(VmTools::FolderItemToURL(file), file.fileName(), QString());
}

VmURL::~VmURL() = default;

void VmURL::Init(const QString& address, const QString& title, const QString& keywords) {
    SetProperty(kKeyURL, StripURLString(address));
    SetProperty(kKeyKeywords, keywords);
    SetProperty(kKeyTitle, title);
    SetProperty(kKeyLastDownload, kNever);
    SetBooleanProperty(kKeyQuickJump, false);
}

QString VmURL::StripURLString(const QString& text) {
    qsizetype end = text.size();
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
    return int(base.lastIndexOf(search, -1, Qt::CaseInsensitive) + 1);
}

QString VmURL::GetProperty(const QString& key) const {
    switch (KeyDigit(key).unicode()) {
    case u'1':
        return myPropURL;
    case u'2':
        return myPropRelatedTo;
    case u'3':
        return myPropTitle;
    case u'4':
        return myPropKeywords;
    case u'5':
        return myPropLastDownload;
    case u'6':
        return myPropTextColor;
    default:
        return {};
    }
}

void VmURL::SetProperty(const QString& key, QString value) {
    switch (KeyDigit(key).unicode()) {
    case u'1': {
        QString folded = value.toCaseFolded();
        myPropURL = std::move(value);
        if (folded == myFoldedURL)
            break;
        myFoldedURL = std::move(folded);
        const size_t previous = std::exchange(myAddressHash, qHash(myFoldedURL));
        for (VmUrlManager* store : myStores)
            store->AddressChanged(this, previous);
        break;
    }
    case u'2':
        myPropRelatedTo = std::move(value);
        break;
    case u'3':
        myPropTitle = std::move(value);
        break;
    case u'4':
        myFoldedKeywords = value.toCaseFolded();
        myPropKeywords = std::move(value);
        break;
    case u'5':
        myPropLastDownload = std::move(value);
        break;
    case u'6':
        myPropTextColor = std::move(value);
        break;
    default:
        return;
    }
    for (VmUrlManager* store : myStores)
        store->RecordChanged();
}

QColor VmURL::GetColorProperty(const QString& key) const {
    const QString text = GetProperty(key);
    return text.isEmpty() ? QColor(0, 0, 0) : VmTools::ColorFromString(text);
}

void VmURL::SetColorProperty(const QString& key, const QColor& colour) {
    SetProperty(key, VmTools::AsString(colour));
}

bool VmURL::GetBooleanProperty(const QString& key) const {
    return key == kKeyQuickJump && myPropQuickJump.compare(kTrue, Qt::CaseInsensitive) == 0;
}

void VmURL::SetBooleanProperty(const QString& key, bool value) {
    if (key != kKeyQuickJump)
        return;
    myPropQuickJump = value ? kTrue : QString();
    for (VmUrlManager* store : myStores)
        store->RecordChanged();
}

QString VmURL::GetFileExtension() const {
    return myPropURL;
}

bool VmURL::IsURLKind(qint32 kind) const {
    if (kind < 1 || kind > 10) {
        VmTools::Assert(false, u"Internal Application Error"_s, u"IsURLKind: Unknown kind"_s);
        return false;
    }
    for (const QString& pattern : KindPatterns()[size_t(kind - 1)]) {
        if (!pattern.isEmpty() && myFoldedURL.contains(pattern))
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
    return myPropURL.contains(u"://"_s);
}

QString VmURL::GetFileName() const {
    if (myPropURL.isEmpty() || myPropURL.endsWith(u'/'))
        return kNewFile;
    if (!myPropURL.contains(u'/'))
        return myPropURL;
    return myPropURL.mid(LastOccurenceOfStr(myPropURL, u"/"_s));
}

QString VmURL::GetHostName() const {
    const qsizetype scheme = myPropURL.indexOf(u"://"_s);
    if (scheme < 0)
        return {};
    const qsizetype start = scheme + 3;
    const qsizetype slash = myPropURL.indexOf(u'/', start);
    return slash < 0 ? myPropURL.mid(start) : myPropURL.mid(start, slash - start);
}

bool VmURL::StartEdit() {
    std::unique_ptr<VmURLEditor> editor = VmEditors::NewURLEditor();
    if (!editor)
        return false;
    editor->StartEdit(*this);
    editor->ShowModal();
    const int closeAction = editor->GetCloseAction();
    editor->Close();
    return closeAction == 1;
}

VmDictionary VmURL::GetAsDictionary() const {
    XMLDictionary::TextRecord pairs;
    GetAsTextRecord(pairs);
    VmDictionary properties;
    for (const auto& [key, value] : std::as_const(pairs))
        properties.AppendNew(key, VmValue(value));
    return properties;
}

void VmURL::GetAsTextRecord(XMLDictionary::TextRecord& properties) const {
    properties.clear();
    properties.reserve(7);
    properties.append({kKeyKeywords, myPropKeywords});
    properties.append({kKeyLastDownload, myPropLastDownload});
    properties.append({kKeyRelatedTo, myPropRelatedTo});
    properties.append({kKeyTextColor, myPropTextColor});
    properties.append({kKeyTitle, myPropTitle});
    properties.append({kKeyURL, myPropURL});
    properties.append({kKeyQuickJump, myPropQuickJump});
}

std::shared_ptr<VmURL> VmURL::Clone() const {
    auto copy = std::make_shared<VmURL>();
    for (const QString& key :
         {kKeyURL, kKeyRelatedTo, kKeyTitle, kKeyKeywords, kKeyLastDownload, kKeyTextColor})
        copy->SetProperty(key, GetProperty(key));
    copy->myPropQuickJump = myPropQuickJump;
    return copy;
}
