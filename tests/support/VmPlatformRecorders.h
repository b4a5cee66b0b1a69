#pragma once

#include "platform/VmSystemLog.h"
#include "platform/VmTerminator.h"
#include "platform/VmUrlOpener.h"
#include "platform/VmVolumes.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// Test stand-ins for the platform services. Each installs itself for its lifetime and puts back what it
// displaced.

// Captures every system-log line instead of sending it to syslog.
class VmSystemLogCapture {
public:
    struct Line {
        int level;
        QString text;
    };

    VmSystemLogCapture();
    ~VmSystemLogCapture();
    VmSystemLogCapture(const VmSystemLogCapture&) = delete;
    VmSystemLogCapture& operator=(const VmSystemLogCapture&) = delete;

    const QList<Line>& Lines() const { return myLines; }
    QStringList Texts() const;
    void Clear() { myLines.clear(); }

private:
    VmSystemLog::Sink myPrevious;
    QList<Line> myLines;
};

// Records how the program asked to end, and lets the test go on.
class VmTerminatorRecorder final : public VmTerminator {
public:
    VmTerminatorRecorder();
    ~VmTerminatorRecorder() override;
    VmTerminatorRecorder(const VmTerminatorRecorder&) = delete;
    VmTerminatorRecorder& operator=(const VmTerminatorRecorder&) = delete;

    void EndNow(int exitCode) override { myEndNowCodes.append(exitCode); }
    void Quit(int exitCode) override { myQuitCodes.append(exitCode); }

    const QList<int>& EndNowCodes() const { return myEndNowCodes; }
    const QList<int>& QuitCodes() const { return myQuitCodes; }

private:
    VmTerminator* myPrevious;
    QList<int> myEndNowCodes;
    QList<int> myQuitCodes;
};

// Records the URLs handed to the system's handlers.
class VmUrlOpenerRecorder final : public VmUrlOpener {
public:
    VmUrlOpenerRecorder();
    ~VmUrlOpenerRecorder() override;
    VmUrlOpenerRecorder(const VmUrlOpenerRecorder&) = delete;
    VmUrlOpenerRecorder& operator=(const VmUrlOpenerRecorder&) = delete;

    bool Open(const QUrl& url) override {
        myOpened.append(url);
        return true;
    }
    const QList<QUrl>& Opened() const { return myOpened; }

private:
    VmUrlOpener* myPrevious;
    QList<QUrl> myOpened;
};

// A fixed start-up volume name and list of mounted volumes.
class VmFakeVolumes final : public VmVolumeSource {
public:
    VmFakeVolumes(const QString& startupName, const QList<VmVolume>& volumes);
    ~VmFakeVolumes() override;
    VmFakeVolumes(const VmFakeVolumes&) = delete;
    VmFakeVolumes& operator=(const VmFakeVolumes&) = delete;

    QString StartupVolumeName() override { return myStartupName; }
    QList<VmVolume> Volumes() override { return myVolumes; }

private:
    VmVolumeSource* myPrevious;
    QString myStartupName;
    QList<VmVolume> myVolumes;
};
