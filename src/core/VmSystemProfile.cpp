/*
 * Builds the support profile in three steps that FillSystemData chains. CollectFacts reads the
 * build's version constants, the arguments, the executable, the windows, the process memory and
 * the machine into a VmSystemFacts. PrivateFacts then rewrites the command line and the executable
 * path through PrivatePath. Compose turns the facts into the sectioned text. The facts pass by
 * value from step to step and nothing is kept between calls, and facts that CollectFacts does not
 * set keep the struct's zero or false defaults.
 */
#include "core/VmSystemProfile.h"

#include "core/VmTools.h"

#include "VmBuildConfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QNetworkInterface>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <unistd.h>

namespace {

// Reads the second field of /proc/self/statm, the resident size in pages, and turns it into bytes:
// fields "5000 1200 ..." with 4096-byte pages give 4,915,200. Where the file cannot be opened, or
// the field is missing or not a number, there is no value.
std::optional<qint64> residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    const qint64 pages = fields.value(1).toLongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return std::nullopt;
    return pages * pageSize;
}

// Qt keeps no count of live objects; the objects of the application's trees are the ones that matter.
qint64 liveObjectCount() {
    // One for the application object plus all its descendants (findChildren searches recursively),
    // then, in a widget program, each top-level widget with its descendants.
    qint64 count = 1 + QCoreApplication::instance()->findChildren<QObject*>().size();
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (const QWidget* window : windows)
            count += 1 + window->findChildren<QObject*>().size();
    }
    return count;
}

// A program without widgets has no menu bar; otherwise a menu bar counts whether it is itself a
// top-level widget or lies inside any top-level window.
bool anyMenuBar() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (qobject_cast<const QMenuBar*>(window) || window->findChild<QMenuBar*>())
            return true;
    }
    return false;
}

// The "~" form of a path inside the home folder, "<path>" for any other, "<url>" for an address other than a
// file URL (it may carry a user name or a password); a text that names no path (no slash, no file of that
// name in the working folder) comes back as it is.
QString PrivatePath(const QString& text, const QString& homeFolder, const QString& workingFolder) {
    QString path = text;
    const QUrl url(text);
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (text.contains(u"://") && url.scheme().size() > 1)
        return QStringLiteral("<url>");
    else if (!path.contains(u'/') &&
             (path.isEmpty() || !QFileInfo::exists(QDir(workingFolder).filePath(path))))
        return text;
    const QString home = QDir::cleanPath(homeFolder);
    const QString absolute = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
    // With no home, or home at the root, every path would count as inside it, so all are hidden;
    // an empty path can reach this point only from a file URL.
    if (home.isEmpty() || home == u"/" || path.isEmpty())
        return QStringLiteral("<path>");
    if (absolute == home)
        return QStringLiteral("~");
    // The slash keeps a neighbour such as /home/user2 from matching the home /home/user.
    if (absolute.startsWith(home + u'/'))
        return u'~' + absolute.mid(home.size());
    return QStringLiteral("<path>");
}

} // namespace

namespace VmSystemProfile {

// The first argument keeps only its file name. An option without "=" is kept whole, and a value
// given as the next argument passes through PrivatePath on its own: "--log=/home/u/a.txt" becomes
// "--log=~/a.txt". The parts are joined by single blanks without quoting.
QString PrivateCommandLine(const QStringList& arguments, const QString& homeFolder,
                           const QString& workingFolder) {
    QStringList shown;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (i == 0) {
            shown.append(QFileInfo(argument).fileName());
        } else if (argument.startsWith(u'-')) {
            // An option keeps its name; a value given with "=" may be a path.
            const qsizetype equals = argument.indexOf(u'=');
            shown.append(equals < 0 ? argument
                                    : argument.left(equals + 1) +
                                          PrivatePath(argument.mid(equals + 1), homeFolder, workingFolder));
        } else {
            shown.append(PrivatePath(argument, homeFolder, workingFolder));
        }
    }
    return shown.join(u' ');
}

// The arguments are cleared so the raw paths do not travel with the facts; the executable's name
// fields are bare file names and stay as they are.
VmSystemFacts PrivateFacts(VmSystemFacts facts, const QString& homeFolder, const QString& workingFolder) {
    facts.commandLine = PrivateCommandLine(facts.arguments, homeFolder, workingFolder);
    facts.arguments.clear();
    facts.executablePath = PrivatePath(facts.executablePath, homeFolder, workingFolder);
    return facts;
}

