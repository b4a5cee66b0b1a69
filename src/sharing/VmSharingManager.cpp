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

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const QString kGroupName = QStringLiteral("Tovrin");
// Notices waiting to be shown, and boxes caused by peers in a minute; more are dropped (a hostile peer could
// send unknown commands by the thousand, from as many forged addresses).
constexpr int kMaxNotices = 4;
// Peers whose last box is remembered.
constexpr int kMaxNoticePeers = 256;

constexpr qsizetype kLineCharacters = 76;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's value in the Base64 alphabet, -1 for a byte outside it.
constexpr std::array<qint8, 256> kAlphabetValues = [] {
    std::array<qint8, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = qint8(i);
    return values;
}();

QString SevereNetworkProblem(const char* code) {
    return QStringLiteral("Sorry, Vorl discovered a severe network problem (") + QString::fromLatin1(code) +
           u')';
}

} // namespace

VmSharingManager::VmSharingManager(std::unique_ptr<VmDatagramPort> port, QObject* parent,
                                   VmTransferSettings transfer)
    : QObject(parent)
    , mySharesName(QStringLiteral("Me"))
    , myTransfer(transfer)
    , myNoticeLog(QStringLiteral("Vorl - "))
    , myTransferLog(QStringLiteral("Vorl - collection transfer: "))
    , myGroupLog(QStringLiteral("Vorl - sharing group: ")) {
    try {
        myAutoDiscovery = std::make_unique<VmAutoDiscovery>(this, std::move(port));
    } catch (const std::bad_alloc&) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location SM/C2"));
    }
}

VmSharingManager::~VmSharingManager() {
    // The group socket leaves the group as it goes; it must not call back into a manager half gone.
    myAutoDiscovery.reset();
    for (const PendingConnection& pending : std::as_const(myPending))
        ::close(int(pending.descriptor));
}

void VmSharingManager::MemberJoined(const QString& address) {
    if (myMemberIPs.contains(address))
        return;
    if (myMemberIPs.size() >= kMaxMembers)
        myMemberIPs.removeFirst();
    myMemberIPs.append(address);
}

void VmSharingManager::MemberLeft(const QString& address) {
    myMemberIPs.removeAll(address);
}

void VmSharingManager::JoinGroup() {
    if (!myAutoDiscovery)
        return;
    const qint32 port = GetDefaultPort();
    myAutoDiscovery->Bind(port);
    if (!myAutoDiscovery->IsConnected()) {
        GroupFailed(QStringLiteral("the port ") + QString::number(port) +
                    QStringLiteral(" cannot be used (") + myAutoDiscovery->Port().LastErrorText() + u')');
    } else if (!myAutoDiscovery->Register(kGroupName)) {
        GroupFailed(QStringLiteral("the group cannot be joined (") + myAutoDiscovery->Port().LastErrorText() +
                    u')');
    } else {
        myGroupProblem.clear();
        myAutoDiscovery->UpdateMemberList();
    }
    ForwardNotifications(QStringLiteral("3"));
}

void VmSharingManager::GroupFailed(const QString& what) {
    // Every local collection window that opens tries again; the same problem is logged once.
    if (what == myGroupProblem)
        return;
    myGroupProblem = what;
    myGroupLog.Write(what);
}

bool VmSharingManager::IsInGroup() const {
    return myAutoDiscovery && myAutoDiscovery->IsConnected() && myAutoDiscovery->IsJoined();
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
    // Only what is kept or shown is decoded: a share name's first characters, a notice's first characters.
    bool more = false;
    switch (command) {
    case kControl_ShareQuery:
        if (myIsSharing)
            SendControlMessage(address, kControl_ShareReply, mySharesName);
        break;
    case kControl_ShareAnnounce:
    case kControl_ShareReply: {
        const QString name = UnpackData(payload, kMaxShareName, &more);
        if (!IsOwnWithdrawn(address, name, false))
            AddShare(address + u'/' + name);
        break;
    }
    case kControl_ShareWithdraw: {
        const QString name = UnpackData(payload, kMaxShareName, &more);
        IsOwnWithdrawn(address, name, true);
        RemoveShare(address + u'/' + name);
        break;
    }
    case kControl_ChatOpened:
        ForwardNotifications(QStringLiteral("5"));
        break;
    case kControl_ChatClosed:
        ForwardNotifications(QStringLiteral("7"));
        break;
    case kControl_ChatText:
        VmSharingHost::Current().AddChatMessage(address + u'/' + UnpackData(payload));
        break;
    default: {
        const QString text = UnpackData(payload, kNoticeCharacters, &more);
        QueueNotice(QStringLiteral("Can't process Control from ") + address + QStringLiteral(": ") +
                        QString::number(command) + Shorten(text, more),
                    address);
        break;
    }
    }
}

