#pragma once

#include "netdisk/VmWebDAV.h"
#include "widgets/VmAnchors.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// What the two network-disk windows share: the disk kind popup and the disk name, preset from the
// preferences; the listing of the disk's collection folder; the activity bar; the remembered position; and
// the window's own driver `myIDisk`. The disk is mounted for one operation only. While an operation runs the
// window's actions are disabled and a close waits until it has ended, so no transfer is cut off halfway.
class VmNetDiskWindow : public QWidget {
    Q_OBJECT
public:
    ~VmNetDiskWindow() override;

    VmWebDAV& Driver() { return myIDisk; }
    // True from the start of a listing, a save or an open until its end.
    bool IsOperationRunning() const { return myOperationRunning; }

    void DiskTypeChanged(int index);
    // Mounts, lists into the list, unmounts; `done` runs at the end.
    void UpdateIDIskListing(std::function<void()> done = {});

Q_SIGNALS:
    // An operation (listing, save, open) has ended.
    void OperationEnded();

protected:
    // The controls both layouts have, by their names.
    struct Controls {
        QComboBox* popup = nullptr;
        QLineEdit* name = nullptr;
        QAbstractButton* reload = nullptr;
        QTreeWidget* list = nullptr;
        QProgressBar* progress = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* main = nullptr;
        QLabel* unencryptedNote = nullptr;
    };

    VmNetDiskWindow(const QString& postfix, QSize designSize);
    // Wires the shared controls; called by each window once its form is set up.
    void Setup(const Controls& controls);
    VmAnchors& Anchors() { return myAnchors; }

    // The window's own enabling of its main button.
    virtual bool IsMainActionAllowed() const = 0;
    void ApplyButtonRules();
    QString DiskName() const;

    // An operation of the window; EndOperation runs a close that was asked for meanwhile.
    void BeginOperation();
    void EndOperation();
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
    void Event_Open();
    void FillList(const QStringList& names);
    void UpdateUnencryptedNote();

    QString myPostfix;
    VmAnchors myAnchors;
    Controls myControls;
    bool myOpened = false;
    bool myOperationRunning = false;
    bool myCloseRequested = false;
};
