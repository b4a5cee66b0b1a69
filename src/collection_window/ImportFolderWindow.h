#pragma once

#include <QDialog>
#include <QFileInfoList>
#include <QPointer>

#include <memory>

class WorkplaceWindow;

namespace Ui {
class ImportFolderWindow;
}

// Adds every item of a folder the user chooses to the local collection, one file URL each (sub-folders
// become one URL and are not entered; known addresses are skipped without a word), with a bar and a
// "done/total" count. The items are handed over in chunks between events, so a large folder never stalls
// the program; the window closes itself when the import ends or is cancelled.
class ImportFolderWindow : public QDialog {
    Q_OBJECT
public:
    // The live window, created and shown when none exists.
    static ImportFolderWindow* Instance();
    ~ImportFolderWindow() override;

    // Asks for the folder, then starts the import; returns before it ends. While an import runs, a second
    // request only brings its window to the front.
    void DoImportFolder();

Q_SIGNALS:
    // The import is over (also after Cancel); the window goes right after.
    void Finished();

private:
    ImportFolderWindow();
    void ImportChunk();
    void Finish();

    std::unique_ptr<Ui::ImportFolderWindow> myUi;
    QPointer<WorkplaceWindow> myTarget;
    QFileInfoList myItems;
    int myDone = 0;
    bool myRunning = false;
};
