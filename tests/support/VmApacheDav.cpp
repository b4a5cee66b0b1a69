/*
 * Runs a throwaway Apache WebDAV server for tests, built entirely inside a temporary folder. Start
 * finds the binaries, prepares the lock and document folders, writes the password file and
 * httpd.conf, launches Apache and waits until its port accepts a connection. Before Start, BaseURL
 * and DocumentRoot have no real port or folder to report. When the test runs as root, Own hands
 * every prepared path to www-data, the account the server then runs as. Stop tries a graceful end
 * first and falls back to Kill.
 */
#include "support/VmApacheDav.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each name becomes a LoadModule line for /usr/lib/apache2/modules/mod_NAME.so; for example, "dav"
// loads mod_dav.so.
const char* const kModules[] = {"mpm_event",  "authn_core", "authn_file", "authz_core",
                                "authz_user", "auth_basic", "dav",        "dav_fs"};

// A port no one listens on right now.
quint16 FreePort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe closes when it goes out of scope,
    // leaving the port for Apache. A failed listen yields 0.
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

} // namespace

VmApacheDav::VmApacheDav() = default;

VmApacheDav::~VmApacheDav() {
    Stop();
}

QString VmApacheDav::BaseURL() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(myPort);
}

QString VmApacheDav::DocumentRoot() const {
    // Empty until Start creates the temporary folder.
    return myFolder ? myFolder->filePath(QStringLiteral("dav")) : QString();
}

bool VmApacheDav::Own(const QString& path) {
    // As root the server works as www-data, which must own what it writes.
    if (geteuid() != 0) {
        return true;
    }
    // Fails if either the user or the group is missing, or if chown fails.
    const passwd* user = getpwnam("www-data");
    const group* users = getgrnam("www-data");
    return user && users && chown(QFile::encodeName(path).constData(), user->pw_uid, users->gr_gid) == 0;
}

bool VmApacheDav::MakeFolder(const QString& relativePath) {
    QString path = DocumentRoot();
    // Every level is created and owned in turn; "a/b" makes and owns ROOT/a, then ROOT/a/b. The
    // root itself is owned by Start.
    for (const QString& part : relativePath.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (!QDir().mkpath(path) || !Own(path)) {
            return false;
        }
    }
    return true;
}

bool VmApacheDav::WriteFile(const QString& relativePath, const QByteArray& content) {
    const QString path = DocumentRoot() + u'/' + relativePath;
    QFile file(path);
    // The comma expression closes the file, flushing it, before ownership changes. A short write
    // returns false without calling Own.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           (file.close(), Own(path));
}

bool VmApacheDav::Start() {
    const QString apache =
        QStandardPaths::findExecutable(QStringLiteral("apache2"), {QStringLiteral("/usr/sbin")});
    const QString htpasswd = QStandardPaths::findExecutable(QStringLiteral("htpasswd"));
    if (apache.isEmpty() || htpasswd.isEmpty()) {
        myError = QStringLiteral("apache2 or htpasswd is not installed (packages apache2, apache2-utils)");
        return false;
    }
    // Any earlier folder is replaced, which deletes it along with its files.
    myFolder = std::make_unique<QTemporaryDir>();
    if (!myFolder->isValid()) {
        myError = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = myFolder->path();
    // The server must be able to pass through the folder to reach its files.
    chmod(QFile::encodeName(dir).constData(), 0755);
    QDir().mkpath(dir + QStringLiteral("/lock"));
    QDir().mkpath(DocumentRoot());
    // The account's own folder is created here, before any test writes into it.
    if (!Own(dir + QStringLiteral("/lock")) || !Own(DocumentRoot()) || !MakeFolder(User())) {
        myError = QStringLiteral("cannot prepare the server's folders");
        return false;
    }
    QProcess passwords;
    // -b takes the password from the arguments; -c creates the file anew.
    passwords.start(htpasswd, {QStringLiteral("-bc"), dir + QStringLiteral("/htpasswd"), User(), Password()});
    if (!passwords.waitForFinished(10000) || passwords.exitCode() != 0) {
        myError = QStringLiteral("htpasswd failed");
        return false;
    }
    myPort = FreePort();
    QString config;
    config +=
        QStringLiteral("ServerRoot %1\nServerName 127.0.0.1\nListen 127.0.0.1:%2\n").arg(dir).arg(myPort);
    config += QStringLiteral("PidFile %1/httpd.pid\nErrorLog %1/error.log\nDefaultRuntimeDir %1\n").arg(dir);
    for (const char* module : kModules) {
        config += QStringLiteral("LoadModule %1_module /usr/lib/apache2/modules/mod_%1.so\n")
                      .arg(QLatin1String(module));
    }
    // Matches Own: only a root run switches the server to www-data.
    if (geteuid() == 0) {
        config += QStringLiteral("User www-data\nGroup www-data\n");
    }
    config += QStringLiteral("DAVLockDB %1/lock/DAVLock\nDocumentRoot %1/dav\nTimeout 30\n"
                             "<Directory %1/dav>\n  Dav On\n  AuthType Basic\n  AuthName \"disk\"\n"
                             "  AuthUserFile %1/htpasswd\n  Require valid-user\n</Directory>\n")
                  .arg(dir);
    QFile file(dir + QStringLiteral("/httpd.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        myError = QStringLiteral("cannot write the configuration");
        return false;
    }
    file.close();
    myServer.setProcessChannelMode(QProcess::MergedChannels);
    myServer.start(apache, {QStringLiteral("-f"), file.fileName(), QStringLiteral("-X")});
    if (!myServer.waitForStarted(10000)) {
        myError = QStringLiteral("apache2 did not start");
        return false;
    }
    // Up once it accepts a connection.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, myPort);
        if (probe.waitForConnected(100)) {
            return true;
        }
        if (myServer.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(50);
    }
    // The reason combines the server's merged output with its error log. If the log cannot be
    // opened, that part is left empty.
    QFile log(dir + QStringLiteral("/error.log"));
    log.open(QIODevice::ReadOnly);
    myError = QStringLiteral("apache2 did not come up: ") + QString::fromLocal8Bit(myServer.readAll()) +
              QString::fromLocal8Bit(log.readAll());
    Kill();
    return false;
}

bool VmApacheDav::IsRunning() const {
    return myServer.state() != QProcess::NotRunning;
}

void VmApacheDav::Stop() {
    // Terminate gets up to 5 s to take effect before Kill.
    if (myServer.state() != QProcess::NotRunning) {
        myServer.terminate();
        if (!myServer.waitForFinished(5000)) {
            Kill();
        }
    }
}

void VmApacheDav::Kill() {
    if (myServer.state() != QProcess::NotRunning) {
        myServer.kill();
        myServer.waitForFinished(5000);
    }
}
