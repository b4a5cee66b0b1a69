#pragma once

#include "collection_window/VmWorkplace.h"

#include <QMainWindow>

#include <memory>

class QListWidget;

// A plain collection window that stands in until the program's own collection window exists: it shows the
// addresses of its collection, carries the menu bar, asks to save unsaved changes and keeps the title the
// collection window would show. Actions of the full window are accepted and do nothing here.
class VmInterimWorkplace : public QMainWindow, public VmWorkplace {
    Q_OBJECT
public:
    explicit VmInterimWorkplace(const QString& peerName = QString());
    ~VmInterimWorkplace() override;

    QWidget* Window() override { return this; }
    VmUrlManager* GetURLManager() override { return myURLManager.get(); }
    bool InitWorkplace(std::unique_ptr<VmUrlManager> store, const QString& peerName,
                       bool withDefaultContent) override;
    bool SaveIfDirty() override;
    bool IsLocalWorkplace() const override { return myIsLocalWorkplace; }
    bool IsURLSelected() const override;
    void HandleCMAction(const QString& action) override;
    void UpdateAllViews() override;
    void Event_Open() override;

    // The actions handed to HandleCMAction, in order (the real window carries them out).
    const QStringList& HandledActions() const { return myHandledActions; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void UpdateTitle();

    std::unique_ptr<VmUrlManager> myURLManager;
    bool myIsLocalWorkplace = true;
    QString myRemoteSiteName;
    bool myOpened = false;
    QListWidget* myURLListBox = nullptr;
    QStringList myHandledActions;
};
