#pragma once

#include "support/VmTestApplication.h"

#include <QApplication>
#include <QStringList>
#include <QTest>

// The test classes of one folder share one program (tests/VmTestMain.cpp), which runs the class its first
// argument names and hands the rest to Qt Test: `app_tests TestAppMenus -v2`. A folder is then compiled as a
// few large files and linked once, instead of once per class.
namespace VmTestPrograms {

using Entry = int (*)(int argc, char* argv[]);

// Registers a class's entry under its name; called by the macros below as the program starts.
bool Add(const char* className, Entry entry);

// The shared main: runs the named class's entry, or lists the classes.
int Run(int argc, char* argv[]);

// The arguments that start this program again on the running class, with Qt Test's own arguments after it
// (for a test that runs a case in a child process).
QStringList ArgumentsAgain(const QStringList& testArguments);

} // namespace VmTestPrograms

#define VORL_TEST_REGISTER(TestClass, entry)                                                                 \
    namespace {                                                                                              \
    [[maybe_unused]] const bool theEntryOf##TestClass = VmTestPrograms::Add(#TestClass, entry);              \
    }

// An entry that runs the statements given (which make the application object, from argc and argv), then the
// class under Qt Test.
#define VORL_TEST_ENTRY(TestClass, ...)                                                                      \
    namespace {                                                                                              \
    int Run##TestClass(int argc, char* argv[]) {                                                             \
        __VA_ARGS__                                                                                          \
        TestClass test;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }                                                                                                        \
    }                                                                                                        \
    VORL_TEST_REGISTER(TestClass, Run##TestClass)

// What QTEST_MAIN and QTEST_GUILESS_MAIN do, as an entry of the folder's program.
#define VORL_TEST_MAIN(TestClass)                                                                            \
    VORL_TEST_ENTRY(TestClass, VmTestApplication<QApplication> app(argc, argv);                              \
                    app.setAttribute(Qt::AA_Use96Dpi, true);)
#define VORL_TEST_GUILESS_MAIN(TestClass)                                                                    \
    VORL_TEST_ENTRY(TestClass, VmTestApplication<QCoreApplication> app(argc, argv);                          \
                    app.setAttribute(Qt::AA_Use96Dpi, true);)
