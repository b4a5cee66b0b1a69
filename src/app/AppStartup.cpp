#include "app/App.h"

#include "app/DropWindow.h"
#include "app/FileTypes.h"
#include "app/HotKeyWindow.h"
#include "app/PrefsWindow.h"
#include "app/VmException.h"
#include "app/VmInstanceChannel.h"
#include "app/VmInterimWorkplace.h"
#include "app/VmPublicIndexCheck.h"
#include "collection_window/ImportFolderWindow.h"
#include "collection_window/VmWorkplace.h"
#include "core/ProfileWindow.h"
#include "core/TraceWindow.h"
#include "core/VmLogManager.h"
#include "core/VmLogWindow.h"
#include "core/VmPrefKeys.h"
#include "core/VmSettingsAccess.h"
#include "core/VmTools.h"
#include "core/VmTracer.h"
#include "core/VmWindowKinds.h"
#include "downloads/VmDownloadManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/VmPublicIndex.h"
#include "platform/VmDialogService.h"
#include "platform/VmTerminator.h"
#include "platform/VmUrlOpener.h"
#include "platform/VmWindowActivation.h"
#include "platform/VmWindowRegistry.h"
#include "sharing/VmSharingManager.h"
#include "widgets/MenuBar1.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmPictures.h"

#include <QFileOpenEvent>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <any>
#include <functional>
#include <new>
#include <regex>
#include <typeinfo>
#include <utility>
#include <variant>

