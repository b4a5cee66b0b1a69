#pragma once

#include "help/VmWebForm.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// One post of a report form to "/emu.php" on the maker's server, on the event loop: the caller goes on at
// once and hears the outcome from Finished. The post counts as sent only when the server took it with a
// 2xx answer. It fails after 10 seconds without progress, and after a minute in all however slowly the
// server trickles, so a report never holds the program for good. Deleting the post ends it.
class VmFormPost : public QObject {
    Q_OBJECT
public:
    explicit VmFormPost(QObject* parent = nullptr);
    ~VmFormPost() override;

    // Starts the post of the form to the server ("http://host"); a post still running is dropped.
    void Post(const QString& makerServer, const VmWebForm& form);
    bool IsRunning() const { return myRunning; }

    // The limits; tests shorten the overall one.
    void SetTimeouts(int idleSeconds, int totalSeconds);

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
    int myIdleSeconds = 10;
    int myTotalSeconds = 60;
};
