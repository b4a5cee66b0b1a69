#pragma once

#include "netdisk/VmDiskTools.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// While alive, stands in for the disk tools: records every command line in order and answers like a small
// disk of its own (folders, mounts, one listing), unless a test scripted another exit code for a tool.
// Results arrive on a later turn of the event loop, as the real tools' do; a held command waits until the
// test releases it. Copies report their whole size as progress before they answer.
class VmRecordingDiskTools final : public VmDiskTools {
public:
    VmRecordingDiskTools();
    ~VmRecordingDiskTools() override;
    VmRecordingDiskTools(const VmRecordingDiskTools&) = delete;
    VmRecordingDiskTools& operator=(const VmRecordingDiskTools&) = delete;

    void Run(const VmDiskCommand& command, QObject* context,
             std::function<void(const VmDiskResult&)> done) override;
    bool IsDirectory(const QString& path) override;
    // Drops the context's commands (held ones included) and the mounts it made; counted.
    void Abort(QObject* context) override;
    int Aborts() const { return myAborts; }

    // Every command line so far, in order.
    const QStringList& Lines() const { return myLines; }
    const QList<VmDiskCommand>& Commands() const { return myCommands; }
    void ClearLines();

    // Lines that begin with the prefix as whole words ("mount", "cp ", "mkdir /Volumes/VorlDisk/") end with
    // this exit code from now on, without doing anything (0 included: the tool claims success and changes
    // nothing).
    void SetExitCode(const QString& linePrefix, int exitCode);
    void Unscript(const QString& linePrefix);
    // The names the listing answers.
    void SetListing(const QStringList& names) { myListing = names; }
    // A disk the system mounted already.
    void AddSystemMount(const QString& source, const QString& mountPoint);
    // A folder that exists before the test starts.
    void AddFolder(const QString& path);
    // Commands whose line begins with the prefix wait until Release().
    void Hold(const QString& linePrefix) { myHeldPrefix = linePrefix; }
    bool HasHeld() const { return !myHeld.isEmpty(); }
    void Release();

    bool IsMounted(const QString& mountPoint) const;
    // The files copied to the disk: name -> local file given, and what that file held at the copy.
    const QHash<QString, QString>& Uploads() const { return myUploads; }
    QByteArray UploadedBytes(const QString& name) const { return myUploadedBytes.value(name); }
    // The bytes CopyFromDisk writes into the local file.
    void SetDownloadContent(const QByteArray& bytes) { myDownload = bytes; }

private:
    VmDiskResult Answer(const VmDiskCommand& command);

    VmDiskTools* myPrevious;
    QStringList myLines;
    QList<VmDiskCommand> myCommands;
    QList<QPair<QString, int>> myExitCodes;
    QStringList myListing;
    QSet<QString> myFolders;
    QList<VmMountEntry> myMounts;
    QString myHeldPrefix;
    QList<std::function<void()>> myHeld;
    QObject* myAnswering = nullptr;
    // Raised by each abort of a context: its commands started before then never answer.
    QHash<QObject*, int> myGenerations;
    QHash<QString, QObject*> myMountOwners;
    int myAborts = 0;
    QHash<QString, QString> myUploads;
    QHash<QString, QByteArray> myUploadedBytes;
    QByteArray myDownload;
};
