#pragma once

#include "help/VmWebForm.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// One post of a report form to "/emu.php" on the maker's server, on the event loop: the caller goes on at
// once and hears the outcome from Finished. The post ends with the answer's final status line: sent for a
// 2xx status, not sent for any other; nothing after the answer's head is read. Until that line it fails
// after its idle span (the program's: 10 seconds) without a sign of life (the connection, an interim answer,
// reply data), and a server that is slow but keeps sending is not cut off. Deleting the post ends it.
class QWidget;

class VmFormPost : public QObject {
    Q_OBJECT
public:
    // How long the program's posts wait for a sign of life.
    static constexpr int kIdleSeconds = 10;

    explicit VmFormPost(QObject* parent = nullptr, int idleSeconds = kIdleSeconds);
    ~VmFormPost() override;

    int IdleSeconds() const { return myIdleSeconds; }

    // Starts the post of the form to the server ("http://host"); a post still running is dropped.
    void Post(const QString& makerServer, const VmWebForm& form);
    bool IsRunning() const { return myRunning; }

    // Whether the form that sends this post refuses the program's quit: while the post runs it does, and the
    // user hears so and finds the form in front.
    static bool RefusesQuit(QWidget* form, const VmFormPost* post);

Q_SIGNALS:
    // Once per post, from the event loop.
    void Finished(bool sent);

private:
    class Client;
    void Finish(bool sent);

    std::unique_ptr<Client> myClient;
    // Runs out after the idle limit without a sign of life from the server.
    QTimer myIdle;
    bool myRunning = false;
    // Tells a late report of an earlier post from the current one.
    quint64 myPostNumber = 0;
    // Seconds without a sign of life before the post fails.
    const int myIdleSeconds;
};
