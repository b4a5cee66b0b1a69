#pragma once

#include <QFile>
#include <QMap>
#include <QString>
#include <QXmlStreamReader>

// The entries of a property-list file's root dictionary as key -> "type:text" (type is the value's element
// name), read without the program's own reader so the tests see what is really on disk.
inline QMap<QString, QString> PlistEntries(const QString& path) {
    QMap<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    QXmlStreamReader xml(&file);
    int depth = 0;
    QString key;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // plist (1) > dict (2) > key and values (3)
            if (depth == 3 && xml.name() == u"key") {
                key = xml.readElementText();
                --depth;
            } else if (depth == 3) {
                const QString type = xml.name().toString();
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
                entries.insert(key, type + u':' + text);
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return entries;
}
