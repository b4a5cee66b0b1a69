#pragma once

#include <QList>
#include <QString>

#include <optional>

// A mounted volume other than the start-up volume: its name and where it is mounted.
struct VmVolume {
    QString name;
    QString mountPoint;
};

// Where the volumes come from: the machine's mounts in the program, a fixed list in tests.
class VmVolumeSource {
public:
    virtual ~VmVolumeSource();
    virtual QString StartupVolumeName() = 0;
    virtual QList<VmVolume> Volumes() = 0;
};

// Colon paths on Linux: a volume name, then the folders and the file, joined by ":". The start-up volume is
// the root file system; every file system mounted under /media, /run/media or /mnt is a volume of its own,
// named after its mount point's last folder. Inside names, ":" and "/" trade places, so any file name
// survives the trip. A folder's colon path ends with ":".
namespace VmVolumes {

struct ColonPath {
    QString path;
    bool onStartupVolume = true;
};

// The colon path of an absolute POSIX path; an empty path for a relative or empty one.
ColonPath ColonPathOf(const QString& absolutePath, bool isFolder);
// The absolute POSIX path a colon path stands for; none when it names a volume that is not mounted.
// A colon path that begins with ":" names no volume and lies on the start-up volume.
std::optional<QString> PosixPathOf(const QString& colonPath);

VmVolumeSource& Source();
// nullptr restores the machine's mounts; answers the replacement it displaced.
VmVolumeSource* ReplaceSource(VmVolumeSource* replacement);

} // namespace VmVolumes
