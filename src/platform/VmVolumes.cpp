/*
 * Turns POSIX paths into colon paths and back, through a replaceable volume source. The program's
 * own source reads the mount table at most once a second. ColonPathOf picks the volume whose mount
 * point is the longest prefix of the path, else the start-up volume. PosixPathOf looks the leading
 * name up among the same volumes. Both swap ':' and '/' inside each name, so each conversion
 * undoes the other.
 */
#include "platform/VmVolumes.h"

#include "platform/VmServiceSlot.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStorageInfo>
#include <QStringList>

namespace {

// It is its own inverse: 'a:b/c' becomes 'a/b:c' and back again, so applying it in both directions
// restores any name.
QString swapSeparators(QString name) {
    for (QChar& c : name) {
        if (c == u':')
            c = u'/';
        else if (c == u'/')
            c = u':';
    }
    return name;
}

class VmMountedVolumes final : public VmVolumeSource {
public:
    QString StartupVolumeName() override {
        Refresh();
        return myStartupName;
    }

    QList<VmVolume> Volumes() override {
        Refresh();
        return myVolumes;
    }

private:
    // A folder import converts thousands of files in a row; reading the mount table once a second is enough.
    void Refresh() {
        if (!myExpiry.hasExpired())
            return;
        // The deadline is set before reading, so every call within the next second answers the
        // lists gathered now, even if a mount appears meanwhile.
        myExpiry.setRemainingTime(1000);
        const QString label = QStorageInfo::root().name();
        // A root file system without a label is named Root.
        myStartupName = label.isEmpty() ? QStringLiteral("Root") : swapSeparators(label);
        myVolumes.clear();
        static const QStringList parents = {QStringLiteral("/media/"), QStringLiteral("/run/media/"),
                                            QStringLiteral("/mnt/")};
        const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
        for (const QStorageInfo& storage : mounted) {
            const QString mountPoint = storage.rootPath();
            for (const QString& parent : parents) {
                // The trailing slash keeps a mount at the parent itself, such as /mnt, out of the
                // list.
                if (mountPoint.startsWith(parent)) {
                    myVolumes.append({swapSeparators(QDir(mountPoint).dirName()), mountPoint});
                    break;
                }
            }
        }
    }

    QDeadlineTimer myExpiry{0};
    QString myStartupName;
    QList<VmVolume> myVolumes;
};

VmServiceSlot<VmVolumeSource>& volumesSlot() {
    static VmMountedVolumes mounted;
    static VmServiceSlot<VmVolumeSource> slot(mounted);
    return slot;
}

} // namespace

VmVolumeSource::~VmVolumeSource() = default;

namespace VmVolumes {

VmVolumeSource& Source() {
    return volumesSlot().Current();
}

VmVolumeSource* ReplaceSource(VmVolumeSource* replacement) {
    return volumesSlot().Replace(replacement);
}

ColonPath ColonPathOf(const QString& absolutePath, bool isFolder) {
    if (!absolutePath.startsWith(u'/'))
        return {};
    const QString path = QDir::cleanPath(absolutePath);
    QString volumeName = Source().StartupVolumeName();
    QString rest = path;
    bool onStartup = true;
    // With /media/a and /media/a/b both mounted, /media/a/b/x goes to the longer one, named b,
    // with the rest '/x'.
    qsizetype longest = 0;
    const QList<VmVolume> volumes = Source().Volumes();
    for (const VmVolume& volume : volumes) {
        const QString mountPoint = QDir::cleanPath(volume.mountPoint);
        // The '/' check keeps /media/ab from counting as inside /media/a.
        const bool inside = path == mountPoint || path.startsWith(mountPoint + u'/');
        if (inside && mountPoint.size() > longest) {
            longest = mountPoint.size();
            volumeName = volume.name;
            rest = path.mid(mountPoint.size());
            onStartup = false;
        }
    }
    QString colonPath = volumeName;
    const QStringList names = rest.split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : names)
        colonPath += u':' + swapSeparators(name);
    // A volume itself ends in ':' too: /media/usb gives 'usb:'.
    if (isFolder || names.isEmpty())
        colonPath += u':';
    return {colonPath, onStartup};
}

std::optional<QString> PosixPathOf(const QString& colonPath) {
    if (colonPath.isEmpty())
        return std::nullopt;
    const qsizetype colon = colonPath.indexOf(u':');
    const QString volumeName = colon < 0 ? colonPath : colonPath.left(colon);
    const QString rest = colon < 0 ? QString() : colonPath.mid(colon + 1);
    QString root;
    // The start-up name is checked first, so a mounted volume bearing the same name is never
    // reached.
    if (volumeName.isEmpty() || volumeName == Source().StartupVolumeName()) {
        root = QStringLiteral("/");
    } else {
        const QList<VmVolume> volumes = Source().Volumes();
        for (const VmVolume& volume : volumes) {
            if (volume.name == volumeName) {
                root = volume.mountPoint;
                break;
            }
        }
        if (root.isEmpty())
            return std::nullopt;
    }
    QStringList names;
    const QStringList elements = rest.split(u':', Qt::SkipEmptyParts);
    for (const QString& element : elements)
        names.append(swapSeparators(element));
    // On the start-up volume the root plus '/' starts with '//', which cleanPath folds:
    // 'Root:docs' gives /docs, and 'usb:docs:' under /media/usb gives /media/usb/docs.
    return QDir::cleanPath(root + u'/' + names.join(u'/'));
}

} // namespace VmVolumes
