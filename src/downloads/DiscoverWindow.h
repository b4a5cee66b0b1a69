#pragma once

#include "downloads/VmAuthorizationCaller.h"
#include "downloads/VmDiscoverEngine.h"
#include "downloads/VmLinkListModel.h"

#include <QWidget>

#include <memory>

namespace Ui {
class DiscoverWindow;
}
class GeneralProgressWindow;

// The page analyser: fetches a page, lists every link found in it (and in the pages analysed before in this
// window) with a check box, and copies the checked links to the collection or the downloader, or queues the
// checked pages for analysis in turn. One window at a time; closing it drops its links and its queue.
class DiscoverWindow : public QWidget, public VmAuthorizationCaller {
    Q_OBJECT
public:
    static DiscoverWindow* Instance();
    static DiscoverWindow* Existing();
    // Its page fetches fail as timed out below `stallLimit`; the program's window (Instance) has the engine's
    // own.
    explicit DiscoverWindow(VmDiscoverEngine::StallLimit stallLimit = VmDiscoverEngine::kStallLimit);
    ~DiscoverWindow() override;

    void SetURL(const QString& url);
    void StartDiscovery();
    void AddDiscovery();
    void UpdateViewAll();
    void SetCheckedState(const QString& link, bool checked);
    int GetCheckedCount() const;
    void SetSelectStateAll(bool state);
    void SetSelectStateBasedOnPattern(const QString& patterns);
    void HandleSpecificSelection(const QString& item);
    void HandleCMAction(int index);
    void AddNewLinksToWorkplace(const QString& pageURL);

    VmDiscoverEngine& Engine() { return myEngine; }
    // The list's rows, in list order.
    VmLinkListModel& ListModel() { return myList; }

    QString AuthorizationURL() const override;
    void SetUserIDAndPassword(bool tryAgain, const QString& user, const QString& password) override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Fetch();
    void FillSelectMenu();
    void FillActionCM();
    void RefillList();
    void ShowPicture(VmDiscoverEngine::Picture picture);
    // The progress sheet of a copy or queue run, attached to this window, which it blocks while it runs.
    GeneralProgressWindow* ShowProgressSheet(int maximum);
    // The checked rows' links, in list order.
    QStringList CheckedLinks() const;

    std::unique_ptr<Ui::DiscoverWindow> myUi;
    VmDiscoverEngine myEngine;
    // Declared after the engine whose table it shows, so it goes first.
    VmLinkListModel myList{myEngine.Links()};
    QString myUserID;
    QString myPassword;
    bool myContinueAuthorize = false;
    bool myPositionRestored = false;
};
