#include "sharing/VmSharingManager.h"

#include "core/TraceWindow.h"
#include "core/VmTools.h"
#include "model/VmMessageBox.h"
#include "platform/VmSystemLog.h"
#include "sharing/ActionDelegate.h"
#include "sharing/EasyUDPSocket.h"
#include "sharing/VmDatagramPort.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmTCPSocket.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const QString kGroupName = QStringLiteral("Tovrin");
// Notices waiting to be shown; more are dropped (a hostile peer could send unknown commands by the thousand).
constexpr int kMaxNotices = 4;

// Each byte's value in the Base64 alphabet, -1 for a byte outside it.
constexpr std::array<qint8, 256> kAlphabetValues = [] {
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<qint8, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = qint8(i);
    return values;
}();

QString SevereNetworkProblem(const char* code) {
    return QStringLiteral("Sorry, Vorl discovered a severe network problem (") + QString::fromLatin1(code) +
           u')';
}

} // namespace

VmSharingManager::VmSharingManager(std::unique_ptr<VmDatagramPort> port, QObject* parent)
    : QObject(parent)
    , mySharesName(QStringLiteral("Me")) {
    try {
        myAutoDiscovery = std::make_unique<VmAutoDiscovery>(this, std::move(port));
    } catch (const std::bad_alloc&) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location SM/C2"));
    }
}

VmSharingManager::~VmSharingManager() {
    // The group socket leaves the group as it goes; it must not call back into a manager half gone.
    myAutoDiscovery.reset();
}

void VmSharingManager::MemberJoined(const QString& address) {
    if (!myMemberIPs.contains(address))
        myMemberIPs.append(address);
}

void VmSharingManager::MemberLeft(const QString& address) {
    myMemberIPs.removeAll(address);
}

void VmSharingManager::JoinGroup() {
    if (!myAutoDiscovery)
        return;
    myAutoDiscovery->Bind(GetDefaultPort());
    myAutoDiscovery->Register(kGroupName);
    myAutoDiscovery->UpdateMemberList();
    ForwardNotifications(QStringLiteral("3"));
}

void VmSharingManager::LeaveGroup() {
    if (myAutoDiscovery)
        myAutoDiscovery->Unregister(kGroupName);
    ForwardNotifications(QStringLiteral("3"));
}

// ---------------------------------------------------------------------------------------------------------
// Notifications

void VmSharingManager::AddForwarder(const QString& name, ActionDelegate* delegate) {
    if (!delegate)
        return;
    QList<Forwarder>& delegates = myForwarders[name];
    delegates.removeIf([](const Forwarder& forwarder) { return forwarder.IsGone(); });
    for (const Forwarder& forwarder : std::as_const(delegates)) {
        if (forwarder.delegate == delegate)
            return;
    }
    QObject* object = dynamic_cast<QObject*>(delegate);
    delegates.append({delegate, object, object != nullptr});
}

void VmSharingManager::RemoveForwarder(const QString& name, ActionDelegate* delegate) {
    const auto found = myForwarders.find(name);
    if (found == myForwarders.end())
        return;
    found->removeIf([delegate](const Forwarder& forwarder) {
        return forwarder.delegate == delegate || forwarder.IsGone();
    });
}

int VmSharingManager::CountForwarders(const QString& name) const {
    int live = 0;
    for (const Forwarder& forwarder : myForwarders.value(name)) {
        if (!forwarder.IsGone())
            ++live;
    }
    return live;
}

