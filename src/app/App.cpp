#include "app/App.h"

#include "app/DropWindow.h"
#include "app/FileTypes.h"
#include "app/MenuBar1.h"
#include "app/PrefsWindow.h"
#include "app/VmException.h"
#include "app/VmFileDialogs.h"
#include "app/VmInterimWorkplace.h"
#include "app/VmPictures.h"
#include "app/VmPublicIndexCheck.h"
#include "app/VmWorkplace.h"
#include "collection_window/ImportFolderWindow.h"
#include "core/ProfileWindow.h"
#include "core/TraceWindow.h"
#include "core/VmLogManager.h"
#include "core/VmLogWindow.h"
#include "core/VmSettingsAccess.h"
#include "core/VmTools.h"
#include "core/VmTracer.h"
#include "downloads/VmDownloadManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "platform/VmDialogService.h"
#include "platform/VmTerminator.h"
#include "platform/VmUrlOpener.h"
#include "platform/VmWindowRegistry.h"

#include <QFileOpenEvent>
#include <QTabWidget>
#include <QTimer>

#include <any>
#include <functional>
#include <regex>
#include <typeinfo>
#include <variant>

namespace {

// Window kinds and the window classes they name.
QString KindClassName(int kind) {
    switch (kind) {
    case 1:
        return QStringLiteral("DLMonitorWindow");
    case 3:
        return QStringLiteral("PreviewImageWindow");
    case 4:
        return QStringLiteral("WorkplaceDrawerWindow");
    case 5:
        return QStringLiteral("SharesWindow");
    case 6:
        return QStringLiteral("ChatWindow");
    case 7:
        return QStringLiteral("WorkplaceWindow");
    case 8:
        return QStringLiteral("DownloaderWindow");
    case 9:
        return QStringLiteral("DropWindow");
    default:
        return {};
    }
}

bool IsOfKind(QWidget* window, int kind) {
    if (kind == 7) {
        return dynamic_cast<VmWorkplace*>(window) != nullptr;
    }
    const QByteArray className = KindClassName(kind).toLatin1();
    return window->inherits(className.constData()) || window->objectName() == QLatin1String(className);
}

void ShowMessage(const QString& text) {
    VmDialogRequest request;
    request.icon = VmDialogIcon::Caution;
    request.message = text;
    request.actionCaption = QStringLiteral("OK");
    VmDialogService::Current().ShowModal(request);
}

QString WithTovrinSuffix(const QString& path) {
    return path.endsWith(QStringLiteral(".tvr"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".tvr");
}

// The window-position functions of the core reach the preference store through this door.
class VmPreferencesDoor final : public VmSettingsAccess {
public:
    explicit VmPreferencesDoor(VmPreferences* preferences)
        : myPreferences(preferences) {}
    QString GetText(const QString& key) override { return myPreferences->GetProperty(key).ToText(); }
    void SetText(const QString& key, const QString& value) override {
        myPreferences->SetProperty(key, VmValue(value));
    }

private:
    VmPreferences* myPreferences;
};

} // namespace

App::App(int& argc, char** argv)
    : QApplication(argc, argv) {
    VmTracer::InitTracer();
    // However the program ends (the Quit command, its last window closed), every window closes first.
    connect(this, &QCoreApplication::aboutToQuit, this, &App::Event_Close);
    connect(this, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && myOpenDone) {
            Event_Activate();
        }
    });
}

App::~App() {
    delete myIndexCheck;
    if (mySettingsDoor && VmSettingsAccess::Registered() == mySettingsDoor.get()) {
        VmSettingsAccess::Register(nullptr);
    }
    if (theLogManager && VmLogManager::Registered() == theLogManager.get()) {
        VmLogManager::Register(nullptr);
    }
    // Windows still open hold pointers into the services: they go first.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->testAttribute(Qt::WA_DeleteOnClose)) {
            windows.append(window);
        }
    }
    // Deleting one window may take others with it: the pointers say which are left.
    for (const QPointer<QWidget>& window : std::as_const(windows)) {
        delete window.data();
    }
}

App* App::Instance() {
    return qobject_cast<App*>(QCoreApplication::instance());
}

