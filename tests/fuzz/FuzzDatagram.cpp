// The sharing group's datagrams as peers send them: reassembled into packets per sender, then membership and
// control messages handled by the program's sharing manager. The input is a run of datagrams, each a byte
// naming one of four senders, a 16-bit big-endian length and that many bytes (fewer at the end).
#include "VmFuzzTarget.h"

#include "sharing/EasyUDPSocket.h"
#include "sharing/VmSharingManager.h"
#include "support/VmFakeDatagramPort.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmFuzzApplication();
    auto* port = new VmFakeDatagramPort(QStringLiteral("10.0.0.1"));
    VmURLSharing manager{std::unique_ptr<VmDatagramPort>(port)};
    manager.JoinGroup();
    EasyUDPSocket* group = manager.GetAutoDiscovery();
    for (size_t at = 0; at + 3 <= size;) {
        const QString sender = QStringLiteral("10.0.0.%1").arg(2 + data[at] % 4);
        const size_t length = qMin<size_t>(qFromBigEndian<quint16>(data + at + 1), size - at - 3);
        at += 3;
        port->Inject(sender, QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length)));
        at += length;
        VmFuzzRequire(group->HeldBytes() <= EasyUDPSocket::kMaxBytesHeld && group->HeldBytes() >= 0,
                      "the bytes held stay within their ceiling");
        VmFuzzRequire(group->HeldSenders() <= EasyUDPSocket::kMaxSenders,
                      "the senders held stay within theirs");
    }
    // Whatever was answered went out as packets of the program's own form.
    for (const VmDatagram& sent : std::as_const(port->writes)) {
        VmFuzzRequire(sent.data.size() >= 8 && sent.data.size() <= EasyUDPSocket::kMaxPacketLength &&
                          qFromBigEndian<qint32>(sent.data.constData()) == sent.data.size(),
                      "every packet sent declares its own length");
    }
    for (const QString& share : manager.GetSharingList())
        VmFuzzRequire(share.startsWith(QStringLiteral("10.0.0.")), "every share is named after its sender");
    return 0;
}
