/*
 * Builds the two XML members of a collection document as byte arrays and writes them into a new
 * ZIP file. PlainURLMember and PlainCategoryMember each produce an xmldict of numbered entries
 * holding numbered key and string pairs, with every value escaped. PlainSave passes both, named
 * URLS and CATS, to PlainWrite, which deflates each into a QSaveFile that replaces the target only
 * when its commit succeeds.
 */
#pragma once

// The save floor the store's benchmarks share: the records' seven texts written as the same XML elements with
// their text escaped, the category member likewise, and both deflated at the same level into the same ZIP
// container in a file that replaces the old one.

#include "model/VmCategory.h"
#include "model/VmUrlManager.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <utility>

namespace VmBench {

// toHtmlEscaped turns <, >, & and double quotes into entities, so a value cannot close its string
// element early.
inline void AppendEscaped(QByteArray& out, const QString& text) {
    out += text.toHtmlEscaped().toUtf8();
}

inline QByteArray PlainURLMember(const VmURLList& urls) {
    // Built once and reused; the keys 1 to 7 are the same numbers PlainLoad turns back into text
    // indices 0 to 6.
    static const QString keys[] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                   QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                   QStringLiteral("7")};
    QByteArray out;
    // An estimate of 200 bytes per record, e.g. 200,000 for 1,000 records, to spare repeated
    // growth.
    out.reserve(urls.size() * 200);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmldict version=\"1.1\">";
    for (qsizetype i = 0; i < urls.size(); ++i) {
        out += "<key>" + QByteArray::number(i) + "</key><dict>";
        for (const QString& key : keys) {
            out += "<key>" + key.toUtf8() + "</key><string>";
            AppendEscaped(out, urls.at(i)->GetProperty(key));
            out += "</string>";
        }
        out += "</dict>";
    }
    out += "</xmldict>\n";
    return out;
}

inline QByteArray PlainCategoryMember(const VmUrlManager& store) {
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmldict version=\"1.1\">";
    // The bound is inclusive, so indices 0 through GetNrOfCategories() are written, one entry more
    // than that count.
    for (int i = 0; i <= store.GetNrOfCategories(); ++i) {
        const VmCategoryPtr group = store.GetCategoryUsingIndex(i);
        out += "<key>" + QByteArray::number(i) + "</key><dict>";
        for (const char* key : {"1", "2", "3", "4"}) {
            out += QByteArray("<key>") + key + "</key><string>";
            AppendEscaped(out, group->GetProperty(QString::fromLatin1(key)));
            out += "</string>";
        }
        out += "</dict>";
    }
    out += "</xmldict>\n";
    return out;
}

inline bool PlainWrite(const QString& path, const QList<std::pair<QString, QByteArray>>& members) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    {
        QuaZip zip(&out);
        // Otherwise closing the archive would also close the QSaveFile, which must stay open until
        // commit.
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate))
            return false;
        for (const auto& [name, data] : members) {
            QuaZipFile file(&zip);
            // Deflate at level 1, with no password and no preset CRC.
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 1))
                return false;
            file.write(data);
            file.close();
        }
        zip.close();
    }
    // Commit puts the finished temporary file in place of the target; the early returns above skip
    // it, so the old file is left as it was.
    return out.commit();
}

// The whole collection saved the plain way.
inline bool PlainSave(const VmUrlManager& store, const QString& path) {
    return PlainWrite(path, {{QStringLiteral("URLS"), PlainURLMember(store.URLs())},
                             {QStringLiteral("CATS"), PlainCategoryMember(store)}});
}

} // namespace VmBench