void VmSharingManager::AddShare(const QString& entry) {
    const QString key = entry.toCaseFolded();
    if (myShareKeys.contains(key))
        return;
    const quint64 from = mySharesRevision;
    myLastShareChange = {from, {}, {}};
    if (mySharingIPs.size() >= kMaxShares) {
        myShareKeys.remove(mySharingIPs.takeFirst().toCaseFolded());
        myLastShareChange.removed.append(0);
    }
    mySharingIPs.append(entry);
    myShareKeys.insert(key);
    myLastShareChange.appended.append(entry);
    FinishShareChange(from);
}

void VmSharingManager::RemoveShare(const QString& entry) {
    const quint64 from = mySharesRevision;
    myLastShareChange = {from, {}, {}};
    const QString key = entry.toCaseFolded();
    if (myShareKeys.remove(key)) {
        for (int i = 0; i < mySharingIPs.size(); ++i) {
            if (mySharingIPs.at(i).toCaseFolded() == key) {
                mySharingIPs.removeAt(i);
                myLastShareChange.removed.append(i);
                break;
            }
        }
    }
    // A withdraw is notified even when it found nothing.
    FinishShareChange(from);
}

void VmSharingManager::RemoveSharesOf(const QString& address) {
    RemoveSharesWhere([&address](QStringView entryAddress, QStringView) { return entryAddress == address; });
}

void VmSharingManager::RemoveSharesWhere(
    const std::function<bool(QStringView address, QStringView name)>& remove) {
    const quint64 from = mySharesRevision;
    myLastShareChange = {from, {}, {}};
    for (int i = 0; i < mySharingIPs.size();) {
        const QString& entry = mySharingIPs.at(i);
        const qsizetype slash = entry.indexOf(u'/');
        const QStringView address = QStringView(entry).left(slash < 0 ? entry.size() : slash);
        const QStringView name = slash < 0 ? QStringView() : QStringView(entry).mid(slash + 1);
        if (remove(address, name)) {
            myShareKeys.remove(entry.toCaseFolded());
            mySharingIPs.removeAt(i);
            myLastShareChange.removed.append(i);
        } else {
            ++i;
        }
    }
    if (!myLastShareChange.removed.isEmpty())
        FinishShareChange(from);
}

void VmSharingManager::FinishShareChange(quint64 from) {
    if (!myLastShareChange.removed.isEmpty() || !myLastShareChange.appended.isEmpty())
        mySharesRevision = from + 1;
    ForwardNotifications(QStringLiteral("1"));
}

bool VmSharingManager::SendChatMessage(const QString& text) {
    if (!ChatLineFits(text)) {
        QueueNotice(QStringLiteral("The line is too long to be sent: a chat line can carry ") +
                    QString::number(MaxChatBytes()) + QStringLiteral(" bytes."));
        return false;
    }
    if (!IsInGroup()) {
        QueueNotice(
            QStringLiteral("The line could not be sent: this computer is not in the sharing group (") +
            (myGroupProblem.isEmpty() ? QStringLiteral("it has not joined it") : myGroupProblem) +
            QStringLiteral(")."));
        return false;
    }
    if (!myAutoDiscovery->SendMessageToGroup(kControl_ChatText, PackData(text))) {
        // The user asked for this send: a failure is said every time, not only the first.
        QueueNotice(SevereNetworkProblem("E/-1001"));
        return false;
    }
    return true;
}

bool VmSharingManager::ChatLineFits(const QString& text) {
    // A line of text has at most three bytes of UTF-8 per character: most lines are settled without counting.
    if (text.size() * 3 <= MaxChatBytes())
        return true;
    return QStringView(text).toUtf8().size() <= MaxChatBytes();
}

qsizetype VmSharingManager::MaxChatBytes() {
    static const qsizetype most = [] {
        qsizetype bytes = (kMaxDatagram - 8) / 4 * 3;
        while (bytes > 0 && 8 + PackedSize(bytes) > kMaxDatagram)
            --bytes;
        return bytes;
    }();
    return most;
}

void VmSharingManager::SetNewSharingState(bool on) {
    if (!VmSharingHost::Current().IsCollectionWindowOpen())
        return;
    if (!on) {
        SwitchOff();
        return;
    }
    // What others need to find the share and to fetch it comes first: without either, sharing stays off and
    // the user learns why (the port may have been freed since the window opened, so the group is tried
    // again).
    if (!IsInGroup())
        JoinGroup();
    QString problem;
    if (!IsInGroup())
        problem =
            myGroupProblem.isEmpty() ? QStringLiteral("the sharing group cannot be joined") : myGroupProblem;
    else if (!ServerSocketActivate(&problem))
        problem = QStringLiteral("the transfer port ") + QString::number(myTransfer.port) +
                  QStringLiteral(" cannot be used (") + problem + u')';
    if (!problem.isEmpty()) {
        myIsSharing = false;
        SharingSwitched(false);
        QueueNotice(QStringLiteral("The collection cannot be shared: ") + problem + u'.');
        return;
    }
    myIsSharing = true;
    myWithdrawnNames.remove(mySharesName.toCaseFolded());
    SendControlMessage(kControl_ShareAnnounce, mySharesName);
    SendControlMessage(kControl_ShareQuery, QString());
    SharingSwitched(true);
}

