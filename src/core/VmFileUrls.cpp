#include "core/VmTools.h"

#include "platform/VmVolumes.h"

#include <QUrl>

namespace VmTools {

QString FolderItemToURL(const QFileInfo& file) {
    if (file.filePath().isEmpty())
        return {};
    const VmVolumes::ColonPath colonPath = VmVolumes::ColonPathOf(file.absoluteFilePath(), file.isDir());
    if (colonPath.path.isEmpty())
        return {};
    QString text = QString::fromLatin1(QUrl::toPercentEncoding(colonPath.path, ":/"));
    text.replace(u'/', QStringLiteral("%2F"));
    text.replace(u':', u'/');
    if (!colonPath.onStartupVolume)
        text.prepend(QStringLiteral("/Volumes/"));
    return u"file://" + text;
}

QString DecodeURLForPathTypeAbsolute(const QString& url) {
    QString text = url.mid(7);
    text.replace(u'/', u':');
    text.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    text = QUrl::fromPercentEncoding(text.toUtf8());
    if (text.startsWith(QStringLiteral(":Volumes:"), Qt::CaseInsensitive))
        text = RightBut(text, 9);
    else if (text.startsWith(QStringLiteral("::Volumes:"), Qt::CaseInsensitive))
        text = RightBut(text, 10);
    return text;
}

std::optional<QFileInfo> URLToFolderItem(const QString& url) {
    const std::optional<QString> path = VmVolumes::PosixPathOf(DecodeURLForPathTypeAbsolute(url));
    if (!path)
        return std::nullopt;
    return QFileInfo(*path);
}

bool IsFileURLAvailable(const QString& url) {
    return URLToFolderItem(url).has_value();
}

bool HasFilePrefix(const QString& text) {
    return text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive);
}

QString GetVolumeNameFromFileURL(const QString& url) {
    const QString colonPath = DecodeURLForPathTypeAbsolute(url);
    // The first colon section, 'Data' for the example above.
    return colonPath.section(u':', 0, 0);
}

} // namespace VmTools
