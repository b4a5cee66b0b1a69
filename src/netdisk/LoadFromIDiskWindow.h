#pragma once

#include "model/VmDocumentBudget.h"
#include "netdisk/VmNetDiskWindow.h"

#include <memory>

namespace Ui {
class LoadFromIDiskWindow;
}

// "Open from iDisk": replaces the local collection by a collection document from the network disk. The
// document is copied into a private temporary folder and read, off the window's thread and within the
// window's budget of documents from the network (the program's window: the program's budget), into a new
// collection first; only a complete read replaces the local one, which then has no document file and shows
// its first Smart Group. A failed mount, copy or read leaves the collection and the current document as they
// were.
class LoadFromIDiskWindow : public VmNetDiskWindow {
    Q_OBJECT
public:
    // The single window, created on first use with the program's budget.
    static LoadFromIDiskWindow* Instance();

    explicit LoadFromIDiskWindow(const VmDocumentBudget& budget = VmDocumentBudget::Network());
    ~LoadFromIDiskWindow() override;

    void DoLoadFromDisk();
    static QString CopyFailedText();
    static QString NoTemporaryFileText();

protected:
    bool IsMainActionAllowed() const override;

private:
    QString SelectedName() const;

    std::unique_ptr<Ui::LoadFromIDiskWindow> myUi;
    const VmDocumentBudget myBudget;
};