void VmSharingManager::StopSharing() {
    if (myIsSharing)
        SwitchOff();
}

void VmSharingManager::LetGo() {
    StopSharing();
    // The group socket leaves the group as it goes; without it nothing joins again.
    myAutoDiscovery.reset();
    delete myServerTCPSocket.data();
    for (const PendingConnection& pending : std::as_const(myPending))
        ::close(int(pending.descriptor));
    myPending.clear();
    if (myPendingTimer)
        myPendingTimer->stop();
    ForwardNotifications(QStringLiteral("3"));
}

void VmSharingManager::SwitchOff() {
    myIsSharing = false;
    WithdrawShare();
    SharingSwitched(false);
}

void VmSharingManager::SetShareName(const QString& name) {
    const QString next = name.left(kMaxShareName);
    if (next == mySharesName)
        return;
    if (!myIsSharing) {
        mySharesName = next;
        return;
    }
    // Peers know a share by its name; a name that only changed here would leave them the old one, which
    // nothing ever withdraws, and the new one unheard of until sharing goes off and on.
    WithdrawShare();
    mySharesName = next;
    myWithdrawnNames.remove(mySharesName.toCaseFolded());
    SendControlMessage(kControl_ShareAnnounce, mySharesName);
}

void VmSharingManager::WithdrawShare() {
    SendControlMessage(kControl_ShareWithdraw, mySharesName);
    // The own entry goes now rather than when the withdraw comes back through the group, which it does not
    // when it could not be sent; coming back later it finds nothing, as a withdraw may. What this host sent
    // before it (the answer to its own query) may still be on its way back, and must not list the share
    // again.
    if (!myAutoDiscovery)
        return;
    if (myWithdrawnNames.size() < kMaxShares)
        myWithdrawnNames.insert(mySharesName.toCaseFolded());
    const VmDatagramPort& port = myAutoDiscovery->Port();
    RemoveSharesWhere([this, &port](QStringView address, QStringView name) {
        return name.compare(mySharesName, Qt::CaseInsensitive) == 0 && port.IsOwnAddress(address.toString());
    });
}

bool VmSharingManager::IsOwnWithdrawn(const QString& address, const QString& name, bool withdrawBack) {
    // Most messages are settled without asking the system for this host's addresses.
    if (myWithdrawnNames.isEmpty() || !myAutoDiscovery)
        return false;
    const QString folded = name.toCaseFolded();
    if (!myWithdrawnNames.contains(folded) || !myAutoDiscovery->Port().IsOwnAddress(address))
        return false;
    // The group hands this host's messages back in the order they were sent: once the withdraw is back,
    // nothing sent before it is still on its way.
    if (withdrawBack)
        myWithdrawnNames.remove(folded);
    return true;
}

void VmSharingManager::SendChatStateChanged(bool opened) {
    SendControlMessage(opened ? kControl_ChatOpened : kControl_ChatClosed, QString());
}

bool VmSharingManager::SendControlMessage(qint32 command, const QString& text) {
    if (myAutoDiscovery && !myAutoDiscovery->SendMessageToGroup(command, PackData(text))) {
        ReportNetworkFailure(SevereNetworkProblem("E/-1001"));
        return false;
    }
    return true;
}

bool VmSharingManager::SendControlMessage(const QString& address, qint32 command, const QString& text) {
    if (myAutoDiscovery && !myAutoDiscovery->SendMessageToIndividual(address, command, PackData(text))) {
        ReportNetworkFailure(SevereNetworkProblem("E/-1002"));
        return false;
    }
    return true;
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
    QByteArray packed(PackedSize(utf8.size()), Qt::Uninitialized);
    PackInto(utf8, packed.data());
    return packed;
}

qsizetype VmSharingManager::PackedSize(qsizetype bytes) {
    const qsizetype characters = (bytes + 2) / 3 * 4;
    return characters + (characters > 0 ? (characters - 1) / kLineCharacters * 2 : 0);
}