namespace {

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
    if (preferences && !preferences->GetProperty(VmPrefKey::kShowAssistant).ToBoolean()) {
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
    // The services that could not be made are reported once the start's windows are up (the assistant, the
    // drop box): the report comes in front of them, with the keyboard, and is read first.
    for (const QString& failure : std::exchange(myStartupFailures, {})) {
        TraceWindow::Instance()->ShowError(failure);
    }
    ScheduleMenuUpdate();
    Q_EMIT Opened();
}

void App::InitApp() {
    // A service that cannot be made is reported at the end of the start, which goes on without it; the hub
    // operations say so again wherever it is asked for.
    try {
        theLogManager = std::make_unique<VmLogManager>();
    } catch (const std::bad_alloc&) {
        myStartupFailures.append(QStringLiteral("Failed to init the system (LM)"));
    }
    VmLogManager::Replace(theLogManager.get());
    try {
        myDownloadManager = new VmDownloadManager(this);
    } catch (const std::bad_alloc&) {
        myStartupFailures.append(QStringLiteral("Failed to init the system (DM)"));
    }
    try {
        mySharingManager = new VmURLSharing(nullptr, this);
    } catch (const std::bad_alloc&) {
        myStartupFailures.append(QStringLiteral("Failed to init the system (US)"));
    }
    try {
        myPreferences = std::make_unique<VmPreferences>();
    } catch (const std::bad_alloc&) {
        // Reported below, as a store without a file is.
    }
    // A store that could neither read nor create its file still answers from memory, so the program runs
    // with its defaults; but nothing the user sets will outlive the run, which the user must know.
    if (!myPreferences || !myPreferences->IsBackedByFile()) {
        myStartupFailures.append(QStringLiteral("Failed to init the system (PR)"));
    }
    if (myPreferences) {
        mySettingsDoor = std::make_unique<VmPreferencesDoor>(myPreferences.get());
        VmSettingsAccess::Replace(mySettingsDoor.get());
    }
    SetDefaultPreferences();
    myCurrentOpenFI.reset();
    myRemoteWorkplaces.clear();
    if (myServicesListen) {
        myServicesListen();
    }
    myAppLogo = VmPictures::ComposeAppLogo();
    SwitchHotKeyState();
    if (myPreferences && myPreferences->GetProperty(VmPrefKey::kOpenDropBoxOnStart).ToBoolean()) {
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
    preferences->SetDefaultProperty(VmPrefKey::kLocalFolder, VmValue(QString()));
    preferences->SetDefaultProperty(VmPrefKey::kBandWithSelectValue, VmValue(qint32(3)));
    preferences->SetDefaultProperty(VmPrefKey::kSearchType, VmValue(qint32(0)));
    preferences->SetDefaultProperty(VmPrefKey::kSpokenFinishedNotification, VmValue(false));
    preferences->SetDefaultProperty(VmPrefKey::kUseDateNamedSubfolders, VmValue(false));
    preferences->SetDefaultProperty(VmPrefKey::kShowAssistant, VmValue(false));
    preferences->SetDefaultProperty(VmPrefKey::kHotKeyEnabledState, VmValue(false));
    preferences->SetDefaultProperty(VmPrefKey::kOpenDropBoxOnStart, VmValue(false));
    preferences->SetDefaultProperty(VmPrefKey::kDefaultShareName, VmValue(QStringLiteral("My Vorl set")));
    preferences->SetDefaultProperty(VmPrefKey::kIDiskNameDefault, VmValue(QStringLiteral("AccountName")));
    preferences->SetDefaultColorProperty(VmPrefKey::kBackgroundColor, QColor(255, 255, 255));
    preferences->SetDefaultColorProperty(VmPrefKey::kBWIndicatorColor, QColor(100, 100, 100));
    preferences->SetDefaultProperty(VmPrefKey::kIDiskType, VmValue(QStringLiteral("0")));
}

void App::ReopenLastDocument() {
    VmPreferences* preferences = GetPreferences();
    const QString key = VmPrefKey::kLastFile;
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
    const QString key = VmPrefKey::kMakerServer;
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
        const QString key = VmPrefKey::kINetTVRSignature;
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
    myIndexCheck->Start(VmPublicIndex::IndexURL(MakerServer()), VmPublicIndex::kTimeoutSeconds);
}

void App::Event_Activate() {
    // The downloader comes to the front, but the keyboard stays with the window the user clicked to come
    // back, or the one the program has just opened for the user (the hot-key window).
    if (IsWindowVisible(VmWindowKinds::kDownloaderWindow)) {
        const auto accessor = myWindowAccessors.value(QStringLiteral("DownloaderWindow"));
        QWidget* downloader = accessor ? accessor() : nullptr;
        VmShowWithoutActivating(downloader);
        // A window floating above every program that has just come up for the user stays above it too, once
        // the floating windows have been put back above the program's others.
        QTimer::singleShot(0, this, [downloader = QPointer<QWidget>(downloader)] {
            QWidget* active = QApplication::activeWindow();
            if (active && active != downloader &&
                VmWindowRegistry::KindOf(active) == VmWindowKind::GlobalFloating) {
                active->raise();
            }
        });
    }
}

void App::Event_OpenDocument(const QFileInfo& document) {
    DoLoadFile(document);
}

void App::Event_Close() {
    // Closing one window may take others with it.
    const QList<QWidget*> shown = Windows();
    const QList<QPointer<QWidget>> windows(shown.cbegin(), shown.cend());
    for (qsizetype index = windows.size() - 1; index >= 0; --index) {
        if (QWidget* window = windows.at(index)) {
            window->close();
        }
    }
}

void App::AddQuitQuestion(std::function<bool()> question) {
    myQuitQuestions.append(std::move(question));
}

void App::AddQuitRefusal(std::function<bool()> refuses) {
    myQuitRefusals.append(std::move(refuses));
}

void App::AddQuitWait(std::function<void(std::function<void()> ended)> wait) {
    myQuitWaits.append(std::move(wait));
}

void App::AddLetGo(std::function<void()> letGo) {
    myLetGos.append(std::move(letGo));
}

void App::SetInstanceChannel(VmInstanceChannel* channel) {
    myInstanceChannel = channel;
}

bool App::AskQuitQuestions() {
    if (std::any_of(myQuitRefusals.cbegin(), myQuitRefusals.cend(),
                    [](const std::function<bool()>& refuses) { return refuses(); })) {
        return false;
    }
    // A copy: a question runs an event loop of its own, which may add another.
    const QList<std::function<bool()>> questions = myQuitQuestions;
    for (const std::function<bool()>& question : questions) {
        if (!question()) {
            return false;
        }
    }
    return true;
}

bool App::CloseWindowsToQuit() {
    myQuitState = QuitState::Closing;
    // Every window is held by a guarded pointer: a question runs an event loop of its own, in which any
    // window may close and go (one that deletes itself once its work has ended).
    const QList<QWidget*> shown = Windows();
    const QList<QPointer<QWidget>> windows(shown.cbegin(), shown.cend());
    // The collection windows ask about their unsaved changes before any window closes, so that a Cancel
    // leaves every window as it was; each then closes without asking again.
    QList<QPointer<QWidget>> asked;
    for (const QPointer<QWidget>& window : windows) {
        auto* workplace = dynamic_cast<VmWorkplace*>(window.data());
        if (!workplace || !window->isVisible()) {
            continue;
        }
        if (workplace->SaveIfDirty()) {
            return false;
        }
        asked.append(window);
    }
    // A window may still refuse; that stops the quit too.
    for (const QPointer<QWidget>& window : windows) {
        if (!window || !window->isVisible()) {
            continue;
        }
        auto* workplace = dynamic_cast<VmWorkplace*>(window.data());
        const bool closed =
            workplace && asked.contains(window) ? workplace->CloseAfterAsking() : window->close();
        if (!closed) {
            return false;
        }
    }
    return true;
}

bool App::CloseForQuit(bool questionsAsked) {
    switch (myQuitState) {
    case QuitState::Running:
        break;
    case QuitState::Asking:
    case QuitState::Closing:
        // Asked for in a question's own event loop: the quit under way answers for both.
        return false;
    case QuitState::Ending:
    case QuitState::Ended:
        return true;
    }
    myQuitState = QuitState::Asking;
    // Work under way is asked about first: answered after a window had closed, it could no longer have what
    // that window held.
    if ((!questionsAsked && !AskQuitQuestions()) || !CloseWindowsToQuit()) {
        // The program goes on: its windows refresh their lists again.
        myQuitState = QuitState::Running;
        return false;
    }
    return true;
}

void App::PlatformQuit() {
    if (CloseForQuit(false)) {
        EndProgram();
    }
}

void App::EndProgram() {
    if (myQuitState >= QuitState::Ending) {
        return;
    }
    myQuitState = QuitState::Ending;
    Event_Close();
    LetGoForNextCopy();
    Q_EMIT Ending();
    auto left = std::make_shared<qsizetype>(myQuitWaits.size() + 1);
    const auto ended = [this, left] {
        if (--*left == 0) {
            myQuitState = QuitState::Ended;
            VmTerminator::Current().Quit(0);
        }
    };
    for (const std::function<void(std::function<void()>)>& wait : std::as_const(myQuitWaits)) {
        wait(ended);
    }
    ended();
}

void App::LetGoForNextCopy() {
    for (const std::function<void()>& letGo : std::as_const(myLetGos)) {
        letGo();
    }
    if (myInstanceChannel) {
        myInstanceChannel->LetGo();
    }
}

bool App::KeepsProgramRunning(const QWidget* window) {
    if (!window->isWindow() || !window->isVisible() || window->parentWidget() ||
        window->windowModality() != Qt::NonModal || qobject_cast<const HotKeyWindow*>(window)) {
        return false;
    }
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
        break;
    default:
        return false;
    }
    const VmWindowKind kind = VmWindowRegistry::KindOf(window);
    return kind != VmWindowKind::Drawer && kind != VmWindowKind::Sheet && kind != VmWindowKind::Modal;
}

bool App::AnyWindowKeepsRunning(const QWidget* except) const {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [except](const QWidget* window) {
        return window != except && KeepsProgramRunning(window);
    });
}

