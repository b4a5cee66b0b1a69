#pragma once

#include <QString>

#include <memory>

class QWidget;
class VmUrlManager;

// What the application object and the drop box need of a collection window. The collection window
// implements it; until it exists, VmInterimWorkplace stands in.
class VmWorkplace {
public:
    virtual ~VmWorkplace() = default;

    // The window itself.
    virtual QWidget* Window() = 0;
    // The collection the window shows; nullptr when its store could not be made.
    virtual VmUrlManager* GetURLManager() = 0;
    // Offers to save unsaved changes, then binds the window to the store (a new one when none is given).
    // Answers false, changing nothing, when the user cancelled.
    virtual bool InitWorkplace(std::unique_ptr<VmUrlManager> store, const QString& peerName,
                               bool withDefaultContent) = 0;
    // Offers to save unsaved changes; answers true when the user cancelled.
    virtual bool SaveIfDirty() = 0;
    virtual bool IsLocalWorkplace() const = 0;
    virtual bool IsURLSelected() const = 0;
    // Runs one of the window's actions ("New URL...", "Open (e.g. in Browser)", ...).
    virtual void HandleCMAction(const QString& action) = 0;
    // Refills the lists, the buttons and the title from the store.
    virtual void UpdateAllViews() = 0;
    // The window's own opening work, run once the application's start-up has finished.
    virtual void Event_Open() = 0;
};
