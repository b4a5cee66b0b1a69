// Collection documents, sharing texts and the bookmark import of VmUrlManager. A collection document is a
// ZIP file with the members "URLS" and "CATS", each an xmldict document mapping the indexes 0 to n-1 to the
// property dictionaries of the links and of the Smart Groups.

#include "VmUrlManager.h"

#include "core/VmTools.h"
#include "model/VmMessageBox.h"
#include "model/XMLDictionary.h"
#include "platform/VmFileCodes.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kURLsMember = u"URLS"_s;
const QString kCategoriesMember = u"CATS"_s;
// Fast deflate: the documents are repetitive XML, and saving must stay well under a second at 100,000 links.
constexpr int kCompressionLevel = 1;

struct Member {
    QString name;
    QByteArray data;
};

// Writes the container into a temporary file that replaces the target only when everything was written.
bool WriteContainer(const QString& path, const QList<Member>& members) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    bool written = true;
    {
        QuaZip zip(&out);
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate))
            return false;
        for (const Member& member : members) {
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(member.name), nullptr, 0, Z_DEFLATED,
                           kCompressionLevel)) {
                written = false;
                break;
            }
            written = file.write(member.data) == member.data.size();
            file.close();
            if (!written || file.getZipError() != ZIP_OK) {
                written = false;
                break;
            }
        }
        zip.close();
        written = written && zip.getZipError() == ZIP_OK;
    }
    if (!written) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// Reads one member whole; nothing when it is missing, damaged or larger than a document may be.
std::optional<QByteArray> ReadMember(QuaZip& zip, const QString& name) {
    if (!zip.setCurrentFile(name, QuaZip::csSensitive))
        return std::nullopt;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) || qint64(info.uncompressedSize) > XMLDictionary::kMaxDocumentBytes)
        return std::nullopt;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data;
    data.reserve(qsizetype(info.uncompressedSize));
    char buffer[64 * 1024];
    for (;;) {
        const qint64 count = file.read(buffer, sizeof buffer);
        if (count < 0) {
            file.close();
            return std::nullopt;
        }
        if (count == 0)
            break;
        // The recorded size may lie; the limit holds for what is actually inflated.
        if (data.size() + count > XMLDictionary::kMaxDocumentBytes) {
            file.close();
            return std::nullopt;
        }
        data.append(buffer, qsizetype(count));
    }
    file.close();
    if (file.getZipError() != UNZ_OK)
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
std::optional<QByteArray> URLDocument(const VmURLList& urls) {
    return XMLDictionary::ExportTextRecords(
        urls.size(), false,
        [&](qsizetype i, XMLDictionary::TextRecord& pairs) { urls.at(i)->GetAsTextRecord(pairs); });
}

// The links of a member or sharing text; false when it is refused.
bool ReadURLs(QByteArray data, VmURLList& urls) {
    VmDictionary other;
    VmURLPtr* slot = nullptr;
    const XMLDictionary::RecordsRead read = XMLDictionary::LoadTextRecords(
        std::move(data),
        [&](qsizetype count) {
            urls.resize(count);
            slot = urls.data();
        },
        [&](qsizetype i, XMLDictionary::TextRecord& pairs) {
            slot[i] = std::make_shared<VmURL>(std::move(pairs));
        },
        other);
    if (read == XMLDictionary::RecordsRead::AsDictionary)
        urls = RecordsOf<VmURL>(other);
    return read != XMLDictionary::RecordsRead::Refused;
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
    const std::optional<QByteArray> urls = URLDocument(myURLs);
    const std::optional<QByteArray> categories =
        XMLDictionary::ExportXMLData(CategoryDictionary(myCategories), false);
    if (!urls || !categories ||
        !WriteContainer(target.absoluteFilePath(),
                        {{kURLsMember, *urls}, {kCategoriesMember, *categories}})) {
        VmTools::ReportFileProblem();
        return false;
    }
    VmFileCodes::Set(target.absoluteFilePath(), "Tvrd", "Tvru");
    if (clearDirty)
        myIsDirty = false;
    return true;
}

bool VmUrlManager::LoadFromFile(const QFileInfo& file) {
    const QFileInfo source = file.filePath().isEmpty() ? DefaultDocument() : file;
    VmURLList urls;
    VmDictionary categories;
    bool read = false;
    {
        QuaZip zip(source.absoluteFilePath());
        if (zip.open(QuaZip::mdUnzip)) {
            std::optional<QByteArray> urlData = ReadMember(zip, kURLsMember);
            const std::optional<QByteArray> categoryData =
                urlData ? ReadMember(zip, kCategoriesMember) : std::nullopt;
            zip.close();
            read = categoryData && ReadURLs(std::move(*urlData), urls) &&
                   XMLDictionary::LoadXMLData(categories, *categoryData);
        }
    }
    if (!read) {
        VmTools::ReportFileProblem();
        return false;
    }
    Replace(std::move(urls), RecordsOf<VmCategory>(categories));
    return true;
}

bool VmUrlManager::SaveToString(QString& urls, QString& categories) const {
    const std::optional<QByteArray> urlData = URLDocument(myURLs);
    const std::optional<QByteArray> categoryData =
        XMLDictionary::ExportXMLData(CategoryDictionary(myCategories), false);
    if (!urlData || !categoryData) {
        VmTools::ReportFileProblem();
        return false;
    }
    urls = QString::fromUtf8(*urlData);
    categories = QString::fromUtf8(*categoryData);
    return true;
}

bool VmUrlManager::LoadFromString(const QString& urls, const QString& categories) {
    VmDictionary urlDictionary;
    VmDictionary categoryDictionary;
    if (!XMLDictionary::LoadXML(urlDictionary, urls) ||
        !XMLDictionary::LoadXML(categoryDictionary, categories)) {
        VmTools::ReportFileProblem();
        return false;
    }
    Replace(RecordsOf<VmURL>(urlDictionary), RecordsOf<VmCategory>(categoryDictionary));
    return true;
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
