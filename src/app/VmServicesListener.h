#pragma once

#include "platform/VmServicesBus.h"

#include <QObject>

// The entry through which other programs hand Vorl a piece of text, as a Services menu would (the bus side is
// VmServicesBus). The text becomes a link of the collection as a text dropped on the drop box does.
class VmServicesListener : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaximumText = VmServicesBus::kMaximumText;

    explicit VmServicesListener(QObject* parent = nullptr);
    ~VmServicesListener() override;

    // Starts taking requests on the bus; false when there is no bus or the name is taken.
    bool Listen(QDBusConnection connection = QDBusConnection::sessionBus());

private:
    // True when the text was taken (the message "Service performed!" follows); false when it offered no
    // text or no collection window is open.
    bool ServicePerform(const QString& text);
    void PerformLater(const QString& text);

    VmServicesBus myBus;
};
