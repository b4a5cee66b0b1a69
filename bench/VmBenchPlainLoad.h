#pragma once

// The load floor the store's benchmarks share: both members of a collection document inflated into buffers
// of their recorded sizes and parsed in place by pugixml, and per record its seven texts turned into strings
// with the address and keywords folded, on one thread; the buffers and parsed documents are then freed and
// their pages handed back to the system, as the program does.

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <malloc.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VmBench {

// A link as the plain loader keeps it: its seven texts, the address and keywords folded.
struct PlainLink {
    std::array<QString, 7> texts;
    QString foldedAddress;
    QString foldedKeywords;
};

// One member inflated into a buffer of its recorded size.
inline QByteArray PlainMember(QuaZip& zip, const QString& name) {
    zip.setCurrentFile(name);
    QuaZipFileInfo64 info;
    zip.getCurrentFileInfo(&info);
    QByteArray data(qsizetype(info.uncompressedSize), Qt::Uninitialized);
    QuaZipFile file(&zip);
    file.open(QIODevice::ReadOnly);
    for (qint64 filled = 0, count = 1; filled < data.size() && count > 0; filled += count)
        count = file.read(data.data() + filled, data.size() - filled);
    file.close();
    return data;
}

inline std::vector<PlainLink> PlainLoad(const QString& path) {
    std::vector<PlainLink> links;
    {
        QuaZip zip(path);
        zip.open(QuaZip::mdUnzip);
        QByteArray urls = PlainMember(zip, QStringLiteral("URLS"));
        QByteArray categories = PlainMember(zip, QStringLiteral("CATS"));
        zip.close();
        constexpr unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
        pugi::xml_document document;
        document.load_buffer_inplace(urls.data(), size_t(urls.size()), options);
        for (pugi::xml_node node = document.first_child().first_child(); node; node = node.next_sibling()) {
            if (std::strcmp(node.name(), "dict") != 0)
                continue;
            PlainLink& link = links.emplace_back();
            for (pugi::xml_node key = node.first_child(); key; key = key.next_sibling().next_sibling()) {
                const int index = std::atoi(key.child_value()) - 1;
                if (index >= 0 && index < 7)
                    link.texts[size_t(index)] = QString::fromUtf8(key.next_sibling().child_value());
            }
            link.foldedAddress = link.texts[0].toCaseFolded();
            link.foldedKeywords = link.texts[3].toCaseFolded();
        }
        pugi::xml_document categoryDocument;
        categoryDocument.load_buffer_inplace(categories.data(), size_t(categories.size()), options);
    }
    malloc_trim(0);
    return links;
}

} // namespace VmBench