void VmSharingManager::ForwardNotifications(const QString& name) {
    const auto found = myForwarders.constFind(name);
    if (found == myForwarders.constEnd())
        return;
    // A delegate whose window goes away while an earlier one acts is skipped: it was removed, or deleted.
    const QList<Forwarder> snapshot = *found;
    QPointer<VmSharingManager> self(this);
    for (const Forwarder& forwarder : snapshot) {
        if (forwarder.IsGone())
            continue;
        const QList<Forwarder>& current = myForwarders.value(name);
        const bool registered = std::any_of(current.cbegin(), current.cend(), [&](const Forwarder& live) {
            return live.delegate == forwarder.delegate;
        });
        if (!registered)
            continue;
        forwarder.delegate->Action(name);
        if (!self)
            return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Control messages

void VmSharingManager::ReceivedControlMessage(const QString& address, qint32 command,
                                              const QByteArray& payload) {
    const QString text = UnpackData(payload);
    switch (command) {
    case kControl_ShareQuery:
        if (myIsSharing)
            SendControlMessage(address, kControl_ShareReply, mySharesName);
        break;
    case kControl_ShareAnnounce:
    case kControl_ShareReply: {
        const QString entry = address + u'/' + text;
        if (!mySharingIPs.contains(entry, Qt::CaseInsensitive)) {
            mySharingIPs.append(entry);
            ForwardNotifications(QStringLiteral("1"));
        }
        break;
    }
    case kControl_ShareWithdraw: {
        const QString entry = address + u'/' + text;
        const auto found =
            std::find_if(mySharingIPs.begin(), mySharingIPs.end(), [&entry](const QString& item) {
                return item.compare(entry, Qt::CaseInsensitive) == 0;
            });
        if (found != mySharingIPs.end())
            mySharingIPs.erase(found);
        ForwardNotifications(QStringLiteral("1"));
        break;
    }
    case kControl_ChatOpened:
        ForwardNotifications(QStringLiteral("5"));
        break;
    case kControl_ChatClosed:
        ForwardNotifications(QStringLiteral("7"));
        break;
    case kControl_ChatText:
        VmSharingHost::Current().AddChatMessage(address + u'/' + text);
        break;
    default:
        QueueNotice(QStringLiteral("Can't process Control from ") + address + QStringLiteral(": ") +
                    QString::number(command) + text);
        break;
    }
}

void VmSharingManager::SendChatMessage(const QString& text) {
    SendControlMessage(kControl_ChatText, text);
}

void VmSharingManager::SetNewSharingState(bool on) {
    if (!VmSharingHost::Current().IsCollectionWindowOpen())
        return;
    myIsSharing = on;
    if (on) {
        SendControlMessage(kControl_ShareAnnounce, mySharesName);
        SendControlMessage(kControl_ShareQuery, QString());
        ServerSocketActivate();
    } else {
        SendControlMessage(kControl_ShareWithdraw, mySharesName);
    }
}

void VmSharingManager::SendChatStateChanged(bool opened) {
    SendControlMessage(opened ? kControl_ChatOpened : kControl_ChatClosed, QString());
}

void VmSharingManager::SendControlMessage(qint32 command, const QString& text) {
    if (myAutoDiscovery && !myAutoDiscovery->SendMessageToGroup(command, PackData(text)))
        ReportNetworkFailure(SevereNetworkProblem("E/-1001"));
}

void VmSharingManager::SendControlMessage(const QString& address, qint32 command, const QString& text) {
    if (myAutoDiscovery && !myAutoDiscovery->SendMessageToIndividual(address, command, PackData(text)))
        ReportNetworkFailure(SevereNetworkProblem("E/-1002"));
}

void VmSharingManager::UpdateMemberList() {
    if (myAutoDiscovery)
        myAutoDiscovery->UpdateMemberList();
}

qint32 VmSharingManager::GetDefaultPort() {
    VmTools::Assert(false, QStringLiteral("Sorry, Vorl found an internal inconsistency (S/2001)."));
    return 0;
}

QByteArray VmSharingManager::PackData(const QString& text) {
    return PackBytes(text.toUtf8());
}

QByteArray VmSharingManager::PackBytes(const QByteArray& utf8) {
    // The line breaks go into the encoded text itself, each line moved back to its place from the last one
    // on: a collection's text is megabytes, and cutting a copy into lines would hold it once more.
    constexpr qsizetype kLine = 76;
    QByteArray packed = utf8.toBase64();
    const qsizetype characters = packed.size();
    const qsizetype breaks = characters > 0 ? (characters - 1) / kLine : 0;
    packed.resize(characters + 2 * breaks);
    char* const data = packed.data();
    for (qsizetype line = breaks; line > 0; --line) {
        const qsizetype from = line * kLine;
        char* const to = data + from + 2 * line;
        std::memmove(to, data + from, size_t(std::min(kLine, characters - from)));
        to[-2] = '\r';
        to[-1] = '\n';
    }
    return packed;
}

QString VmSharingManager::UnpackData(const QByteArray& payload) {
    return VmTools::ConvertDefaultEncoding(UnpackBytes(payload));
}

QByteArray VmSharingManager::UnpackBytes(QByteArray payload) {
    // Line breaks, padding and any other byte outside the alphabet are skipped, as QByteArray::fromBase64
    // skips them; that one takes every character through the same slow path, about eight times slower on a
    // collection's megabytes. The bytes are written over the characters they come from, which always lie
    // ahead; a whole group of four takes a short way.
    char* const start = payload.data();
    const auto* in = reinterpret_cast<const unsigned char*>(start);
    const qsizetype size = payload.size();
    char* out = start;
    quint32 bits = 0;
    int pending = 0;
    for (qsizetype at = 0; at < size;) {
        if (pending == 0 && at + 4 <= size) {
            const int a = kAlphabetValues[in[at]];
            const int b = kAlphabetValues[in[at + 1]];
            const int c = kAlphabetValues[in[at + 2]];
            const int d = kAlphabetValues[in[at + 3]];
            if ((a | b | c | d) >= 0) {
                const quint32 triple = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
                *out++ = char(triple >> 16);
                *out++ = char(triple >> 8);
                *out++ = char(triple);
                at += 4;
                continue;
            }
        }
        const int value = kAlphabetValues[in[at++]];
        if (value < 0)
            continue;
        bits = bits << 6 | quint32(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *out++ = char(bits >> pending);
            bits &= (1u << pending) - 1;
        }
    }
    payload.truncate(out - start);
    return payload;
}

// ---------------------------------------------------------------------------------------------------------
// Notices

void VmSharingManager::QueueNotice(const QString& text) {
    VmSystemLog::Write(VmSystemLog::kLevelError, QStringLiteral("Vorl - ") + text);
    if (myNotices.contains(text) || myNotices.size() >= kMaxNotices)
        return;
    myNotices.append(text);
    if (!myNoticeShowing)
        QTimer::singleShot(0, this, &VmSharingManager::ShowNextNotice);
}

void VmSharingManager::ReportNetworkFailure(const QString& text) {
    if (myFailureShown) {
        VmSystemLog::Write(VmSystemLog::kLevelError, QStringLiteral("Vorl - ") + text);
        return;
    }
    myFailureShown = true;
    QueueNotice(text);
}

void VmSharingManager::ShowNextNotice() {
    if (myNoticeShowing || myNotices.isEmpty())
        return;
    myNoticeShowing = true;
    QPointer<VmSharingManager> self(this);
    while (self && !myNotices.isEmpty()) {
        const QString text = myNotices.takeFirst();
        Q_EMIT NoticeShown(text);
        VmShowMessageBox(text);
    }
    if (self)
        myNoticeShowing = false;
}
