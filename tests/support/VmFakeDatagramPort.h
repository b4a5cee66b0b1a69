#pragma once

#include "sharing/VmDatagramPort.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMetaMethod>
#include <QPair>
#include <QStringList>

#include <utility>

// A datagram port for tests: records every write, and delivers datagrams the test injects. With loop-back on,
// a write to a multicast address comes back to the port itself as sent by `ownAddress`, as the real group
// does.
class VmFakeDatagramPort final : public VmDatagramPort {
    Q_OBJECT
public:
    explicit VmFakeDatagramPort(const QString& ownAddress = QStringLiteral("10.0.0.1"))
        : myOwnAddress(ownAddress) {}

    bool Bind(quint16 port) override {
        if (failBind) {
            return false;
        }
        boundPort = port;
        myBound = true;
        return true;
    }
    bool IsConnected() const override { return myBound; }
    int LastErrorCode() const override { return failBind ? 7 : 0; }
    bool JoinMulticastGroup(const QString& address) override {
        joined.append(address);
        return true;
    }
    bool LeaveMulticastGroup(const QString& address) override {
        left.append(address);
        return true;
    }
    void SetSendToSelf(bool on) override { mySendToSelf = on; }
    bool SendToSelf() const override { return mySendToSelf; }
    void SetRouterHops(int hops) override { routerHops = hops; }
    bool Write(const QString& address, const QByteArray& data) override {
        if (failWrites)
            return false;
        writes.append({address, data});
        if (mySendToSelf && IsMulticast(address))
            myPending.append({myOwnAddress, data});
        return true;
    }
    bool HasPendingDatagrams() const override { return !myPending.isEmpty(); }
    VmDatagram Read() override {
        ++myReads;
        return myPending.takeFirst();
    }
    bool IsOwnAddress(const QString& address) const override { return address == myOwnAddress; }

    // Queues a datagram without telling the socket.
    void Queue(const QString& sender, const QByteArray& data) { myPending.append({sender, data}); }
    // Queues a datagram and delivers it, with what was queued before.
    void Inject(const QString& sender, const QByteArray& data) {
        Queue(sender, data);
        DeliverLoopBack();
    }
    // Delivers what was queued, the port's own writes looped back among it, before this returns: a datagram
    // a signal, read and handed on in that signal's turn. The socket's turn is a few milliseconds of the
    // clock; given several datagrams at once on a busy machine, it would hand some on only in later turns of
    // the event loop. What the handlers write meanwhile stays queued, as it would on the network.
    void DeliverLoopBack() {
        // Nobody reads the port: what is queued stays queued.
        if (!isSignalConnected(QMetaMethod::fromSignal(&VmDatagramPort::DataAvailable)))
            return;
        QList<VmDatagram> due = std::exchange(myPending, {});
        QList<VmDatagram> later;
        for (const VmDatagram& datagram : std::as_const(due)) {
            myPending = {datagram};
            const int reads = myReads;
            // A turn that ran out before its first read reads nothing: the datagram is signalled again. A
            // reader that reads nothing however often it is told has stopped reading, and the test ends at
            // once with that rather than hangs until its time-out.
            const QDeadlineTimer patience(kMostUnreadMs);
            while (myReads == reads) {
                if (patience.hasExpired())
                    qFatal("VmFakeDatagramPort: the datagram from %s was signalled for %d ms and never "
                           "read: the port's reader stopped reading",
                           qPrintable(datagram.address), kMostUnreadMs);
                Q_EMIT DataAvailable();
            }
            later.append(std::exchange(myPending, {}));
        }
        myPending = later;
    }
    // The commands of the writes so far, read from the packets.
    QList<qint32> WrittenCommands() const {
        QList<qint32> commands;
        for (const VmDatagram& write : writes) {
            const auto* bytes = reinterpret_cast<const uchar*>(write.data.constData());
            commands.append(qint32(quint32(bytes[4]) << 24 | quint32(bytes[5]) << 16 |
                                   quint32(bytes[6]) << 8 | quint32(bytes[7])));
        }
        return commands;
    }

    QList<VmDatagram> writes;
    QStringList joined;
    QStringList left;
    int routerHops = 0;
    quint16 boundPort = 0;
    bool failBind = false;
    bool failWrites = false;

private:
    // A turn runs out after a few milliseconds of the clock; a reader that has read nothing in this long,
    // told again and again, will read nothing.
    static constexpr int kMostUnreadMs = 5'000;

    static bool IsMulticast(const QString& address) {
        const int first = address.section(u'.', 0, 0).toInt();
        return first >= 224 && first <= 239;
    }

    QString myOwnAddress;
    QList<VmDatagram> myPending;
    bool myBound = false;
    bool mySendToSelf = false;
    int myReads = 0;
};
