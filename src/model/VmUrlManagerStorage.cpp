// Collection documents, sharing texts and the bookmark import of VmUrlManager. A collection document is a
// ZIP file with the members "URLS" and "CATS", each an xmldict document mapping the indexes 0 to n-1 to the
// property dictionaries of the links and of the Smart Groups.

#include "VmUrlManager.h"

#include "core/VmSafeFile.h"
#include "core/VmTools.h"
#include "model/VmMessageBox.h"
#include "model/XMLDictionary.h"
#include "platform/VmFileCodes.h"
#include "platform/VmMemory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

#include <atomic>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kURLsMember = u"URLS"_s;
const QString kCategoriesMember = u"CATS"_s;
// Fast deflate: the documents are repetitive XML, and saving must stay well under a second at 100,000 links.
constexpr int kCompressionLevel = 1;

// A member may inflate to at most this many times its compressed size (a small one to anything): a few
// hundred bytes cannot stand for gigabytes. The writer stores a member uncompressed where deflate would pass
// it.
constexpr qint64 kMaxCompressionRatio = 100;
constexpr qint64 kRatioAllowance = 1024 * 1024;

struct Member {
    QString name;
    QByteArray data;
};

// The reader's rule for a member's sizes as the container records them, a member's text being at most
// `maxBytes`.
bool MemberSizesAcceptable(qint64 compressed, qint64 inflated, qint64 containerBytes, qint64 maxBytes) {
    return compressed >= 0 && inflated >= 0 && compressed <= containerBytes && inflated <= maxBytes &&
           inflated <= compressed * kMaxCompressionRatio + kRatioAllowance;
}

// The container in memory, the members listed in `stored` without compression.
std::optional<QByteArray> Zip(const QList<Member>& members, const QStringList& stored) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QuaZip zip(&buffer);
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdCreate))
        return std::nullopt;
    for (const Member& member : members) {
        QuaZipFile file(&zip);
        const bool store = stored.contains(member.name);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(member.name), nullptr, 0, store ? 0 : Z_DEFLATED,
                       store ? 0 : kCompressionLevel))
            return std::nullopt;
        const bool written = file.write(member.data) == member.data.size();
        file.close();
        if (!written || file.getZipError() != ZIP_OK)
            return std::nullopt;
    }
    zip.close();
    if (zip.getZipError() != ZIP_OK)
        return std::nullopt;
    buffer.close();
    return bytes;
}

// The members of a container the reader would refuse for their sizes; nothing when it cannot be read.
std::optional<QStringList> RefusedMembers(QByteArray& container, qint64 maxBytes) {
    QBuffer buffer(&container);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return std::nullopt;
    QStringList refused;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return std::nullopt;
        if (!MemberSizesAcceptable(qint64(info.compressedSize), qint64(info.uncompressedSize),
                                   container.size(), maxBytes))
            refused.append(info.name);
    }
    zip.close();
    return refused;
}

// The container as the reader will take it: a member deflate packs beyond the reader's ratio goes in stored.
std::optional<QByteArray> Container(const QList<Member>& members, qint64 maxBytes) {
    QStringList stored;
    for (;;) {
        std::optional<QByteArray> container = Zip(members, stored);
        if (!container)
            return std::nullopt;
        const std::optional<QStringList> refused = RefusedMembers(*container, maxBytes);
        if (!refused)
            return std::nullopt;
        if (refused->isEmpty())
            return container;
        const qsizetype before = stored.size();
        for (const QString& name : *refused) {
            if (!stored.contains(name))
                stored.append(name);
        }
        if (stored.size() == before)
            return std::nullopt;
    }
}

// Writes the container, synced, into a temporary file that replaces the target only when everything was
// written; or, not synced, into a new file, removed again when it could not be written whole.
bool WriteContainer(const QString& path, const QList<Member>& members, qint64 maxBytes, bool synced) {
    const std::optional<QByteArray> container = Container(members, maxBytes);
    if (!container)
        return false;
    if (!synced) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        if (out.write(*container) == container->size() && out.flush()) {
            out.close();
            if (out.error() == QFileDevice::NoError)
                return true;
        }
        out.remove();
        return false;
    }
    if (!VmSafeFile::MayReplace(path))
        return false;
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && VmSafeFile::Write(out, *container) && VmSafeFile::Commit(out);
}

// The size a member inflates to as the container records it, the member made current; nothing when it is
// missing or its sizes are refused.
std::optional<qint64> RecordedSize(QuaZip& zip, const QString& name, qint64 containerBytes, qint64 maxBytes) {
    if (!zip.setCurrentFile(name, QuaZip::csSensitive))
        return std::nullopt;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) ||
        !MemberSizesAcceptable(qint64(info.compressedSize), qint64(info.uncompressedSize), containerBytes,
                               maxBytes))
        return std::nullopt;
    return qint64(info.uncompressedSize);
}

