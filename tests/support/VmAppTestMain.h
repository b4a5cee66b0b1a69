#pragma once

#include "app/App.h"
#include "app/FileTypes.h"
#include "core/TraceWindow.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedPickers.h"
#include "support/VmTestPrograms.h"

#include <QDir>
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
// bar, bindings, the problem report). The test decides when the Open event runs.
#define VM_APP_TEST_MAIN(TestClass)                                                                          \
    namespace {                                                                                              \
    int Run##TestClass(int argc, char** argv) {                                                              \
        VmEmptyTestFolders();                                                                                \
        FileTypes::Initialize();                                                                             \
        QCoreApplication::setApplicationName(QStringLiteral("Vorl"));                                        \
        App app(argc, argv);                                                                                 \
        VmTraceWindowReport problemReport;                                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        app.InstallMenuBar();                                                                                \
        app.AddMenuHandlers();                                                                               \
        /* No test may meet a real dialog: these answer whatever a test does not script itself. */           \
        VmScriptedDialogs fallbackDialogs;                                                                   \
        VmScriptedPickers fallbackPickers;                                                                   \
        TestClass test;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }                                                                                                        \
    }                                                                                                        \
    VORL_TEST_REGISTER(TestClass, Run##TestClass)