bool App::MayCloseLastWindow(QWidget* closing) {
    if (myQuitState >= QuitState::Closing || !KeepsProgramRunning(closing)) {
        return true;
    }
    // Once the window has gone the program looks whether any is left: the window may still refuse the close,
    // or take other windows with it (the collection window its chat).
    myClosingWindows.removeIf([](const QPointer<QWidget>& window) { return window.isNull(); });
    if (!myClosingWindows.contains(closing)) {
        myClosingWindows.append(closing);
    }
    if (AnyWindowKeepsRunning(closing)) {
        return true;
    }
    // The questions run event loops of their own. They answer for a quit asked for meanwhile (the desktop
    // session ending), as Quit's own do; and the window is held guarded. It counts as asked from the start,
    // so that the look for a last window, should the window go meanwhile, does not ask again.
    const QPointer<QWidget> window = closing;
    myLastWindowAskedBy = window;
    const QuitState before = std::exchange(myQuitState, QuitState::Asking);
    const bool quits = AskQuitQuestions();
    myQuitState = before;
    if (!quits) {
        myLastWindowAskedBy.reset();
        if (window) {
            myClosingWindows.removeAll(window);
        } else if (!AnyWindowKeepsRunning(nullptr)) {
            // Gone meanwhile with no window left: the program goes on within the user's reach.
            WindowWorkplace_Action();
        }
        return false;
    }
    myLastWindowAskedBy = window;
    if (!window) {
        // Gone meanwhile: nothing of it is left to close, and the quit goes on as after its close.
        ScheduleLastWindowCheck();
        return false;
    }
    return true;
}

void App::ScheduleLastWindowCheck() {
    if (myLastWindowCheckPending || myQuitState >= QuitState::Closing) {
        return;
    }
    myLastWindowCheckPending = true;
    QTimer::singleShot(0, this, &App::CheckLastWindowClosed);
}

void App::CheckLastWindowClosed() {
    myLastWindowCheckPending = false;
    if (myQuitState >= QuitState::Closing || AnyWindowKeepsRunning(nullptr)) {
        return;
    }
    // Asked by a window that is gone now; one whose close was refused asks again at its next close.
    const std::optional<QPointer<QWidget>> askedBy = std::exchange(myLastWindowAskedBy, std::nullopt);
    const bool asked = askedBy && (!*askedBy || !(*askedBy)->isVisible());
    // The last window went without its close (a window that took others with it): the questions now.
    if (!asked && !AskQuitQuestions()) {
        // The work asked about goes on, and the program stays within the user's reach.
        WindowWorkplace_Action();
        return;
    }
    if (CloseForQuit(true)) {
        EndProgram();
    }
}