// Reads one member whole; nothing when it is missing, damaged, or its sizes are refused. No more than the
// recorded size is ever inflated.
std::optional<QByteArray> ReadMember(QuaZip& zip, const QString& name, qint64 containerBytes,
                                     qint64 maxBytes) {
    const std::optional<qint64> size = RecordedSize(zip, name, containerBytes, maxBytes);
    if (!size)
        return std::nullopt;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data(qsizetype(*size), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < data.size()) {
        const qint64 count = file.read(data.data() + filled, data.size() - filled);
        if (count <= 0)
            break;
        filled += count;
    }
    // The recorded size may lie: a member that inflates to less or more is refused.
    char beyond = 0;
    const bool exact = filled == data.size() && file.read(&beyond, 1) == 0;
    file.close();
    if (!exact || file.getZipError() != UNZ_OK)
        return std::nullopt;
    return data;
}

// One record per entry whose value is a dictionary, in the dictionary's order; other entries are skipped.
template <typename Record> QList<std::shared_ptr<Record>> RecordsOf(const VmDictionary& dictionary) {
    QList<std::shared_ptr<Record>> records;
    records.reserve(dictionary.Count());
    for (qsizetype i = 0; i < dictionary.Count(); ++i) {
        const VmValue& value = dictionary.ValueAt(i);
        if (value.GetKind() == VmValue::Kind::Dictionary)
            records.append(std::make_shared<Record>(value.ToDictionary()));
    }
    return records;
}

// The links' member, written from the records without a dictionary per link.
std::optional<QByteArray> URLDocument(const VmURLList& urls, const XMLDictionary::Limits& limits) {
    return XMLDictionary::ExportTextRecords(
        urls.size(), false,
        [&](qsizetype i, XMLDictionary::TextRecord& pairs) { urls.at(i)->GetAsTextRecord(pairs); }, limits);
}

// The links of a member, within the reader's limits and within the budget when one is given; `refusal`
// tells the limit of the budget a member beyond it broke.
VmDocumentOutcome ReadURLs(QByteArray data, VmURLList& urls, const XMLDictionary::Limits& limits,
                           const VmDocumentBudget* budget, VmDocumentRefusal& refusal) {
    using Limit = VmDocumentRefusal::Limit;
    VmDictionary other;
    VmURLPtr* slot = nullptr;
    // What the links made so far take; once beyond the budget no more are made (records come from two
    // threads).
    std::atomic<qint64> linkBytes = 0;
    std::atomic<bool> beyondBudget = false;
    qint64 tooMany = -1;
    XMLDictionary::BoundBroken broken;
    const qint64 textBytes = data.size();
    const XMLDictionary::RecordsRead read = XMLDictionary::LoadTextRecords(
        std::move(data),
        [&](qsizetype count) {
            if (budget && count > budget->maxLinks) {
                tooMany = count;
                return false;
            }
            // A second call, after a first reading was given up, starts afresh.
            urls = VmURLList(count);
            slot = urls.data();
            linkBytes = 0;
            return true;
        },
        [&](qsizetype i, XMLDictionary::TextRecord& pairs) {
            if (beyondBudget.load(std::memory_order_relaxed))
                return;
            auto link = std::make_shared<VmURL>(std::move(pairs));
            if (budget && (linkBytes += VmDocumentBudget::LinkBytes(*link)) > budget->maxLinkBytes) {
                beyondBudget = true;
                return;
            }
            slot[i] = std::move(link);
        },
        other,
        budget ? XMLDictionary::RecordBounds{budget->LinkMarkupAllowed(textBytes), budget->maxWholeTextBytes,
                                             budget->maxRecordBytes}
               : XMLDictionary::RecordBounds{},
        &broken, limits);
    if (beyondBudget) {
        urls = {};
        refusal = {Limit::LinkMemory};
        return VmDocumentOutcome::TooLarge;
    }
    switch (read) {
    case XMLDictionary::RecordsRead::Refused:
        return VmDocumentOutcome::NotACollection;
    case XMLDictionary::RecordsRead::OverBudget:
        switch (broken.bound) {
        case XMLDictionary::BoundBroken::Bound::Markup:
            refusal = {Limit::Markup, false, broken.found, textBytes};
            break;
        case XMLDictionary::BoundBroken::Bound::WholeBytes:
            refusal = {Limit::WholeText, false, broken.found};
            break;
        case XMLDictionary::BoundBroken::Bound::RecordBytes:
            refusal = {Limit::LinkText};
            break;
        case XMLDictionary::BoundBroken::Bound::None:
            refusal = {Limit::Links, false, tooMany};
            break;
        }
        return VmDocumentOutcome::TooLarge;
    case XMLDictionary::RecordsRead::AsDictionary:
        if (budget && other.Count() > budget->maxLinks) {
            refusal = {Limit::Links, false, other.Count()};
            return VmDocumentOutcome::TooLarge;
        }
        urls = RecordsOf<VmURL>(other);
        break;
    case XMLDictionary::RecordsRead::AsRecords:
        break;
    }
    return VmDocumentOutcome::Read;
}