void App::InstallMenuBar() {
    MenuBar1* bar = MenuBar1::Instance();
    bar->SetEnablingEvent([this] { Event_EnableMenuItems(); });
    connect(bar, &MenuBar1::QuitRequested, this, &App::PlatformQuit, Qt::UniqueConnection);
    installEventFilter(this);
}

void App::AddMenuHandlers() {
    struct Binding {
        const char* name;
        bool (App::*handler)();
    };
    static const Binding bindings[] = {
        {"WindowWorkplace", &App::WindowWorkplace_Action},
        {"WindowDropbox", &App::WindowDropbox_Action},
        {"WindowDownloader", &App::WindowDownloader_Action},
        {"AboutMenu", &App::AboutMenu_Action},
        {"URLAdd", &App::URLAdd_Action},
        {"URLOpen", &App::URLOpen_Action},
        {"URLDownload", &App::URLDownload_Action},
        {"URLDiscover", &App::URLDiscover_Action},
        {"URLEdit", &App::URLEdit_Action},
        {"HelpAssitent", &App::HelpAssitent_Action},
        {"URLMassload", &App::URLMassload_Action},
        {"WindowMonitor", &App::WindowMonitor_Action},
        {"FileSave", &App::FileSave_Action},
        {"FileOpen", &App::FileOpen_Action},
        {"HelpPreferences", &App::HelpPreferences_Action},
        {"FileSaveAs", &App::FileSaveAs_Action},
        {"FileQuit", &App::FileQuit_Action},
        {"OpenImagePreviewWindow", &App::OpenImagePreviewWindow_Action},
        {"ImportSafariBookmarks", &App::ImportSafariBookmarks_Action},
        {"NetworkSharemyURLs", &App::NetworkSharemyURLs_Action},
        {"NetworkSearchforotherURLs", &App::NetworkSearchforotherURLs_Action},
        {"NetworkChat", &App::NetworkChat_Action},
        {"LoggingShowLog", &App::LoggingShowLog_Action},
        {"LoggingEnableLogging", &App::LoggingEnableLogging_Action},
        {"NetworkURLSharingProperties", &App::NetworkURLSharingProperties_Action},
        {"FileNew", &App::FileNew_Action},
        {"HelpSystemSanity", &App::HelpSystemSanity_Action},
        {"CleanWorkplaceMenu", &App::CleanWorkplaceMenu_Action},
        {"InternetVelmoratWebsite", &App::InternetVelmoratWebsite_Action},
        {"InternetVorlInfo", &App::InternetVorlInfo_Action},
        {"MenuOpenFromInternet", &App::MenuOpenFromInternet_Action},
        {"SaveToIDiscMenu", &App::SaveToIDiscMenu_Action},
        {"JoiniChatRoomMenue", &App::JoiniChatRoomMenue_Action},
        {"LoadFromIDiskMenu", &App::LoadFromIDiskMenu_Action},
        {"ImportFolderMenu", &App::ImportFolderMenu_Action},
        {"FileNewDefaultMenu", &App::FileNewDefaultMenu_Action},
        {"FunctionalOverviewMenu", &App::FunctionalOverviewMenu_Action},
        {"kLHelpWebSupport", &App::kLHelpWebSupport_Action},
        {"kLHelpFeedback", &App::kLHelpFeedback_Action},
    };
    for (const Binding& binding : bindings) {
        MenuBar1::Instance()->Bind(QString::fromLatin1(binding.name),
                                   [this, handler = binding.handler] { return (this->*handler)(); });
    }
}

void App::MakeDefaultView() {
    DefaultWorkplace();
}

void App::Start() {
    QTimer::singleShot(0, this, &App::Event_Open);
}

