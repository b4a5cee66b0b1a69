#pragma once

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class PrefsWindow;
class VmDownloadManager;
class VmLogManager;
class VmPreferences;
class VmSettingsAccess;
class VmPublicIndexCheck;
class VmURLSharing;
class VmUrlManager;
class VmAppWorkplaceHost;
class VmInstanceChannel;
class VmWorkplace;

// The application object: owns the long-lived services (log, download queue, preferences, sharing),
// runs the start-up, hosts every menu command and is the hub through which the rest of the program
// reaches the local collection window, the current document and the other windows.
class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);
    ~App() override;

    // The application object; nullptr before it exists or when the QApplication is no App.
    static App* Instance();

    // Start-up glue, in the order the program runs it: menu bar, bindings, default window, then the
    // Open event once the event loop runs (Start queues it).
    void InstallMenuBar();
    void AddMenuHandlers();
    void MakeDefaultView();
    void Start();

    // Framework events.
    void Event_Open();
    void Event_Close();
    bool Event_UnhandledException(const std::exception* exception);
    void Event_EnableMenuItems();
    void Event_Activate();
    void Event_OpenDocument(const QFileInfo& document);
    static QString DescribeException(const std::exception* exception);

    // Runs a window's opening work after the application's Open event has finished (at once if it has).
    void RunAfterOpen(std::function<void()> work);
    // A question Quit asks before any window closes or asks about its own unsaved changes, about work under
    // way that needs what those windows hold; false stops the quit. Asked in the order added.
    void AddQuitQuestion(std::function<bool()> question);
    // Work that refuses the quit while it runs (a report form while it sends), as it refuses its window's
    // close: looked at before Quit's questions, so that nobody is asked and nothing is stopped for a quit
    // that cannot go on. `refuses` answers true to refuse, and shows the user what holds the program.
    void AddQuitRefusal(std::function<bool()> refuses);
    // Work that the program's end would cut off where it must not be (an upload whose server may still store
    // it): once Quit has closed every window, `wait` is handed what to call when that work has ended, within
    // a bound of its own, and the program ends once every wait has called it.
    void AddQuitWait(std::function<void(std::function<void()> ended)> wait);
    // What a service holds for the whole run that a copy of the program started later needs for itself (the
    // global hot key, the Services name, the sharing group and the transfer port): `letGo` gives it back for
    // good. Once Quit has closed every window, the program runs every let-go in the order added, and only
    // then lets go of the single-instance channel (SetInstanceChannel).
    void AddLetGo(std::function<void()> letGo);
    // The channel through which a later start hands its documents to this program. It goes last as the
    // program ends: a start from then on runs as a copy of its own, and finds free what the services held.
    void SetInstanceChannel(VmInstanceChannel* channel);
    bool IsOpenDone() const { return myOpenDone; }
    // Whether the window keeps the program running while it is shown: every window of the program the user
    // can turn to, but those that belong to another window (drawers, sheets, dialogs with an owner), the
    // dialogs that hold the program up in their own loop, menus and tool tips, and the hot-key window, which
    // floats above other programs for one quick entry. Closing the last of them is the Quit command.
    static bool KeepsProgramRunning(const QWidget* window);

    // Hub operations.
    VmWorkplace* GetLocalWorkplace() const;
    VmUrlManager* GetLocalURLManager() const;
    VmDownloadManager* GetDownloadManager();
    VmURLSharing* GetSharingManager();
    VmPreferences* GetPreferences();
    VmLogManager* GetLogManager() const { return theLogManager.get(); }
    std::optional<QFileInfo> GetOpenFI() const { return myCurrentOpenFI; }
    void SetCurrentOpenFI(const std::optional<QFileInfo>& file);
    void CleanLocalFileReference();
    void AddRemoteWorkplace(VmWorkplace* workplace);
    const QList<VmWorkplace*>& RemoteWorkplaces() const { return myRemoteWorkplaces; }
    // Whether a quit is under way: from its first question until the program ends, unless it is refused.
    bool IsAboutToQuit() const { return myQuitState != QuitState::Running; }
    // Whether a window of the kind (a number of VmWindowKinds) is open; other numbers answer false.
    bool IsWindowVisible(int kind) const;
    const QPixmap& AppLogo() const { return myAppLogo; }

    // The default collection window, created (local, empty) when none is open.
    VmWorkplace* DefaultWorkplace();
    // The default collection window if one is open; never creates one.
    VmWorkplace* ExistingDefaultWorkplace() const;
    // How collection windows are made; the program's collection window replaces the interim one.
    void SetWorkplaceFactory(std::function<VmWorkplace*()> factory);

    // Windows of other subsystems, reached by class name ("DownloaderWindow", "AboutWindow", ...): each
    // registers an accessor that answers its single instance, creating it on first use.
    void RegisterWindow(const QString& className, std::function<QWidget*()> accessor);
    // Shows and raises the window; nullptr while no accessor is registered for the name.
    QWidget* ShowWindow(const QString& className);
    // The form that takes a bug report: fills its code and message and shows it modally.
    void SetBugReportForm(std::function<void(const QString& code, const QString& message)> form);

    // Document commands.
    bool DoSaveFile();
    void DoLoadFile(const std::optional<QFileInfo>& file);

    // Preferences.
    void SetDefaultPreferences();
    // Registers the defaults in a store; a value the store holds already stays.
    static void SetDefaultPreferences(VmPreferences& preferences);
    void SwitchHotKeyState();
    // The share name set in the preferences becomes the one announced; while sharing, the group hears it at
    // once.
    void ApplyShareName();
    // Replaces what switching the hot key does (the hot-key listener plugs in here).
    void SetHotKeySwitch(std::function<void()> hotKeySwitch) { myHotKeySwitch = std::move(hotKeySwitch); }
    // What starts the Services listener; the start-up runs it at its place, after the managers exist.
    void SetServicesListener(std::function<void()> listen) { myServicesListen = std::move(listen); }
    PrefsWindow* GetPrefsWindow();

    // The start-up check for new public collections. The maker's server is "http://www.velmorat.com",
    // unless the environment variable VORL_MAKER_SERVER or the preference "Tovrin_MakerServer" names another.
    void DoStartupActions();
    void CheckNewInternetTVRAvailable();
    QString MakerServer() const;

    // Brings the menus' enabled states up to date soon (after windows, selection or dirty state changed).
    void ScheduleMenuUpdate();

    // Menu handlers; each answers false.
    bool WindowWorkplace_Action();
    bool WindowDropbox_Action();
    bool WindowDownloader_Action();
    bool AboutMenu_Action();
    bool URLAdd_Action();
    bool URLOpen_Action();
    bool URLDownload_Action();
    bool URLDiscover_Action();
    bool URLEdit_Action();
    bool HelpAssitent_Action();
    bool URLMassload_Action();
    bool WindowMonitor_Action();
    bool FileSave_Action();
    bool FileOpen_Action();
    bool HelpPreferences_Action();
    bool FileSaveAs_Action();
    bool FileQuit_Action();
    bool OpenImagePreviewWindow_Action();
    bool ImportSafariBookmarks_Action();
    bool NetworkSharemyURLs_Action();
    bool NetworkSearchforotherURLs_Action();
    bool NetworkChat_Action();
    bool LoggingShowLog_Action();
    bool LoggingEnableLogging_Action();
    bool NetworkURLSharingProperties_Action();
    bool FileNew_Action();
    bool HelpSystemSanity_Action();
    bool CleanWorkplaceMenu_Action();
    bool InternetVelmoratWebsite_Action();
    bool InternetVorlInfo_Action();
    bool MenuOpenFromInternet_Action();
    bool SaveToIDiscMenu_Action();
    bool JoiniChatRoomMenue_Action();
    bool LoadFromIDiskMenu_Action();
    bool ImportFolderMenu_Action();
    bool FileNewDefaultMenu_Action();
    bool FunctionalOverviewMenu_Action();
    bool kLHelpWebSupport_Action();
    bool kLHelpFeedback_Action();

    bool notify(QObject* receiver, QEvent* event) override;

