#pragma once

#include "netdisk/VmWebDAV.h"
#include "widgets/VmAnchors.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QPushButton;
class VmFlatListView;

// What the two network-disk windows share: the disk kind popup and the disk name, preset from the
// preferences; the listing of the disk's collection folder, a list of any length that goes into its view in
// one step; the activity bar and the bytes a copy moved; the remembered position; and the window's own
// driver `myIDisk`. The disk is mounted for one operation only, and one operation runs at a time across both
// windows: while one runs, both windows' actions are off.
// Closing the window (Quit included) ends its operation at once, which leaves nothing behind on the disk or
// here; a save under way is stopped only when the user agrees, and Quit asks about it before anything else.
class VmNetDiskWindow : public QWidget {
    Q_OBJECT
public:
    ~VmNetDiskWindow() override;

    VmWebDAV& Driver() { return myIDisk; }
    // True from the start of a listing, a save or an open until its end.
    bool IsOperationRunning() const { return myOperationRunning; }
    // Whether an operation of either disk window runs.
    static bool IsAnyOperationRunning();

    void DiskTypeChanged(int index);
    // Mounts, lists into the list, unmounts; `done` runs at the end.
    void UpdateIDIskListing(std::function<void()> done = {});

    // The question before a save under way is stopped.
    static QString StopSavingText();
    // What a save tells once the server has the whole document and has not answered yet.
    static QString WaitingForServerText();
    // Asks whether the save under way, if any, may stop: true when none runs or the user chose "Stop
    // Saving" (the save has stopped then, and the window stays); false for "Continue Saving".
    bool AskToStopSaving();
    // The same for every disk window, before Quit closes any window: false as soon as the user lets one save
    // go on.
    static bool AskToStopEverySave();

Q_SIGNALS:
    // An operation (listing, save, open) has ended.
    void OperationEnded();

protected:
    // The controls both layouts have, by their names.
    struct Controls {
        QComboBox* popup = nullptr;
        QLineEdit* name = nullptr;
        QAbstractButton* reload = nullptr;
        VmFlatListView* list = nullptr;
        QProgressBar* progress = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* main = nullptr;
        QLabel* unencryptedNote = nullptr;
        QLabel* transferText = nullptr;
        // The list's column heading; none shows when empty.
        QString listTitle;
    };

    VmNetDiskWindow(const QString& postfix, QSize designSize);
    // Wires the shared controls; called by each window once its form is set up.
    void Setup(const Controls& controls);
    VmAnchors& Anchors() { return myAnchors; }

    // The window's own enabling of its main button.
    virtual bool IsMainActionAllowed() const = 0;
    void ApplyButtonRules();
    QString DiskName() const;
    // The name in the list's row.
    QString ListedName(const QModelIndex& row) const;

    // An operation of the window (a save asks before it is stopped).
    void BeginOperation(bool saving = false);
    void EndOperation();
    // Work of the operation that runs on its own (a document being read); deleting it stops that work.
    void SetPendingWork(QObject* work) { myPendingWork = work; }
    // Unmounts when this operation mounted the disk and it is still mounted, then runs `next`.
    void UnmountIfMounted(bool mountedHere, std::function<void()> next);
    // A message box of the window's own, texts joined as built.
    static void ShowMessage(const QString& text);

    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter press the main button when it is enabled.
    void keyPressEvent(QKeyEvent* event) override;

    VmWebDAV myIDisk;

private:
    class Names;

    void Event_Open();
    void UpdateUnencryptedNote();
    void ShowTransfer(qint64 done, qint64 total);
    // Ends the operation under way at once; nothing of it stays behind.
    void AbortOperation();
    // Every open disk window, for the one operation at a time.
    static QList<VmNetDiskWindow*>& Windows();
    static void ApplyButtonRulesEverywhere();

    QString myPostfix;
    VmAnchors myAnchors;
    Controls myControls;
    Names* myNames = nullptr;
    bool myOpened = false;
    bool myOperationRunning = false;
    bool mySaving = false;
    QPointer<QObject> myPendingWork;
};
