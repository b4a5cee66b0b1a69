#pragma once

#include "platform/VmServicesBus.h"

#include <QObject>
#include <QStringList>

// The entry through which other programs hand Vorl a piece of text, as a Services menu would (the bus side is
// VmServicesBus). The text becomes a link of the collection as a text dropped on the drop box does.
class VmServicesListener : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaximumText = VmServicesBus::kMaximumText;
    // Texts waiting while an earlier one is still being taken (its message box up); more is no person's
    // doing, and is answered with an error.
    static constexpr qsizetype kMaximumWaiting = 100;

    explicit VmServicesListener(QObject* parent = nullptr);
    ~VmServicesListener() override;

    // Starts taking requests on the bus (VmServicesBus::Listen); false when there is no bus.
    bool Listen(QDBusConnection connection = QDBusConnection::sessionBus());
    // Stops taking requests and gives the name back for good: the program is ending, and a copy started
    // meanwhile takes them.
    void LetGo();

private:
    // Taken when the text waits to be taken (the message "Service performed!" follows); not taken when it
    // offered no text, no collection window is open, or kMaximumWaiting texts wait already.
    VmServicesBus::Answer ServicePerform(const QString& text);
    // Takes the waiting texts one after another, each after the previous one's message boxes closed. A text
    // that arrives while a box is up waits for this loop instead of opening a box inside that box.
    void PerformWaiting();

    VmServicesBus myBus;
    QStringList myWaiting;
    bool myPerforming = false;
};
