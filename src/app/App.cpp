#include "app/App.h"

#include "app/DropWindow.h"
#include "app/FileTypes.h"
#include "app/PrefsWindow.h"
#include "app/VmAppWorkplaceHost.h"
#include "app/VmException.h"
#include "app/VmInterimWorkplace.h"
#include "app/VmPublicIndexCheck.h"
#include "collection_window/ImportFolderWindow.h"
#include "collection_window/VmWorkplace.h"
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
#include "widgets/MenuBar1.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmPictures.h"

#include <QFileOpenEvent>
#include <QTabWidget>
#include <QTimer>

#include <any>
#include <functional>
#include <regex>
#include <typeinfo>
#include <utility>
#include <variant>

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
    , myWorkplaceHost(std::make_unique<VmAppWorkplaceHost>()) {
    VmTracer::InitTracer();
    // The program lives on while any of its windows is shown, a floating one (the downloader with its
    // downloads) as well as a collection window; closing the last one quits, through Quit's own questions.
    // Qt would end it at the last document window, without asking: the program decides that itself.
    setQuitOnLastWindowClosed(false);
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
    if (mySettingsDoor && &VmSettingsAccess::Current() == mySettingsDoor.get()) {
        VmSettingsAccess::Replace(nullptr);
    }
    if (theLogManager && &VmLogManager::Current() == theLogManager.get()) {
        VmLogManager::Replace(nullptr);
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
// Events

bool App::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FileOpen:
        Event_OpenDocument(QFileInfo(static_cast<QFileOpenEvent*>(event)->file()));
        return true;
    case QEvent::Quit: {
        // Whoever asks for it (the Major Problem window, the desktop session ending), the quit goes Quit's
        // way, whose questions come before the toolkit closes any window and whose waits come before the
        // event loop ends; that way ends with a quit event of its own, which goes straight on.
        if (myQuitState != QuitState::Ended) {
            if (CloseForQuit(false)) {
                EndProgram();
            }
            event->ignore();
            return true;
        }
        return QApplication::event(event);
    }
    default:
        break;
    }
    return QApplication::event(event);
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    // The menus follow the windows: a window that opens, closes or comes to the front may change them.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            ScheduleMenuUpdate();
        }
        break;
    case QEvent::Hide:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            ScheduleMenuUpdate();
            // A window gone by its close may have been the last; one only hidden (the downloader a hot-key
            // download hides again) leaves the program as it is.
            if (myClosingWindows.removeAll(static_cast<QWidget*>(watched)) > 0) {
                ScheduleLastWindowCheck();
            }
        }
        break;
    case QEvent::Close:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            ScheduleMenuUpdate();
            // Taken here when refused, and when the window went during Quit's questions: the close must not
            // reach a window that is gone.
            if (!MayCloseLastWindow(static_cast<QWidget*>(watched))) {
                event->ignore();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QApplication::eventFilter(watched, event);
}
