#pragma once

#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
    // Closes the window once SaveIfDirty has asked (Quit asks every window before any closes), without
    // asking a second time; answers whether the window closed.
    bool CloseAfterAsking();
    virtual bool IsLocalWorkplace() const = 0;
    virtual bool IsURLSelected() const = 0;
    // Runs one of the window's actions ("New URL...", "Open (e.g. in Browser)", ...).
    virtual void HandleCMAction(const QString& action) = 0;
    // Refills the lists, the buttons and the title from the store.
    virtual void UpdateAllViews() = 0;
    // The window's own opening work, run once the application's start-up has finished.
    virtual void Event_Open() = 0;

protected:
    // The window's close event asks it first: whether the close goes on. Unless the close follows an answer
    // given already, the unsaved changes are asked about; the close stops when the user cancels, or when the
    // window went while the question was up.
    bool MayClose();
    // Runs `close`, which closes the window once its unsaved changes were asked about (the close key after
    // its question): the close it brings does not ask again.
    void CloseAsked(const std::function<void()>& close);

private:
    bool myCloseAlreadyAsked = false;
};

// The question a local collection window asks before its unsaved changes could be lost, naming the document
// they belong to (none: a new file). Answers 1 for OK (save them), 2 for Cancel (keep them and the window),
// 3 for Don't save, 0 otherwise.
int VmAskToSaveChanges(const std::optional<QFileInfo>& document);