VmSystemFacts CollectFacts() {
    VmSystemFacts facts;
    facts.versionMajor = VORL_VERSION_MAJOR;
    facts.versionMinor = VORL_VERSION_MINOR;
    facts.versionBugFix = VORL_VERSION_BUGFIX;
    facts.versionNonRelease = VORL_VERSION_NONRELEASE;
    facts.stageCode = VORL_VERSION_STAGE;
    facts.arguments = QCoreApplication::arguments();
    // The raw command line, replaced by PrivateFacts before the profile leaves the machine.
    facts.commandLine = facts.arguments.join(u' ');
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    facts.executableDisplayName = executable.fileName();
    facts.executableName = executable.fileName();
    facts.executablePath = executable.absoluteFilePath();
    facts.shortVersion = QString::number(facts.versionMajor) + u'.' + QString::number(facts.versionMinor) +
                         u'.' + QString::number(facts.versionBugFix);
    facts.longVersion = u"Vorl " + facts.shortVersion;
    facts.packageInfo = QStringLiteral("Vorl");
    facts.hasMenuBar = anyMenuBar();
    if (const std::optional<qint64> memory = residentBytes())
        facts.runtime = VmSystemFacts::Runtime{liveObjectCount(), *memory};
    facts.networkInterfaceCount = int(QNetworkInterface::allInterfaces().size());
    // Media playback counts as available when the Qt Multimedia shared library file exists in Qt's
    // library folder; the library is not loaded.
    facts.hasMediaPlayback =
        QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + u"/libQt6Multimedia.so.6");
    return facts;
}

QString Compose(const VmSystemFacts& facts) {
    // The English locale gives the memory figure comma group separators whatever the system's
    // locale: 4915200 is shown as "4,915,200".
    const QLocale english(QLocale::English);
    QString text;
    // Each section opens with a line feed, so the text begins with an empty line.
    auto section = [&text](const QString& title, const QStringList& lines) {
        text += u'\n' + title + u"\n\n";
        for (const QString& line : lines)
            text += line + u'\n';
    };
    section(
        QStringLiteral("- Application specific"),
        {u"Vorl, Version " + QString::number(facts.versionMajor) + u'.' +
             QString::number(facts.versionMinor) + u" [ BV : " + QString::number(facts.versionBugFix) +
             u", NV : " + QString::number(facts.versionNonRelease) + u", SC : " +
             QString::number(facts.stageCode) + u" ]",
         u"Cmd : " + facts.commandLine, u"Executable Display Name : " + facts.executableDisplayName,
         u"Executable Name : " + facts.executableName, u"Executable Path : " + facts.executablePath,
         u"LongVersion : " + facts.longVersion, u"Short Version : " + facts.shortVersion,
         u"PackageInfo : " + facts.packageInfo, u"Region Code : " + QString::number(facts.regionCode),
         QStringLiteral("App Locale : EN"),
         facts.hasMenuBar ? QStringLiteral("Menu Bar : Defined") : QStringLiteral("Menu Bar : Undefined")});
    if (facts.runtime)
        section(QStringLiteral("- Application Runtime"),
                {u"Object Count: " + QString::number(facts.runtime->objectCount),
                 u"Memory Used: " + english.toString(facts.runtime->memoryUsed)});
    else
        section(QStringLiteral("- Application Runtime"), {QStringLiteral("Runtime  : Not defined")});
    section(QStringLiteral("- Operating System"),
            {QStringLiteral("OS : MacOS"), QStringLiteral("Runtime Mode : Mach-O"),
             QStringLiteral("Runtime Mode : Carbonized"), QStringLiteral("Has GUI : Yes"),
             u"Keyboard Script : " + QString::number(facts.keyboardScript)});
    section(QStringLiteral("- Network related"),
            {u"NIC Count : " + QString::number(facts.networkInterfaceCount),
             u"Serial Count : " + QString::number(facts.serialPortCount),
             u"PPP Status : " + QString::number(facts.dialUpStatus)});
    section(QStringLiteral("- Quitcktime"), {facts.hasMediaPlayback ? QStringLiteral("QT Access : OK")
                                                                    : QStringLiteral("QT Access : Failed")});
    section(QStringLiteral("- OS X specific"),
            {facts.hasAddressBook ? QStringLiteral("Has Address Book : Yes")
                                  : QStringLiteral("Has Address Book : No")});
    return text;
}

} // namespace VmSystemProfile

namespace VmTools {

QString FillSystemData() {
    // The home and working folders are read at each call, so a changed working folder changes how
    // relative arguments are shown.
    return VmSystemProfile::Compose(VmSystemProfile::PrivateFacts(VmSystemProfile::CollectFacts(),
                                                                  QDir::homePath(), QDir::currentPath()));
}

} // namespace VmTools