// Whether the Smart Groups' member, which is read whole, is within the budget's markup.
bool AdmitsGroupMarkup(const VmDocumentBudget& budget, const QByteArray& groups, VmDocumentRefusal& refusal) {
    const qint64 markup = XMLDictionary::MarkupCount(groups);
    if (markup > budget.maxMarkup) {
        refusal = {VmDocumentRefusal::Limit::Markup, true, markup};
        return false;
    }
    return true;
}

VmDictionary CategoryDictionary(const QList<VmCategoryPtr>& categories) {
    VmDictionary dictionary;
    for (qint32 i = 0; i < categories.size(); ++i)
        dictionary.AppendNew(i, VmValue(categories.at(i)->GetDictionary()));
    return dictionary;
}

} // namespace

QFileInfo VmUrlManager::DefaultDocument() {
    return QFileInfo(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
                     u"default.tvr"_s);
}

bool VmUrlManager::SaveToFile(const QFileInfo& file, bool clearDirty) {
    const QFileInfo target = file.filePath().isEmpty() ? DefaultDocument() : file;
    if (file.filePath().isEmpty())
        QDir().mkpath(target.absolutePath());
    if (!WriteDocument(target, true))
        return false;
    if (clearDirty)
        myIsDirty = false;
    return true;
}

bool VmUrlManager::SaveCopyToFile(const QFileInfo& file) const {
    return WriteDocument(file, false);
}

bool VmUrlManager::WriteDocument(const QFileInfo& target, bool synced) const {
    // Nothing is written, and the old file stays, when the document would be one the reader refuses.
    const std::optional<QByteArray> urls = URLDocument(myURLs, myLimits);
    const std::optional<QByteArray> categories = CategoriesData();
    if (!urls || !categories ||
        !WriteContainer(target.absoluteFilePath(), {{kURLsMember, *urls}, {kCategoriesMember, *categories}},
                        myLimits.maxBytes, synced)) {
        VmTools::ReportFileProblem();
        return false;
    }
    VmFileCodes::Set(target.absoluteFilePath(), "Tvrd", "Tvru");
    return true;
}

bool VmUrlManager::LoadFromFile(const QFileInfo& file) {
    if (ReadFromFile(file) != VmDocumentOutcome::Read) {
        VmTools::ReportFileProblem();
        return false;
    }
    return true;
}

VmDocumentOutcome VmUrlManager::ReadFromFile(const QFileInfo& file, const VmDocumentBudget* budget,
                                             VmDocumentRefusal* refusal) {
    VmDocumentRefusal ignored;
    VmDocumentRefusal& told = refusal ? *refusal : ignored;
    told = {};
    const QFileInfo source = file.filePath().isEmpty() ? DefaultDocument() : file;
    VmURLList urls;
    VmDictionary categories;
    VmDocumentOutcome outcome = VmDocumentOutcome::Unreadable;
    QFile in;
    if (VmSafeFile::OpenRegular(in, source.absoluteFilePath())) {
        outcome = VmDocumentOutcome::NotACollection;
        QuaZip zip(&in);
        zip.setAutoClose(false);
        if (zip.open(QuaZip::mdUnzip)) {
            // Within a budget the members' recorded sizes decide before anything is inflated.
            const qint64 maxBytes = myLimits.maxBytes;
            const std::optional<qint64> urlBytes = RecordedSize(zip, kURLsMember, in.size(), maxBytes);
            const std::optional<qint64> categoryBytes =
                RecordedSize(zip, kCategoriesMember, in.size(), maxBytes);
            const bool withinBudget =
                !budget || !urlBytes || !categoryBytes || budget->AdmitsText(*urlBytes, *categoryBytes, told);
            std::optional<QByteArray> urlData =
                withinBudget ? ReadMember(zip, kURLsMember, in.size(), maxBytes) : std::nullopt;
            const std::optional<QByteArray> categoryData =
                urlData ? ReadMember(zip, kCategoriesMember, in.size(), maxBytes) : std::nullopt;
            zip.close();
            if (!withinBudget ||
                (budget && categoryData && !AdmitsGroupMarkup(*budget, *categoryData, told))) {
                outcome = VmDocumentOutcome::TooLarge;
            } else if (categoryData) {
                outcome = ReadURLs(std::move(*urlData), urls, myLimits, budget, told);
                if (outcome == VmDocumentOutcome::Read &&
                    !XMLDictionary::LoadXMLData(categories, *categoryData, myLimits))
                    outcome = VmDocumentOutcome::NotACollection;
            }
        }
    }
    if (outcome != VmDocumentOutcome::Read) {
        urls = {};
        categories = VmDictionary();
        VmMemory::ReturnFreed();
        return outcome;
    }
    Replace(std::move(urls), RecordsOf<VmCategory>(categories));
    // The inflated members and their parsed form are gone; what they took is not kept for the next open.
    VmMemory::ReturnFreed();
    return outcome;
}