Q_SIGNALS:
    // The application's start-up (Open event) has finished.
    void Opened();
    // Quit has closed every window for good and let go of what a later copy needs; the program ends once the
    // work it waits for has ended, and takes nothing new meanwhile (a later start of the program runs on its
    // own).
    void Ending();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where Quit stands. It goes forward one step at a time, and back to Running only from Asking and
    // Closing, when a question or a window refuses.
    enum class QuitState {
        // No quit under way.
        Running,
        // Quit, or the close of the last window that keeps the program running, asks the questions of the
        // work under way (AskQuitQuestions); no window has closed.
        Asking,
        // The collection windows ask about their unsaved changes, then every window closes; a window's close
        // asks nothing more.
        Closing,
        // Every window has closed for good and Ending was sent: the program waits for its quit waits, and
        // takes nothing new.
        Ending,
        // Every quit wait has ended: the toolkit's quit event that follows ends the event loop.
        Ended,
    };

    void InitApp();
    void ReopenLastDocument();
    bool SaveTo(const QFileInfo& file);
    void RecordLastFile(const QFileInfo& file);
    bool URLCommand(const QString& action);
    bool NewCollection(bool withDefaultContent);
    // The Quit command: CloseForQuit, then EndProgram.
    void PlatformQuit();
    // Quit's one way, for every request (the Quit command, the last window closed, the toolkit's quit event):
    // every question that can refuse (Quit's own unless questionsAsked, then the collection windows' unsaved
    // changes) before any window closes, then the windows close; false when the program goes on. Once the
    // program is ending it answers true at once; asked again while a quit asks or closes, it leaves that quit
    // to go its way and answers false.
    bool CloseForQuit(bool questionsAsked);
    // The end of a quit nobody refused: the windows close, the program lets go of what a later copy needs
    // (LetGoForNextCopy), and it ends once its quit waits have.
    void EndProgram();
    // The services' let-go in the order added, then the single-instance channel's: until the channel goes, a
    // start hands its documents over and ends; once it has gone, a start runs on its own and finds the hot
    // key, the Services name, the group and the transfer port free.
    void LetGoForNextCopy();
    // Quit's refusals, then its questions about work under way in the order added; false as soon as one stops
    // the quit.
    bool AskQuitQuestions();
    // Closes every shown window for the quit, once the collection windows have asked about their unsaved
    // changes; false when a question is cancelled or a window refuses (then the program goes on).
    bool CloseWindowsToQuit();
    // The close of a window that keeps the program running: when no other one is shown, closing it quits, so
    // Quit's questions come first; false when one of them stops the close, or when the window went while they
    // were asked (nothing of it is left to take the close).
    bool MayCloseLastWindow(QWidget* closing);
    bool AnyWindowKeepsRunning(const QWidget* except) const;
    void ScheduleLastWindowCheck();
    void CheckLastWindowClosed();
    void OpenMakerPage(const QString& path);
    QList<QWidget*> Windows() const;

    // The download queue and the sharing manager are created here once their subsystems exist.
    VmDownloadManager* myDownloadManager = nullptr;
    std::unique_ptr<VmPreferences> myPreferences;
    std::optional<QFileInfo> myCurrentOpenFI;
    VmURLSharing* mySharingManager = nullptr;
    QList<VmWorkplace*> myRemoteWorkplaces;
    std::unique_ptr<VmLogManager> theLogManager;
    std::unique_ptr<VmSettingsAccess> mySettingsDoor;
    QPixmap myAppLogo;

    bool myOpenDone = false;
    bool myOpenRunning = false;
    QuitState myQuitState = QuitState::Running;
    bool myInUnhandledException = false;
    bool myMenuUpdatePending = false;
    // Set when the close of the last window that keeps the program running asks Quit's questions and nothing
    // stopped the quit, to that window: once it is gone they are not asked again (a null pointer: it has gone
    // already).
    std::optional<QPointer<QWidget>> myLastWindowAskedBy;
    bool myLastWindowCheckPending = false;
    // Windows that keep the program running whose close is under way: once one is hidden, the program looks
    // whether any is left.
    QList<QPointer<QWidget>> myClosingWindows;
    QList<std::function<void()>> myAfterOpen;
    // The services the start could not make, reported once the start's windows are up.
    QStringList myStartupFailures;
    QList<std::function<bool()>> myQuitRefusals;
    QList<std::function<bool()>> myQuitQuestions;
    QList<std::function<void(std::function<void()>)>> myQuitWaits;
    QList<std::function<void()>> myLetGos;
    QPointer<VmInstanceChannel> myInstanceChannel;
    QPointer<QWidget> myDefaultWorkplace;
    std::function<VmWorkplace*()> myWorkplaceFactory;
    QHash<QString, std::function<QWidget*()>> myWindowAccessors;
    std::function<void(const QString&, const QString&)> myBugReportForm;
    std::function<void()> myHotKeySwitch;
    std::function<void()> myServicesListen;
    QPointer<PrefsWindow> myPrefsWindow;
    VmPublicIndexCheck* myIndexCheck = nullptr;
    // The collection windows reach the application through it while it lives.
    std::unique_ptr<VmAppWorkplaceHost> myWorkplaceHost;
};
