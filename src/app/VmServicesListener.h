#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

// The entry through which other programs hand Vorl a piece of text, as a Services menu would: the method
// ServicePerform(text) -> boolean of the interface "com.velmorat.Vorl.Services", object "/Services", under
// the name "com.velmorat.Vorl" on the session bus. The text becomes a link of the collection as a text
// dropped on the drop box does.
class VmServicesListener : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmorat.Vorl.Services")
public:
    // Longer texts are refused: no link is that long, and the sender is another program.
    static constexpr qsizetype kMaximumText = 64 * 1024;
    // Texts waiting while an earlier one is still being taken (its message box up); more is no person's
    // doing, and is answered with an error.
    static constexpr qsizetype kMaximumWaiting = 100;

    explicit VmServicesListener(QObject* parent = nullptr);
    ~VmServicesListener() override;

    // Starts taking requests on the bus; false when there is no bus or the name is taken.
    bool Listen(QDBusConnection connection = QDBusConnection::sessionBus());

public Q_SLOTS:
    // True when the text was taken (the message "Service performed!" follows); false when it offered no
    // text or no collection window is open. Too long a text, and a text beyond kMaximumWaiting, are answered
    // with an error.
    Q_SCRIPTABLE bool ServicePerform(const QString& text);

private:
    // Takes the waiting texts one after another, each after the previous one's message boxes closed. A text
    // that arrives while a box is up waits for this loop instead of opening a box inside that box.
    void PerformWaiting();

    QStringList myWaiting;
    bool myPerforming = false;
};
