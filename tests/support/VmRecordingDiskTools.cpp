/*
 * Fakes the disk tools in memory. Run records each command and makes a closure that computes the
 * answer with Answer and passes it to done on a later event-loop turn, or keeps it until Release
 * when its line matches the held prefix. Answer applies scripted exit codes first, then simulates
 * each tool against a set of folders and a list of mounts. Abort raises the context's generation,
 * so every closure captured before then drops its answer, and it removes the mounts that context
 * made.
 */
#include "support/VmRecordingDiskTools.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

namespace {

// Only one trailing slash is dropped: "/Volumes/X/" and "/Volumes/X" become one key, but "/a//"
// stays "/a/".
QString Plain(const QString& path) {
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

} // namespace

VmRecordingDiskTools::VmRecordingDiskTools()
    : myPrevious(VmDiskTools::Replace(this)) {}

VmRecordingDiskTools::~VmRecordingDiskTools() {
    VmDiskTools::Replace(myPrevious);
}

void VmRecordingDiskTools::ClearLines() {
    myLines.clear();
    myCommands.clear();
}

// Scripting a prefix again replaces its code and moves it to the end; Answer takes the first
// match, so of overlapping prefixes the earlier one wins.
void VmRecordingDiskTools::SetExitCode(const QString& linePrefix, int exitCode) {
    Unscript(linePrefix);
    myExitCodes.append({linePrefix, exitCode});
}

void VmRecordingDiskTools::Unscript(const QString& linePrefix) {
    myExitCodes.removeIf(
        [&linePrefix](const QPair<QString, int>& script) { return script.first == linePrefix; });
}

void VmRecordingDiskTools::AddSystemMount(const QString& source, const QString& mountPoint) {
    myMounts.append({source, Plain(mountPoint)});
}

void VmRecordingDiskTools::AddFolder(const QString& path) {
    myFolders.insert(Plain(path));
}

void VmRecordingDiskTools::Release() {
    // The list is taken and the prefix cleared first, so commands started by released closures are
    // scheduled normally. Released closures run at once, inside Release.
    const QList<std::function<void()>> held = std::exchange(myHeld, {});
    myHeldPrefix.clear();
    for (const auto& run : held) {
        run();
    }
}

bool VmRecordingDiskTools::IsMounted(const QString& mountPoint) const {
    for (const VmMountEntry& entry : myMounts) {
        if (entry.mountPoint == Plain(mountPoint)) {
            return true;
        }
    }
    return false;
}

bool VmRecordingDiskTools::IsDirectory(const QString& path) {
    return myFolders.contains(Plain(path)) || IsMounted(path);
}

void VmRecordingDiskTools::Abort(QObject* context) {
    ++myAborts;
    ++myGenerations[context];
    // The mount-point folder goes too, even one added by AddFolder.
    for (auto it = myMountOwners.begin(); it != myMountOwners.end();) {
        if (it.value() == context) {
            myMounts.removeIf([&it](const VmMountEntry& entry) { return entry.mountPoint == it.key(); });
            myFolders.remove(it.key());
            it = myMountOwners.erase(it);
        } else {
            ++it;
        }
    }
}

void VmRecordingDiskTools::Run(const VmDiskCommand& command, QObject* context,
                               std::function<void(const VmDiskResult&)> done) {
    myLines.append(command.line);
    myCommands.append(command);
    auto finish = [this, command, context, generation = myGenerations.value(context),
                   guard = QPointer<QObject>(context), done = std::move(done)] {
        // Checked again after Answer, since the progress callback run inside it can abort or
        // delete the context.
        if (!guard || myGenerations.value(context) != generation) {
            return;
        }
        // MountWebDAV reads this to record which context owns a new mount, for Abort.
        myAnswering = context;
        const VmDiskResult result = Answer(command);
        myAnswering = nullptr;
        if (guard && myGenerations.value(context) == generation) {
            done(result);
        }
    };
    if (!myHeldPrefix.isEmpty() && command.line.startsWith(myHeldPrefix)) {
        myHeld.append(std::move(finish));
        return;
    }
    // With the context as receiver, Qt drops the queued call if the context is destroyed first.
    QTimer::singleShot(0, context, std::move(finish));
}

VmDiskResult VmRecordingDiskTools::Answer(const VmDiskCommand& command) {
    VmDiskResult result;
    for (const auto& [prefix, exitCode] : myExitCodes) {
        // Whole words only: "mount" is not "mount_webdav", "mkdir /Volumes/VorlDisk/" not its subfolder.
        const bool matches = command.line == prefix || command.line.startsWith(prefix + u' ') ||
                             (prefix.endsWith(u' ') && command.line.startsWith(prefix));
        if (matches) {
            result.exitCode = exitCode;
            result.output = exitCode != 0 ? QStringLiteral("scripted failure\n") : QString();
            return result;
        }
    }
    // value() yields an empty string for a missing argument, so short commands reach the checks
    // below with "".
    const QString first = command.arguments.value(0);
    const QString second = command.arguments.value(1);
    switch (command.tool) {
    case VmDiskTool::MakeFolder:
        if (myFolders.contains(Plain(first)) || IsMounted(first)) {
            result.exitCode = 1;
        } else {
            myFolders.insert(Plain(first));
        }
        break;
    case VmDiskTool::MountWebDAV:
        // No address, no disk: as the real tool.
        if (first.isEmpty() || !myFolders.contains(Plain(second)) || IsMounted(second)) {
            result.exitCode = 1;
        } else {
            myMounts.append({first, Plain(second)});
            myMountOwners.insert(Plain(second), myAnswering);
        }
        break;
    case VmDiskTool::ListMounts:
        for (const VmMountEntry& entry : myMounts) {
            result.mounts.append(entry);
            result.output += entry.source + QStringLiteral(" on ") + entry.mountPoint + u'\n';
        }
        break;
    // Only the first matching mount is removed; its folder stays, so a RemoveFolder can follow.
    case VmDiskTool::Unmount:
        result.exitCode = 1;
        for (qsizetype i = 0; i < myMounts.size(); ++i) {
            if (myMounts[i].mountPoint == Plain(first)) {
                myMounts.removeAt(i);
                result.exitCode = 0;
                break;
            }
        }
        break;
    case VmDiskTool::RemoveFolder:
        result.exitCode = IsMounted(first) || !myFolders.remove(Plain(first)) ? 1 : 0;
        break;
    case VmDiskTool::ListFolder:
        result.names = myListing;
        result.output = myListing.join(QStringLiteral(", ")) + u'\n';
        break;
    case VmDiskTool::CopyToDisk: {
        // Keyed by the destination's last path part, e.g. "/Volumes/VorlDisk/Vorl/a.mov" gives
        // "a.mov"; a later upload under that name replaces it. An unreadable file is stored as
        // empty bytes.
        const QString name = second.section(u'/', -1);
        myUploads.insert(name, first);
        QFile file(first);
        myUploadedBytes.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        if (command.progress) {
            command.progress(file.size(), file.size());
        }
        break;
    }
    case VmDiskTool::CopyFromDisk: {
        QFile file(second);
        // The local file is truncated and filled with the SetDownloadContent bytes; a failed open
        // or a short write gives 1, and progress is reported either way.
        if (!file.open(QIODevice::WriteOnly) || file.write(myDownload) != myDownload.size()) {
            result.exitCode = 1;
        }
        if (command.progress) {
            command.progress(myDownload.size(), myDownload.size());
        }
        break;
    }
    }
    return result;
}
