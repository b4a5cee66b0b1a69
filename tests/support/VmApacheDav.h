#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real WebDAV server for tests: Apache 2 with mod_dav and Basic authentication, listening on 127.0.0.1 at
// a free port, with a configuration, a password file and a document folder generated in a temporary folder.
// It runs as one process in the foreground, so Kill() ends it at once (a server dying mid-transfer). One
// account, "alice" with the password "s3cret", owns the folder "alice/" below the server's root.
class VmApacheDav {
public:
    VmApacheDav();
    ~VmApacheDav();
    VmApacheDav(const VmApacheDav&) = delete;
    VmApacheDav& operator=(const VmApacheDav&) = delete;

    static QString User() { return QStringLiteral("alice"); }
    static QString Password() { return QStringLiteral("s3cret"); }

    // Generates the configuration and starts the server; false (with the reason in Error()) when Apache is
    // missing or did not come up.
    bool Start();
    void Stop();
    // Ends the server at once, as a crash would.
    void Kill();
    bool IsRunning() const;
    QString Error() const { return myError; }

    quint16 Port() const { return myPort; }
    // "http://127.0.0.1:PORT/"
    QString BaseURL() const;
    // The server's files: the folder that "/" stands for.
    QString DocumentRoot() const;
    // Makes a folder below the document root (with its parents), owned so that the server can write in it.
    bool MakeFolder(const QString& relativePath);
    // Writes a file below the document root, owned as MakeFolder does.
    bool WriteFile(const QString& relativePath, const QByteArray& content);

private:
    bool Own(const QString& path);

    std::unique_ptr<QTemporaryDir> myFolder;
    QProcess myServer;
    quint16 myPort = 0;
    QString myError;
};
