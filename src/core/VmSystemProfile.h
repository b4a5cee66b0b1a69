#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The facts the system profile reports, read from the running program and the machine.
struct VmSystemFacts {
    int versionMajor = 0;
    int versionMinor = 0;
    int versionBugFix = 0;
    int versionNonRelease = 0;
    int stageCode = 0;
    QString commandLine;
    // The program's arguments, its own path first; commandLine is them joined by blanks.
    QStringList arguments;
    QString executableDisplayName;
    QString executableName;
    QString executablePath;
    QString longVersion;
    QString shortVersion;
    QString packageInfo;
    int regionCode = 0;
    bool hasMenuBar = false;
    // Both known, or the run-time section says "Not defined".
    struct Runtime {
        qint64 objectCount = 0;
        qint64 memoryUsed = 0;
    };
    std::optional<Runtime> runtime;
    int keyboardScript = 0;
    int networkInterfaceCount = 0;
    int serialPortCount = 0;
    int dialUpStatus = 0;
    bool hasMediaPlayback = false;
    bool hasAddressBook = false;
};

// The system profile that support asks for: composed from facts read at the moment it is asked for.
namespace VmSystemProfile {

VmSystemFacts CollectFacts();
// The profile text: sections of an empty line, a "- " title, an empty line and "label : value" lines, every
// line ending in a line feed.
QString Compose(const VmSystemFacts& facts);

// The facts as they may leave the machine (the bug report sends them): the command line is the program's
// name and its arguments, and every path in it and the executable's path is written in the home-relative
// "~" form, or left out ("<path>") when it lies outside the home folder, where it could name other users;
// addresses other than file URLs are left out too ("<url>").
VmSystemFacts PrivateFacts(VmSystemFacts facts, const QString& homeFolder, const QString& workingFolder);
QString PrivateCommandLine(const QStringList& arguments, const QString& homeFolder,
                           const QString& workingFolder);

} // namespace VmSystemProfile