void App::RunAfterOpen(std::function<void()> work) {
    if (myOpenDone) {
        work();
    } else {
        myAfterOpen.append(std::move(work));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Start-up

void App::Event_Open() {
    // A nested event loop (a modal box below) must not start the Open event twice.
    if (myOpenDone || myOpenRunning) {
        return;
    }
    myOpenRunning = true;
    InitApp();
    VmPreferences* preferences = GetPreferences();
    if (preferences && !preferences->GetProperty(QStringLiteral("Tovrin_ShowAssistant")).ToBoolean()) {
        ShowWindow(QStringLiteral("AssistWindow"));
    }
    ReopenLastDocument();
    DoStartupActions();
    myOpenDone = true;
    // The windows created before the loop ran now do their own opening work, in the order they asked.
    const QList<std::function<void()>> pending = myAfterOpen;
    myAfterOpen.clear();
    for (const std::function<void()>& work : pending) {
        work();
    }
    ScheduleMenuUpdate();
    Q_EMIT Opened();
}

void App::InitApp() {
    theLogManager = std::make_unique<VmLogManager>();
    VmLogManager::Register(theLogManager.get());
    myDownloadManager = new VmDownloadManager(this);
    myPreferences = std::make_unique<VmPreferences>();
    mySettingsDoor = std::make_unique<VmPreferencesDoor>(myPreferences.get());
    VmSettingsAccess::Register(mySettingsDoor.get());
    SetDefaultPreferences();
    myCurrentOpenFI.reset();
    myAboutToQuit = false;
    myRemoteWorkplaces.clear();
    if (myServicesListen) {
        myServicesListen();
    }
    myAppLogo = VmPictures::ComposeAppLogo();
    SwitchHotKeyState();
    if (myPreferences &&
        myPreferences->GetProperty(QStringLiteral("Tovrin_OpenDropBoxOnStart")).ToBoolean()) {
        WindowDropbox_Action();
    }
}

void App::SetDefaultPreferences() {
    if (myPreferences) {
        SetDefaultPreferences(*myPreferences);
    }
}

void App::SetDefaultPreferences(VmPreferences& store) {
    VmPreferences* preferences = &store;
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_LocalFolder"), VmValue(QString()));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_BandWithSelectValue"), VmValue(qint32(3)));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_SearchType"), VmValue(qint32(0)));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_SpokenFinishedNotification"), VmValue(false));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_UseDateNamedSubfolders"), VmValue(false));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_ShowAssistant"), VmValue(false));
    preferences->SetDefaultProperty(QStringLiteral("Vorl_HotKeyEnabledState"), VmValue(false));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_OpenDropBoxOnStart"), VmValue(false));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_DefaultShareName"),
                                    VmValue(QStringLiteral("My Vorl set")));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_iDiskNameDefault"),
                                    VmValue(QStringLiteral("AccountName")));
    preferences->SetDefaultColorProperty(QStringLiteral("Tovrin_BackgroundColor"), QColor(255, 255, 255));
    preferences->SetDefaultColorProperty(QStringLiteral("Tovrin_BWIndicatorColor"), QColor(100, 100, 100));
    preferences->SetDefaultProperty(QStringLiteral("Tovrin_iDiskType"), VmValue(QStringLiteral("0")));
}

void App::ReopenLastDocument() {
    VmPreferences* preferences = GetPreferences();
    const QString key = QStringLiteral("Tovrin_LastFile");
    if (!preferences || !preferences->HasProperty(key)) {
        return;
    }
    const QString path = preferences->GetProperty(key).ToText();
    if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
        return;
    }
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile()) {
        return;
    }
    DoLoadFile(file);
    // A document that cannot be read would stop every start: it is reported once and forgotten.
    if (!myCurrentOpenFI || myCurrentOpenFI->absoluteFilePath() != file.absoluteFilePath()) {
        preferences->SetProperty(key, VmValue(QString()));
    }
}

void App::DoStartupActions() {
    CheckNewInternetTVRAvailable();
}

QString App::MakerServer() const {
    const QString fromEnvironment = qEnvironmentVariable("VORL_MAKER_SERVER");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    const QString key = QStringLiteral("Tovrin_MakerServer");
    if (myPreferences && myPreferences->HasProperty(key)) {
        const QString server = myPreferences->GetProperty(key).ToText().trimmed();
        if (!server.isEmpty()) {
            return server;
        }
    }
    return QStringLiteral("http://www.velmorat.com");
}

