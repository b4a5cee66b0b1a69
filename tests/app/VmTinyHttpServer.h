#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>

// A scripted HTTP server on 127.0.0.1 for the app tests: answers every request with one status and body,
// or keeps silent to let the client run into its time limit. Records the request lines it saw.
class VmTinyHttpServer : public QObject {
    Q_OBJECT
public:
    VmTinyHttpServer();

    QString BaseUrl() const;
    void Answer(int status, const QByteArray& body);
    void StaySilent() { mySilent = true; }
    const QStringList& RequestLines() const { return myRequestLines; }

private:
    QTcpServer myServer;
    int myStatus = 200;
    QByteArray myBody;
    bool mySilent = false;
    QStringList myRequestLines;
};
