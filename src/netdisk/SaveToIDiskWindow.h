#pragma once

#include "netdisk/VmNetDiskWindow.h"

#include <memory>

namespace Ui {
class SaveToIDiskWindow;
}

// "Save to Network Disk": puts the current collection document onto the network disk under a name ending
// in ".tvr". What it uploads is settled when Save is pressed, before the disk is asked anything: the current
// document, or, for a collection without one, a private temporary document written at once (when that fails
// nothing is uploaded). The disk receives the document under a temporary name and the document is replaced
// only by a complete upload.
class SaveToIDiskWindow : public VmNetDiskWindow {
    Q_OBJECT
public:
    // The single window, created on first use.
    static SaveToIDiskWindow* Instance();

    SaveToIDiskWindow();
    ~SaveToIDiskWindow() override;

    void DoSaveToIDisk();
    // The name with ".tvr" appended unless it ends in it already (in any case).
    static QString ConvertToTVRExtension(const QString& name);
    static QString CopyFailedText();
    static QString NoTemporaryFileText();

protected:
    bool IsMainActionAllowed() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::SaveToIDiskWindow> myUi;
};
