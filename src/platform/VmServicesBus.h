#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

#include <functional>
#include <optional>

// The Services entry on the session bus: the method ServicePerform(text) -> boolean of the interface
// "com.velmorat.Vorl.Services", object "/Services", under the name "com.velmorat.Vorl". The bus only carries
// the text; what becomes of it is the receiver's business.
class VmServicesBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.velmorat.Vorl.Services")
public:
    // Longer texts are refused: no link is that long, and the sender is another program.
    static constexpr qsizetype kMaximumText = 64 * 1024;
    // What became of a text: taken, not taken, or not taken because too many wait already (answered with an
    // error, so that a flood of calls learns to slow down).
    enum class Answer { Taken, NotTaken, TooManyWaiting };
    using Receiver = std::function<Answer(const QString& text)>;

    explicit VmServicesBus(Receiver receiver, QObject* parent = nullptr);
    ~VmServicesBus() override;

    // Starts taking requests on the bus; false when there is no bus. A name another program holds (a copy of
    // this one that is ending) is waited for: the bus hands it over once that program lets go of it.
    bool Listen(QDBusConnection connection = QDBusConnection::sessionBus());
    // Gives the name back and stops taking requests, for a program that is ending: a copy started meanwhile
    // gets the name.
    void Close();

public Q_SLOTS:
    // Whether the receiver took the text; too long a text never reaches it, and it and a text the receiver
    // has no room for are answered with an error.
    Q_SCRIPTABLE bool ServicePerform(const QString& text);

private:
    Receiver myReceiver;
    // The connection listened on, until Close.
    std::optional<QDBusConnection> myConnection;
};