std::optional<QByteArray> VmUrlManager::CategoriesData() const {
    return XMLDictionary::ExportXMLData(CategoryDictionary(myCategories), false, myLimits);
}

bool VmUrlManager::SaveToData(QByteArray& urls, QByteArray& categories) const {
    std::optional<QByteArray> urlData = URLDocument(myURLs, myLimits);
    std::optional<QByteArray> categoryData = CategoriesData();
    if (!urlData || !categoryData) {
        VmTools::ReportFileProblem();
        return false;
    }
    urls = std::move(*urlData);
    categories = std::move(*categoryData);
    return true;
}

bool VmUrlManager::SaveToString(QString& urls, QString& categories) const {
    QByteArray urlData;
    QByteArray categoryData;
    if (!SaveToData(urlData, categoryData))
        return false;
    urls = QString::fromUtf8(urlData);
    categories = QString::fromUtf8(categoryData);
    return true;
}

bool VmUrlManager::LoadFromString(const QString& urls, const QString& categories,
                                  const VmDocumentBudget& budget) {
    VmDocumentRefusal refusal;
    const VmDocumentOutcome outcome = LoadFromData(urls.toUtf8(), categories.toUtf8(), &refusal, budget);
    if (outcome == VmDocumentOutcome::TooLarge)
        VmShowMessageBox(budget.RefusalText(refusal));
    else if (outcome != VmDocumentOutcome::Read)
        VmTools::ReportFileProblem();
    return outcome == VmDocumentOutcome::Read;
}

VmDocumentOutcome VmUrlManager::LoadFromData(QByteArray urls, const QByteArray& categories,
                                             VmDocumentRefusal* refusal, const VmDocumentBudget& budget) {
    VmDocumentRefusal ignored;
    VmDocumentRefusal& told = refusal ? *refusal : ignored;
    told = {};
    // A peer's texts come within the budget of documents from elsewhere: their size before anything is
    // parsed, their links before any is made and what they take as they are made, and the text and markup of
    // what is parsed whole.
    if (!budget.AdmitsText(urls.size(), categories.size(), told) ||
        !AdmitsGroupMarkup(budget, categories, told))
        return VmDocumentOutcome::TooLarge;
    VmURLList records;
    VmDictionary categoryDictionary;
    VmDocumentOutcome outcome = ReadURLs(std::move(urls), records, myLimits, &budget, told);
    if (outcome == VmDocumentOutcome::Read &&
        !XMLDictionary::LoadXMLData(categoryDictionary, categories, myLimits))
        outcome = VmDocumentOutcome::NotACollection;
    if (outcome != VmDocumentOutcome::Read)
        return outcome;
    Replace(std::move(records), RecordsOf<VmCategory>(categoryDictionary));
    return outcome;
}

void VmUrlManager::ImportSafariBookmarks(const QString& bookmarkFile) {
    QString path = bookmarkFile;
    if (path.isEmpty()) {
        const QString preferences = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (preferences.isEmpty())
            return;
        QDir parent(preferences);
        if (!parent.cdUp())
            return;
        path = parent.filePath(u"Safari/Bookmarks.plist"_s);
    }
    const QFileInfo file(path);
    if (!file.isFile())
        return;
    VmDictionary bookmarks;
    if (XMLDictionary::LoadXML(bookmarks, file)) {
        VmShowMessageBox(u"Found bms"_s);
        // The import goes no further than finding the bookmark list.
        [[maybe_unused]] const VmArray children = bookmarks.Value(u"Children"_s).ToArray();
    } else {
        VmShowMessageBox(u"Failed to load Safari's Bookmarks"_s);
    }
}
