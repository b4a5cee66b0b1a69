/*
 * Each recorder swaps itself into its platform service in the constructor and, in the destructor,
 * puts back whatever that swap returned. So when recorders of one kind nest, ending each one
 * restores the one it displaced.
 */
#include "support/VmPlatformRecorders.h"

VmSystemLogCapture::VmSystemLogCapture()
    : myPrevious(VmSystemLog::ReplaceSink([this](int level, const QString& line) {
        myLines.append({level, line});
    })) {}

VmSystemLogCapture::~VmSystemLogCapture() {
    VmSystemLog::ReplaceSink(std::move(myPrevious));
}

QStringList VmSystemLogCapture::Texts() const {
    QStringList texts;
    for (const Line& line : myLines)
        texts.append(line.text);
    return texts;
}

VmTerminatorRecorder::VmTerminatorRecorder()
    : myPrevious(VmTerminator::Replace(this)) {}

VmTerminatorRecorder::~VmTerminatorRecorder() {
    VmTerminator::Replace(myPrevious);
}

VmUrlOpenerRecorder::VmUrlOpenerRecorder()
    : myPrevious(VmUrlOpener::Replace(this)) {}

VmUrlOpenerRecorder::~VmUrlOpenerRecorder() {
    VmUrlOpener::Replace(myPrevious);
}

VmFakeVolumes::VmFakeVolumes(const QString& startupName, const QList<VmVolume>& volumes)
    : myPrevious(VmVolumes::ReplaceSource(this))
    , myStartupName(startupName)
    , myVolumes(volumes) {}

VmFakeVolumes::~VmFakeVolumes() {
    VmVolumes::ReplaceSource(myPrevious);
}