void App::CheckNewInternetTVRAvailable() {
    // A check still running is dropped: its answer no longer matters, and it may be the caller.
    if (myIndexCheck) {
        myIndexCheck->disconnect(this);
        myIndexCheck->deleteLater();
    }
    myIndexCheck = new VmPublicIndexCheck(this);
    connect(myIndexCheck, &VmPublicIndexCheck::Finished, this, [this](const QByteArray& body) {
        if (body.isEmpty() || !myPreferences) {
            return;
        }
        const QString signature = VmPublicIndexCheck::Signature(body);
        const QString key = QStringLiteral("Tovrin_INetTVRSignature");
        if (myPreferences->HasProperty(key) &&
            myPreferences->GetProperty(key).ToText().compare(signature, Qt::CaseInsensitive) == 0) {
            return;
        }
        myPreferences->SetProperty(key, VmValue(signature));
        const int answer = VmTools::ShowSimpleDialog(
            QStringLiteral("New URL collections available. Would you like to see them now?"),
            QStringLiteral("To see new internet URL collections later, please use the 'File' menu."),
            QStringLiteral("OK"), QStringLiteral("Cancel"), QString());
        if (answer == 1) {
            ShowWindow(QStringLiteral("InternetTVRWindow"));
        }
    });
    myIndexCheck->Start(MakerServer() + QStringLiteral("/Vorl/archive.txt"), 10);
}

void App::Event_Activate() {
    if (IsWindowVisible(8)) {
        ShowWindow(QStringLiteral("DownloaderWindow"));
    }
}

void App::Event_OpenDocument(const QFileInfo& document) {
    DoLoadFile(document);
}

void App::Event_Close() {
    if (myClosed) {
        return;
    }
    myClosed = true;
    const QList<QWidget*> windows = Windows();
    for (qsizetype index = windows.size() - 1; index >= 0; --index) {
        windows.at(index)->close();
    }
}

void App::PlatformQuit() {
    // Every window may refuse (the collection window's save prompt); a refusal stops the quit.
    for (QWidget* window : Windows()) {
        if (window->isVisible() && !window->close()) {
            // The program goes on: its windows refresh their lists again.
            myAboutToQuit = false;
            return;
        }
    }
    Event_Close();
    VmTerminator::Current().Quit(0);
}

// ---------------------------------------------------------------------------------------------------------
// Unhandled exceptions

bool App::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        return Event_UnhandledException(&exception);
    } catch (...) {
        return Event_UnhandledException(nullptr);
    }
}

QString App::DescribeException(const std::exception* exception) {
    if (!exception) {
        return QStringLiteral("GE");
    }
    // Tested in this order; a class derived from a listed one gets its code.
    if (dynamic_cast<const VmNilObjectException*>(exception) ||
        dynamic_cast<const std::bad_function_call*>(exception)) {
        return QStringLiteral("NOE");
    }
    if (dynamic_cast<const VmIllegalCastException*>(exception) ||
        dynamic_cast<const std::bad_cast*>(exception)) {
        return QStringLiteral("ICE");
    }
    if (dynamic_cast<const VmKeyNotFoundException*>(exception)) {
        return QStringLiteral("KNFE");
    }
    if (dynamic_cast<const std::bad_alloc*>(exception)) {
        return QStringLiteral("OOME");
    }
    if (dynamic_cast<const std::out_of_range*>(exception)) {
        return QStringLiteral("OOBE");
    }
    if (dynamic_cast<const std::regex_error*>(exception)) {
        return QStringLiteral("REE");
    }
    if (dynamic_cast<const VmShellNotAvailableException*>(exception)) {
        return QStringLiteral("SNAE");
    }
    if (dynamic_cast<const VmStackOverflowException*>(exception)) {
        return QStringLiteral("SOE");
    }
    if (dynamic_cast<const VmTypeMismatchException*>(exception) ||
        dynamic_cast<const std::bad_variant_access*>(exception)) {
        return QStringLiteral("TME");
    }
    if (dynamic_cast<const VmUnsupportedFormatException*>(exception)) {
        return QStringLiteral("USFE");
    }
    return QStringLiteral("GE");
}