void VmSharingManager::PackInto(const QByteArray& utf8, char* out) {
    // Whole lines take 57 bytes each, straight into their place with their line break: a collection's text
    // is megabytes, and neither an unbroken encoding nor a copy of it is made first. A text of megabytes is
    // packed in parts side by side, each part whole lines written where they belong.
    constexpr qsizetype kLineBytes = kLineCharacters / 4 * 3;
    constexpr qsizetype kPartFrom = 4 * 1024 * 1024;
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.constData());
    const qsizetype lines = (utf8.size() + kLineBytes - 1) / kLineBytes;
    const int parts =
        utf8.size() < kPartFrom ? 1 : int(std::clamp<qsizetype>(QThread::idealThreadCount(), 1, 4));
    std::vector<std::thread> helpers;
    for (int part = parts - 1; part >= 0; --part) {
        const qsizetype first = lines * part / parts;
        const qsizetype end = lines * (part + 1) / parts;
        const qsizetype from = first * kLineBytes;
        const qsizetype to = std::min(utf8.size(), end * kLineBytes);
        char* const at = out + first * (kLineCharacters + 2);
        const bool last = part == parts - 1;
        const auto pack = [=] {
            PackLines(in + from, to - from, at, last);
        };
        if (part == 0) {
            pack();
            continue;
        }
        // A helper that cannot be started leaves its part to this thread.
        try {
            helpers.emplace_back(pack);
        } catch (const std::system_error&) {
            pack();
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
}

void VmSharingManager::PackLines(const unsigned char* in, qsizetype size, char* out, bool endsText) {
    constexpr qsizetype kLineBytes = kLineCharacters / 4 * 3;
    qsizetype at = 0;
    const auto group = [&out](quint32 triple) {
        out[0] = kAlphabet[triple >> 18];
        out[1] = kAlphabet[(triple >> 12) & 63];
        out[2] = kAlphabet[(triple >> 6) & 63];
        out[3] = kAlphabet[triple & 63];
        out += 4;
    };
    // Every whole line but the text's very last is followed by its line break.
    while (size - at > kLineBytes || (!endsText && size - at == kLineBytes)) {
        for (const qsizetype end = at + kLineBytes; at < end; at += 3)
            group(quint32(in[at]) << 16 | quint32(in[at + 1]) << 8 | in[at + 2]);
        *out++ = '\r';
        *out++ = '\n';
    }
    for (; size - at >= 3; at += 3)
        group(quint32(in[at]) << 16 | quint32(in[at + 1]) << 8 | in[at + 2]);
    if (size - at == 2) {
        group(quint32(in[at]) << 16 | quint32(in[at + 1]) << 8);
        out[-1] = '=';
    } else if (size - at == 1) {
        group(quint32(in[at]) << 16);
        out[-2] = '=';
        out[-1] = '=';
    }
}

QString VmSharingManager::UnpackData(const QByteArray& payload) {
    return VmTools::ConvertDefaultEncoding(UnpackBytes(payload));
}

QString VmSharingManager::UnpackData(const QByteArray& payload, qsizetype characters, bool* more) {
    // A character is at most three bytes of UTF-8 (a pair of them four), so characters + 1 of them come from
    // no more than this much packed text, line breaks included.
    const qsizetype bytes = 3 * (characters + 1);
    const qsizetype packed = PackedSize(bytes) + 4;
    QString text = VmTools::ConvertDefaultEncoding(UnpackBytes(payload.left(packed)));
    const bool cut = payload.size() > packed || text.size() > characters;
    if (more)
        *more = cut;
    if (text.size() > characters)
        text.truncate(characters);
    return text;
}

QString VmSharingManager::Shorten(const QString& text, bool more) {
    if (text.size() <= kNoticeCharacters && !more)
        return text;
    return text.left(kNoticeCharacters) + QStringLiteral("...");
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

void VmSharingManager::QueueNotice(const QString& text, const QString& peer) {
    myNoticeLog.Write(text);
    if (!peer.isEmpty()) {
        // One box a minute for each peer, and a few a minute from all of them.
        if (const auto shown = myNoticeShown.constFind(peer);
            shown != myNoticeShown.cend() && shown->elapsed() < kNoticeIntervalMs)
            return;
        int recent = 0;
        for (auto it = myNoticeShown.begin(); it != myNoticeShown.end();) {
            if (it->elapsed() >= kNoticeIntervalMs) {
                it = myNoticeShown.erase(it);
            } else {
                ++recent;
                ++it;
            }
        }
        if (recent >= kMaxNotices || myNoticeShown.size() >= kMaxNoticePeers)
            return;
        myNoticeShown[peer].start();
    }
    if (myNotices.contains(text) || myNotices.size() >= kMaxNotices)
        return;
    myNotices.append(text);
    if (!myNoticeShowing)
        QTimer::singleShot(0, this, &VmSharingManager::ShowNextNotice);
}

void VmSharingManager::ReportNetworkFailure(const QString& text) {
    if (myFailureShown) {
        myNoticeLog.Write(text);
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
