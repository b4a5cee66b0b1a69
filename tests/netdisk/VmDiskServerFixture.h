#pragma once

#include "VmTestNetDiskHost.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/VmNetDiskWindow.h"
#include "netdisk/VmWebDAVTools.h"
#include "support/VmDiskListing.h"
#include "support/VmDiskPasswordAnswerer.h"
#include "support/VmLoopWait.h"
#include "support/VmMemorySettings.h"
#include "support/VmPrivateTempFolder.h"
#include "support/VmScriptedDialogs.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

// The disk windows against a server of the test's own, through the program's own disk tools: settings
// that point the MacNewsPLUS disk at the server, recorded message dialogs, the test's host, a password
// answered as a user would, the windows a test opened, taken away after it, and a temporary folder of each
// test's own, where nothing may be left behind.
class VmDiskServerFixture {
protected:
    // Before each test: a disk reached at `address` ("{account}" standing for the disk name) as `account`.
    void SetUpDisk(const QString& address, const QString& account, const QString& password) {
        myTools = dynamic_cast<VmWebDAVTools*>(&VmDiskTools::Current());
        QVERIFY(myTools);
        myTools->Reset();
        myTemporary.reset();
        myTemporary = std::make_unique<VmPrivateTempFolder>();
        QVERIFY(myTemporary->IsValid());
        mySettings = std::make_unique<VmMemorySettings>();
        mySettings->SetText(QStringLiteral("Tovrin_iDiskType"), QStringLiteral("1"));
        mySettings->SetText(QStringLiteral("Tovrin_iDiskNameDefault"), account);
        mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey), address);
        myDialogs = std::make_unique<VmScriptedDialogs>();
        myHost = std::make_unique<VmTestNetDiskHost>();
        myPasswords = std::make_unique<VmDiskPasswordAnswerer>(password);
    }

    // After each test. No temporary file is left, whatever became of a listing (read, failed, refused or
    // aborted): its file goes once read, or with its operation when that ended first.
    void TearDownDisk() {
        for (const QPointer<QWidget>& window : std::as_const(myWindows)) {
            delete window.data();
        }
        myWindows.clear();
        myPasswords.reset();
        myHost.reset();
        myDialogs.reset();
        mySettings.reset();
        const std::unique_ptr<VmPrivateTempFolder> temporary = std::move(myTemporary);
        if (temporary) {
            temporary->CheckNothingLeft();
        }
    }

    // A window made as the program makes it, or with the arguments given (a budget of the test's own).
    template <typename Window, typename... Arguments> Window* OpenWindow(const Arguments&... arguments) {
        auto* window = new Window(arguments...);
        myWindows.append(window);
        window->show();
        return window;
    }

    // Presses Reload and waits for the listing's end for as long as the program works: a listing of thousands
    // of entries takes seconds of CPU time under the sanitizer, which two cores shared with other tests
    // stretch past any span a test could guess. While it waits on the server instead, each request ends
    // within the tools' slow span and connection time-out (their pace looked at a few times a second), so a
    // program that did nothing for longer without ending has stopped.
    void Connect(VmNetDiskWindow* window) {
        QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("ReloadButton")),
                          Qt::LeftButton);
        const int idleMs = (myTools->SlowSeconds() + myTools->ConnectSeconds() + 1) * 1000;
        QVERIFY2(VmLoopWait::WhileWorking([window] { return !window->IsOperationRunning(); }, idleMs),
                 qPrintable(QStringLiteral("the listing did not end, and the program did nothing for %1 ms")
                                .arg(idleMs)));
    }

    // Adds the link to the test's collection, unsaved, and answers the size of the document a save of it
    // writes: the same collection written the same way, into `probe`; -1 when it could not be written.
    qint64 UnsavedCollection(const QString& url, const QString& probe) {
        myHost->myStore->AppendUrl(url);
        return myHost->myStore->SaveToFile(QFileInfo(probe), false) ? QFileInfo(probe).size() : -1;
    }

    // Lists the folder, clicks its first document and presses Open, as a user would.
    void OpenFirstRow(LoadFromIDiskWindow* window) {
        Connect(window);
        QVERIFY(VmDiskListing::Count(window) > 0);
        VmDiskListing::ClickRow(window, 0);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("OpenButton")), Qt::LeftButton);
    }

    VmWebDAVTools* myTools = nullptr;
    std::unique_ptr<VmMemorySettings> mySettings;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    std::unique_ptr<VmTestNetDiskHost> myHost;
    std::unique_ptr<VmDiskPasswordAnswerer> myPasswords;
    QList<QPointer<QWidget>> myWindows;
    std::unique_ptr<VmPrivateTempFolder> myTemporary;
};
