/*
 * Keeps a table from class name to entry that the registration macros fill while the program
 * starts, and that the shared main reads. Run picks the entry named by the first argument, records
 * that name, and calls the entry with an argument list that no longer holds it. ArgumentsAgain
 * reads the recorded name, so it only has a class to name once Run has chosen one.
 */
#include "support/VmTestPrograms.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A function-local static is built on first use, so the table exists before any other file's
// static registration calls Add, whatever order the files are initialized in.
std::map<std::string, VmTestPrograms::Entry>& Entries() {
    static std::map<std::string, VmTestPrograms::Entry> entries;
    return entries;
}

QString theRunningClass;

} // namespace

bool VmTestPrograms::Add(const char* className, Entry entry) {
    // emplace keeps the first entry under a name, so a second Add with the same name changes
    // nothing and returns false.
    return Entries().emplace(className, entry).second;
}

int VmTestPrograms::Run(int argc, char* argv[]) {
    // With no class argument, or an unknown one, found is end(); the usage then lists the
    // registered names in the map's sorted order and the program exits with 2.
    const auto found = argc >= 2 ? Entries().find(argv[1]) : Entries().end();
    if (found == Entries().end()) {
        std::fprintf(stderr,
                     "usage: %s TestClass [Qt Test arguments]\nclasses:", argc > 0 ? argv[0] : "tests");
        for (const auto& [name, entry] : Entries()) {
            std::fprintf(stderr, " %s", name.c_str());
        }
        std::fprintf(stderr, "\n");
        return 2;
    }
    theRunningClass = QString::fromStdString(found->first);
    // Qt Test sees the program's name and its own arguments, as it did when each class was a program.
    std::vector<char*> arguments{argv[0]};
    // argv[1] is skipped, so `app_tests TestX -v2` reaches Qt Test as `app_tests -v2` with argc -
    // 1 = 2. The trailing nullptr keeps the array terminated the way argv is.
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return found->second(argc - 1, arguments.data());
}

QStringList VmTestPrograms::ArgumentsAgain(const QStringList& testArguments) {
    return QStringList{theRunningClass} + testArguments;
}