bool App::Event_UnhandledException(const std::exception* exception) {
    if (myInUnhandledException) {
        return true;
    }
    myInUnhandledException = true;
    ShowMessage(QStringLiteral("Due to a severe system error, the application needs to quit.\n\n"
                               "Please send a bug report form."));
    QString code = QStringLiteral("- no code - [-]");
    QString message = QStringLiteral("- no message - ");
    if (exception) {
        const auto* own = dynamic_cast<const VmException*>(exception);
        code = QString::number(own ? own->ErrorNumber() : 0) + u'[' + VmTracer::GetTrace() + u']';
        message = u'\'' + QString::fromUtf8(exception->what()) + QStringLiteral("'[") +
                  DescribeException(exception) + u']';
    }
    // The form is modal in both cases, so the user can read and send it before the program ends.
    if (myBugReportForm) {
        myBugReportForm(code, message);
    }
    VmTerminator::Current().Quit(-1);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Hub

QList<QWidget*> App::Windows() const {
    return VmWindowRegistry::Instance().WindowsFrontToBack();
}

VmWorkplace* App::GetLocalWorkplace() const {
    for (QWidget* window : Windows()) {
        auto* workplace = dynamic_cast<VmWorkplace*>(window);
        if (workplace && workplace->IsLocalWorkplace()) {
            return workplace;
        }
    }
    return nullptr;
}

VmUrlManager* App::GetLocalURLManager() const {
    VmWorkplace* workplace = GetLocalWorkplace();
    return workplace ? workplace->GetURLManager() : nullptr;
}

VmDownloadManager* App::GetDownloadManager() {
    if (!myDownloadManager) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location A/GDM"));
    }
    return myDownloadManager;
}

VmURLSharing* App::GetSharingManager() {
    if (!mySharingManager) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location A/GSM"));
    }
    return mySharingManager;
}

VmPreferences* App::GetPreferences() {
    if (!myPreferences) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location A/GP"));
    }
    return myPreferences.get();
}

void App::SetCurrentOpenFI(const std::optional<QFileInfo>& file) {
    myCurrentOpenFI = file;
    ScheduleMenuUpdate();
}

void App::CleanLocalFileReference() {
    SetCurrentOpenFI(std::nullopt);
}

void App::AddRemoteWorkplace(VmWorkplace* workplace) {
    myRemoteWorkplaces.append(workplace);
}

bool App::IsWindowVisible(int kind) const {
    const QList<QWidget*> windows = Windows();
    if (KindClassName(kind).isEmpty()) {
        if (!windows.isEmpty()) {
            ShowMessage(QStringLiteral("Soory, winID ") + QString::number(kind) +
                        QStringLiteral("not known"));
        }
        return false;
    }
    for (QWidget* window : windows) {
        if (IsOfKind(window, kind)) {
            return true;
        }
    }
    return false;
}

VmWorkplace* App::ExistingDefaultWorkplace() const {
    return myDefaultWorkplace ? dynamic_cast<VmWorkplace*>(myDefaultWorkplace.data()) : nullptr;
}

VmWorkplace* App::DefaultWorkplace() {
    if (VmWorkplace* existing = ExistingDefaultWorkplace()) {
        return existing;
    }
    VmWorkplace* workplace = myWorkplaceFactory ? myWorkplaceFactory() : new VmInterimWorkplace;
    myDefaultWorkplace = workplace->Window();
    workplace->Window()->show();
    RunAfterOpen([window = QPointer<QWidget>(workplace->Window())] {
        if (auto* opened = dynamic_cast<VmWorkplace*>(window.data())) {
            opened->Event_Open();
        }
    });
    ScheduleMenuUpdate();
    return workplace;
}

void App::SetWorkplaceFactory(std::function<VmWorkplace*()> factory) {
    myWorkplaceFactory = std::move(factory);
}

void App::RegisterWindow(const QString& className, std::function<QWidget*()> accessor) {
    myWindowAccessors.insert(className, std::move(accessor));
}

