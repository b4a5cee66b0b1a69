#pragma once

#include "app/App.h"
#include "app/FileTypes.h"
#include "app/VmAppNetDisk.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/TraceWindow.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedPickers.h"
#include "support/VmTestPrograms.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

// Every run starts from empty settings and data folders (the per-test folders CTest hands over).
inline void VmEmptyTestFolders() {
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QString folder = qEnvironmentVariable(variable);
        if (folder.contains(QStringLiteral("test-home"))) {
            QDir(folder).removeRecursively();
        }
    }
}

// Runs a Qt Test class inside the application object, set up as the program sets it up (file types, menu
// bar, bindings, the problem report). The test decides when the Open event runs. No test may meet a real
// dialog: the fallback dialogs and pickers answer whatever a test does not script itself. A test that closes
// the program's last window quits it: the quit is recorded, so the test run is not cut short.
#define VM_APP_TEST_MAIN(TestClass)                                                                          \
    VORL_TEST_ENTRY(TestClass, VmEmptyTestFolders(); FileTypes::Initialize();                                \
                    QCoreApplication::setApplicationName(QStringLiteral("Vorl"));                            \
                    VmTestApplication<App> app(argc, argv); VmTraceWindowReport problemReport;               \
                    app.setAttribute(Qt::AA_Use96Dpi, true); app.InstallMenuBar(); app.AddMenuHandlers();    \
                    VmScriptedDialogs fallbackDialogs; VmScriptedPickers fallbackPickers;                    \
                    VmTerminatorRecorder fallbackTerminator;)

// Starts the application with the program's collection window and network disk, as the program starts them;
// true once its Open event has finished.
inline bool VmStartWithNetDisk(App& app) {
    app.SetWorkplaceFactory([] { return new WorkplaceWindow; });
    app.MakeDefaultView();
    VmAppNetDisk::Install(app);
    QSignalSpy opened(&app, &App::Opened);
    app.Start();
    return opened.wait(5000);
}
