#pragma once

#include "app/VmHotKeyControl.h"
#include "app/VmQuickCaptureHost.h"
#include "model/VmURL.h"
#include "model/VmUrlManager.h"
#include "platform/VmHotKeySystem.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedDialogs.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>

#include <memory>

// The rest of the program as quick capture sees it: a local collection that may be open or not, a
// downloader window, and the drop box's text path. Registered for its lifetime.
class VmFakeQuickCaptureHost final : public VmQuickCaptureHost {
public:
    VmFakeQuickCaptureHost()
        : myPrevious(VmQuickCaptureHost::Replace(this)) {}
    ~VmFakeQuickCaptureHost() override { VmQuickCaptureHost::Replace(myPrevious); }
    VmFakeQuickCaptureHost(const VmFakeQuickCaptureHost&) = delete;
    VmFakeQuickCaptureHost& operator=(const VmFakeQuickCaptureHost&) = delete;

    VmUrlManager* GetLocalURLManager() override { return myWindowOpen ? &myStore : nullptr; }
    void UpdateLocalURLView() override { ++myViewUpdates; }
    QWidget* AppendToDownloader(const VmURLPtr& url) override {
        myQueued.append(url->GetProperty(QStringLiteral("1")));
        myDownloader.show();
        return &myDownloader;
    }
    bool IsCollectionWindowOpen() override { return myWindowOpen; }
    void TakeDroppedText(const QString& text) override {
        myDroppedTexts.append(text);
        myStore.AppendUrlIfNew(text);
    }
    bool IsFrontmost() override { return myFrontmost; }

    VmUrlManager myStore;
    bool myWindowOpen = true;
    bool myFrontmost = true;
    int myViewUpdates = 0;
    QStringList myQueued;
    QStringList myDroppedTexts;
    QWidget myDownloader;

private:
    VmQuickCaptureHost* myPrevious;
};

// Hot keys without a desktop: the test decides whether each step succeeds and presses the key itself.
class VmFakeHotKeySystem final : public VmHotKeySystem {
public:
    class Listener final : public VmHotKeyListener {
    public:
        explicit Listener(VmFakeHotKeySystem& system)
            : mySystem(system) {}
        ~Listener() override { mySystem.myListener = nullptr; }
        void Listen() override { mySystem.myListening = true; }

    private:
        VmFakeHotKeySystem& mySystem;
    };

    class HotKey final : public VmGlobalHotKey {
    public:
        explicit HotKey(VmFakeHotKeySystem& system)
            : mySystem(system) {}
        ~HotKey() override { --mySystem.myLiveHotKeys; }
        void AddKey(Qt::Key key, Qt::KeyboardModifiers modifiers) override {
            myError = mySystem.myRegistrationError;
            mySystem.myAdded.append({key, modifiers});
            if (myError == 0) {
                ++mySystem.myHeldKeys;
            }
        }
        void RemoveKey() override {
            if (myError == 0) {
                --mySystem.myHeldKeys;
                ++mySystem.myRemoveCount;
            }
        }
        int LastError() const override { return myError; }

    private:
        VmFakeHotKeySystem& mySystem;
        int myError = 0;
    };

    VmFakeHotKeySystem()
        : myPrevious(VmHotKeySystem::Replace(this)) {}
    ~VmFakeHotKeySystem() override { VmHotKeySystem::Replace(myPrevious); }
    VmFakeHotKeySystem(const VmFakeHotKeySystem&) = delete;
    VmFakeHotKeySystem& operator=(const VmFakeHotKeySystem&) = delete;

    std::unique_ptr<VmHotKeyListener> NewListener() override {
        if (myFailListener) {
            return nullptr;
        }
        auto listener = std::make_unique<Listener>(*this);
        myListener = listener.get();
        myListening = false;
        return listener;
    }
    std::unique_ptr<VmGlobalHotKey> NewHotKey() override {
        if (myFailHotKey) {
            return nullptr;
        }
        ++myLiveHotKeys;
        return std::make_unique<HotKey>(*this);
    }

    // A press of the key, as the desktop would deliver it.
    void Press() {
        if (myListener && myListening && myHeldKeys > 0) {
            Q_EMIT myListener->HotKeyPressed();
        }
    }

    struct Added {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };

    bool myFailListener = false;
    bool myFailHotKey = false;
    int myRegistrationError = 0;
    Listener* myListener = nullptr;
    bool myListening = false;
    int myLiveHotKeys = 0;
    int myHeldKeys = 0;
    int myRemoveCount = 0;
    QList<Added> myAdded;

private:
    VmHotKeySystem* myPrevious;
};

// A program around the hot-key switch: its host, a preference store of its own with the hot key on, and
// message boxes answered from a script.
struct VmHotKeyScene {
    VmFakeQuickCaptureHost host;
    VmMemorySettings settings;
    VmScriptedDialogs dialogs;
    VmHotKeyControl control;

    VmHotKeyScene() { SetEnabled(true); }
    void SetEnabled(bool enabled) {
        settings.SetText(QStringLiteral("Vorl_HotKeyEnabledState"),
                         enabled ? QStringLiteral("True") : QStringLiteral("False"));
    }
    // The preference as the preferences dialog saves it, then the switch it triggers.
    void Switch(bool enabled) {
        SetEnabled(enabled);
        control.SwitchHotKeyState();
    }
};

struct VmServicesAnswer {
    int exitCode;
    QString output;
    QString error;
};

// Calls the Services entry from another program, as a desktop's Services menu would; the caller's event
// loop answers meanwhile. The test runs under dbus-run-session.
inline VmServicesAnswer VmCallServicesFromOutside(const QString& text) {
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                 QStringLiteral("com.velmorat.Vorl"), QStringLiteral("-o"), QStringLiteral("/Services"),
                 QStringLiteral("-m"), QStringLiteral("com.velmorat.Vorl.Services.ServicePerform"),
                 QStringLiteral("'") + text + QStringLiteral("'")});
    QSignalSpy finished(&gdbus, &QProcess::finished);
    if (!finished.wait(20000)) {
        return {-1, {}, QStringLiteral("gdbus did not finish")};
    }
    return {gdbus.exitCode(), QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(gdbus.readAllStandardError())};
}