QWidget* App::ShowWindow(const QString& className) {
    const auto accessor = myWindowAccessors.value(className);
    QWidget* window = accessor ? accessor() : nullptr;
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

void App::SetBugReportForm(std::function<void(const QString&, const QString&)> form) {
    myBugReportForm = std::move(form);
}

// ---------------------------------------------------------------------------------------------------------
// Documents

void App::RecordLastFile(const QFileInfo& file) {
    if (myPreferences) {
        myPreferences->SetProperty(QStringLiteral("Tovrin_LastFile"), VmValue(file.absoluteFilePath()));
    }
}

bool App::SaveTo(const QFileInfo& file) {
    VmWorkplace* workplace = GetLocalWorkplace();
    VmUrlManager* store = workplace ? workplace->GetURLManager() : nullptr;
    if (!store) {
        ShowMessage(QStringLiteral("Vorl konnte Ihre URLs leider nicht auf den Datenträger speichern."));
        return false;
    }
    // A failed save keeps the previous document as the current one and records nothing.
    const bool saved = store->SaveToFile(QFileInfo(file.absoluteFilePath()), true);
    if (saved) {
        myCurrentOpenFI = QFileInfo(file.absoluteFilePath());
        RecordLastFile(file);
    }
    workplace->UpdateAllViews();
    ScheduleMenuUpdate();
    return saved;
}

bool App::DoSaveFile() {
    if (myCurrentOpenFI) {
        return SaveTo(*myCurrentOpenFI);
    }
    const std::optional<QString> chosen = VmFileDialogs::Current().SaveFile(
        nullptr, QStringLiteral("MyURLs.tvr"), FileTypes::DialogFilter(QStringLiteral("application/Tovrin")));
    if (!chosen) {
        return false;
    }
    return SaveTo(QFileInfo(WithTovrinSuffix(*chosen)));
}

void App::DoLoadFile(const std::optional<QFileInfo>& file) {
    if (!GetLocalWorkplace()) {
        DefaultWorkplace();
    }
    VmWorkplace* workplace = GetLocalWorkplace();
    if (!workplace || !workplace->GetURLManager()) {
        ShowMessage(QStringLiteral("Sorry, Vorl failed to load the file due to some file related error."));
        return;
    }
    if (workplace->SaveIfDirty()) {
        return;
    }
    std::optional<QFileInfo> document = file;
    if (!document) {
        const std::optional<QString> chosen = VmFileDialogs::Current().OpenFile(
            nullptr, FileTypes::DialogFilter(QStringLiteral("application/Tovrin")));
        if (!chosen) {
            return;
        }
        document = QFileInfo(*chosen);
    }
    // The store reads into a new collection and replaces its own only when the whole document was read.
    VmUrlManager* store = workplace->GetURLManager();
    if (store && store->LoadFromFile(QFileInfo(document->absoluteFilePath()))) {
        myCurrentOpenFI = QFileInfo(document->absoluteFilePath());
        RecordLastFile(*document);
    }
    workplace->UpdateAllViews();
    ScheduleMenuUpdate();
}

bool App::NewCollection(bool withDefaultContent) {
    VmWorkplace* workplace = DefaultWorkplace();
    if (workplace->InitWorkplace(nullptr, QString(), withDefaultContent)) {
        myCurrentOpenFI.reset();
        if (VmWorkplace* local = GetLocalWorkplace()) {
            local->UpdateAllViews();
        }
        workplace->UpdateAllViews();
    }
    ScheduleMenuUpdate();
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Preferences and the hot key

void App::SwitchHotKeyState() {
    if (myHotKeySwitch) {
        myHotKeySwitch();
    }
}

PrefsWindow* App::GetPrefsWindow() {
    if (!myPrefsWindow) {
        myPrefsWindow = new PrefsWindow;
    }
    return myPrefsWindow;
}

// ---------------------------------------------------------------------------------------------------------
// Menu enabling

void App::ScheduleMenuUpdate() {
    if (myMenuUpdatePending) {
        return;
    }
    myMenuUpdatePending = true;
    QTimer::singleShot(0, this, [this] {
        myMenuUpdatePending = false;
        MenuBar1::Instance()->UpdateEnabling();
    });
}

void App::Event_EnableMenuItems() {
    MenuBar1* bar = MenuBar1::Instance();
    const auto set = [bar](const char* name, bool enabled) {
        bar->Item(QString::fromLatin1(name))->setEnabled(enabled);
    };
    const auto check = [bar](const char* name, bool checked) {
        bar->Item(QString::fromLatin1(name))->setChecked(checked);
    };
    const bool collectionOpen = IsWindowVisible(7);
    // Enabling never creates a window: the selection is asked of the default window only if it exists.
    const VmWorkplace* defaultWorkplace = ExistingDefaultWorkplace();
    const bool urlSelected = collectionOpen && defaultWorkplace && defaultWorkplace->IsURLSelected();
    VmWorkplace* local = GetLocalWorkplace();
    const VmUrlManager* localStore = local ? local->GetURLManager() : nullptr;

    set("NetworkChat", collectionOpen);
    set("NetworkSearchforotherURLs", collectionOpen);
    check("NetworkSharemyURLs", false);
    set("NetworkURLSharingProperties", collectionOpen);
    set("SaveToIDiscMenu", local != nullptr);
    check("WindowDownloader", IsWindowVisible(8));
    check("WindowDropbox", IsWindowVisible(9));
    check("WindowMonitor", IsWindowVisible(1));
    check("WindowWorkplace", collectionOpen);
    check("OpenImagePreviewWindow", IsWindowVisible(3));
    set("URLAdd", collectionOpen);
    for (const char* name : {"URLDiscover", "URLDownload", "URLEdit", "URLMassload", "URLOpen"}) {
        set(name, urlSelected);
    }
    set("FileSave", localStore && localStore->IsDirty());
    set("FileSaveAs", local != nullptr);
    set("CleanWorkplaceMenu", local != nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Menu handlers

bool App::URLCommand(const QString& action) {
    VmWorkplace* workplace = DefaultWorkplace();
    QWidget* window = workplace->Window();
    window->show();
    window->raise();
    window->activateWindow();
    workplace->HandleCMAction(action);
    return false;
}

bool App::WindowWorkplace_Action() {
    QWidget* window = DefaultWorkplace()->Window();
    window->show();
    window->raise();
    window->activateWindow();
    return false;
}

bool App::WindowDropbox_Action() {
    DropWindow* drop = DropWindow::Instance();
    drop->show();
    drop->raise();
    ScheduleMenuUpdate();
    return false;
}

bool App::WindowDownloader_Action() {
    ShowWindow(QStringLiteral("DownloaderWindow"));
    return false;
}

bool App::AboutMenu_Action() {
    ShowWindow(QStringLiteral("AboutWindow"));
    return false;
}

bool App::URLAdd_Action() {
    return URLCommand(QStringLiteral("New URL..."));
}

bool App::URLOpen_Action() {
    return URLCommand(QStringLiteral("Open (e.g. in Browser)"));
}

bool App::URLDownload_Action() {
    return URLCommand(QStringLiteral("Copy to Download Manager"));
}

bool App::URLDiscover_Action() {
    return URLCommand(QStringLiteral("Discover..."));
}

bool App::URLEdit_Action() {
    return URLCommand(QStringLiteral("URL Properties..."));
}

bool App::HelpAssitent_Action() {
    ShowWindow(QStringLiteral("AssistWindow"));
    return false;
}

bool App::URLMassload_Action() {
    return URLCommand(QStringLiteral("Create Multiload URL..."));
}

bool App::WindowMonitor_Action() {
    ShowWindow(QStringLiteral("DLMonitorWindow"));
    return false;
}

bool App::FileSave_Action() {
    DoSaveFile();
    return false;
}

bool App::FileOpen_Action() {
    DoLoadFile(std::nullopt);
    return false;
}

bool App::HelpPreferences_Action() {
    PrefsWindow* preferences = GetPrefsWindow();
    preferences->show();
    preferences->raise();
    preferences->activateWindow();
    return false;
}

bool App::FileSaveAs_Action() {
    const QString proposed = myCurrentOpenFI ? myCurrentOpenFI->fileName() : QStringLiteral("MyURLs.tvr");
    const std::optional<QString> chosen = VmFileDialogs::Current().SaveFile(nullptr, proposed, QString());
    if (chosen) {
        SaveTo(QFileInfo(WithTovrinSuffix(*chosen)));
    }
    return false;
}

bool App::FileQuit_Action() {
    myAboutToQuit = true;
    return false;
}

bool App::OpenImagePreviewWindow_Action() {
    ShowWindow(QStringLiteral("PreviewImageWindow"));
    return false;
}

bool App::ImportSafariBookmarks_Action() {
    if (VmUrlManager* store = GetLocalURLManager()) {
        store->ImportSafariBookmarks();
    }
    return false;
}

bool App::NetworkSharemyURLs_Action() {
    // Switches sharing once the sharing manager exists; until then there is nothing to switch.
    return false;
}

bool App::NetworkSearchforotherURLs_Action() {
    ShowWindow(QStringLiteral("SharesWindow"));
    return false;
}

bool App::NetworkChat_Action() {
    ShowWindow(QStringLiteral("ChatWindow"));
    return false;
}

bool App::LoggingShowLog_Action() {
    VmLogWindow* window = VmLogWindow::Instance();
    window->show();
    window->raise();
    return false;
}

bool App::LoggingEnableLogging_Action() {
    if (theLogManager) {
        theLogManager->SetEnabled(!theLogManager->IsEnabled());
    }
    return false;
}

bool App::NetworkURLSharingProperties_Action() {
    PrefsWindow* preferences = GetPrefsWindow();
    preferences->hide();
    preferences->findChild<QTabWidget*>(QStringLiteral("MainTabPanel"))->setCurrentIndex(4);
    preferences->show();
    preferences->raise();
    preferences->activateWindow();
    return false;
}

bool App::FileNew_Action() {
    return NewCollection(false);
}

bool App::HelpSystemSanity_Action() {
    ProfileWindow* window = ProfileWindow::Instance();
    window->show();
    window->raise();
    return false;
}

bool App::CleanWorkplaceMenu_Action() {
    if (VmWorkplace* local = GetLocalWorkplace()) {
        if (local->InitWorkplace(nullptr, QString(), false)) {
            local->UpdateAllViews();
        }
    }
    ScheduleMenuUpdate();
    return false;
}

void App::OpenMakerPage(const QString& path) {
    VmUrlOpener::Current().Open(QUrl(MakerServer() + path));
}

bool App::InternetVelmoratWebsite_Action() {
    OpenMakerPage(QStringLiteral("/"));
    return false;
}

bool App::InternetVorlInfo_Action() {
    OpenMakerPage(QStringLiteral("/vorl_lan__EN.htm"));
    return false;
}

bool App::MenuOpenFromInternet_Action() {
    ShowWindow(QStringLiteral("InternetTVRWindow"));
    return false;
}

bool App::SaveToIDiscMenu_Action() {
    ShowWindow(QStringLiteral("SaveToIDiskWindow"));
    return false;
}

bool App::JoiniChatRoomMenue_Action() {
    VmUrlOpener::Current().Open(QUrl(QStringLiteral("aim:gochat?roomname=TheVORLRoom")));
    return false;
}

bool App::LoadFromIDiskMenu_Action() {
    ShowWindow(QStringLiteral("LoadFromIDiskWindow"));
    return false;
}

bool App::ImportFolderMenu_Action() {
    ImportFolderWindow::Instance()->DoImportFolder();
    return false;
}

bool App::FileNewDefaultMenu_Action() {
    return NewCollection(true);
}

bool App::FunctionalOverviewMenu_Action() {
    ShowWindow(QStringLiteral("ENFunctionWindow"));
    return false;
}

bool App::kLHelpWebSupport_Action() {
    OpenMakerPage(QStringLiteral("/support/"));
    return false;
}

bool App::kLHelpFeedback_Action() {
    ShowWindow(QStringLiteral("SendFeedback"));
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Events

bool App::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FileOpen:
        Event_OpenDocument(QFileInfo(static_cast<QFileOpenEvent*>(event)->file()));
        return true;
    default:
        break;
    }
    return QApplication::event(event);
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    // The menus follow the windows: a window that opens, closes or comes to the front may change them.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::WindowActivate:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            ScheduleMenuUpdate();
        }
        break;
    default:
        break;
    }
    return QApplication::eventFilter(watched, event);
}
