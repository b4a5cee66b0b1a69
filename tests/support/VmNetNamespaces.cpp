/*
 * Builds and removes a two-host test network with the "ip" tool. The constructor first deletes
 * namespaces left by ended runs, then creates two namespaces and a veth pair, and moves one end
 * into each. Each step goes through Run, which stops the && chains at the first failure and keeps
 * its message for Error. Enter and Leave move only the calling thread, using setns. Leave returns
 * to the namespace whose descriptor was opened before any step ran.
 */
#include "VmNetNamespaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

QString Ip() {
    return QStringLiteral("ip");
}

} // namespace

// The thread's namespace is opened before anything could move it, so Leave and the destructor can
// return there; a failed open leaves -1, and Leave then returns false.
VmNetNamespaces::VmNetNamespaces()
    : myOrigin(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    RemoveStale();
    // The process id makes the names unique per run and lets RemoveStale tell live runs from ended
    // ones: pid 4242 gives "vorl-4242-a", "vorl-4242-b" and ends "vv4242a", "vv4242b".
    const QString id = QString::number(QCoreApplication::applicationPid());
    myNames = {QStringLiteral("vorl-") + id + QStringLiteral("-a"),
               QStringLiteral("vorl-") + id + QStringLiteral("-b")};
    myEnds = {QStringLiteral("vv") + id + u'a', QStringLiteral("vv") + id + u'b'};
    const QStringList& ends = myEnds;
    myReady = Run({QStringLiteral("netns"), QStringLiteral("add"), myNames[0]}) &&
              Run({QStringLiteral("netns"), QStringLiteral("add"), myNames[1]}) &&
              Run({QStringLiteral("link"), QStringLiteral("add"), ends[0], QStringLiteral("type"),
                   QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), ends[1]});
    for (int host = 0; myReady && host < 2; ++host) {
        // Once an end is moved into its namespace it is no longer visible from the one this thread
        // started in, so the later steps address it with -n.
        const QStringList in = {QStringLiteral("-n"), myNames[host]};
        myReady =
            Run({QStringLiteral("link"), QStringLiteral("set"), ends[host], QStringLiteral("netns"),
                 myNames[host]}) &&
            Run(in + QStringList{QStringLiteral("addr"), QStringLiteral("add"),
                                 Address(host) + QStringLiteral("/24"), QStringLiteral("dev"), ends[host]}) &&
            Run(in + QStringList{QStringLiteral("link"), QStringLiteral("set"), ends[host],
                                 QStringLiteral("up")}) &&
            Run(in + QStringList{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                                 QStringLiteral("up")}) &&
            Run(in + QStringList{QStringLiteral("route"), QStringLiteral("add"),
                                 QStringLiteral("224.0.0.0/4"), QStringLiteral("dev"), ends[host]});
    }
}

VmNetNamespaces::~VmNetNamespaces() {
    // A thread still inside would keep its namespace, and the pair with it, until the process ends.
    Leave();
    if (myOrigin >= 0)
        ::close(myOrigin);
    // Deleting a namespace takes its end of the veth pair, and with it the other end.
    for (const QString& name : std::as_const(myNames))
        QProcess::execute(Ip(), {QStringLiteral("netns"), QStringLiteral("delete"), name});
}

QString VmNetNamespaces::Address(int host) {
    return host == 0 ? QStringLiteral("10.77.0.1") : QStringLiteral("10.77.0.2");
}

QStringList VmNetNamespaces::Prefix(int host) const {
    return {Ip(), QStringLiteral("netns"), QStringLiteral("exec"), myNames.at(host)};
}

bool VmNetNamespaces::AddAddress(int host, const QString& address) {
    return Run({QStringLiteral("-n"), myNames.at(host), QStringLiteral("addr"), QStringLiteral("add"),
                address + QStringLiteral("/24"), QStringLiteral("dev"), myEnds.at(host)});
}

bool VmNetNamespaces::Enter(int host) const {
    // "ip netns add" keeps each namespace open under this folder.
    const QByteArray path = "/var/run/netns/" + myNames.at(host).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The descriptor can be closed at once: a thread that entered stays in the namespace without
    // it.
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

bool VmNetNamespaces::Leave() const {
    return myOrigin >= 0 && ::setns(myOrigin, CLONE_NEWNET) == 0;
}

// Going down runs only the link command. Going up also re-creates the multicast route with
// "replace", which succeeds whether or not the route is still there.
bool VmNetNamespaces::SetLinkUp(int host, bool up) {
    const QStringList in = {QStringLiteral("-n"), myNames.at(host)};
    if (!Run(in + QStringList{QStringLiteral("link"), QStringLiteral("set"), myEnds.at(host),
                              up ? QStringLiteral("up") : QStringLiteral("down")}))
        return false;
    // The routes through an end go with it when it goes down; the group's route is not made again by itself.
    return !up ||
           Run(in + QStringList{QStringLiteral("route"), QStringLiteral("replace"),
                                QStringLiteral("224.0.0.0/4"), QStringLiteral("dev"), myEnds.at(host)});
}

// A timeout, a crash or a nonzero exit each count as failure, and myError is overwritten with the
// command line and the reason.
bool VmNetNamespaces::Run(const QStringList& arguments) {
    QProcess process;
    process.start(Ip(), arguments);
    // The system makes and changes the namespaces and links of all programs one at a time: on a machine where
    // others make and remove them too, a step waits its turn for seconds.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        myError = QStringLiteral("ip ") + arguments.join(u' ') + QStringLiteral(": ") +
                  (process.error() == QProcess::FailedToStart
                       ? QStringLiteral("ip could not be started")
                       : QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

void VmNetNamespaces::RemoveStale() {
    QProcess list;
    list.start(Ip(), {QStringLiteral("netns"), QStringLiteral("list")});
    // If the listing does not finish within ten seconds, nothing is removed and construction goes
    // on.
    if (!list.waitForFinished(10000))
        return;
    static const QRegularExpression ours(QStringLiteral("^(vorl-(\\d+)-[ab])\\b"),
                                         QRegularExpression::MultilineOption);
    const QString names = QString::fromLocal8Bit(list.readAllStandardOutput());
    for (auto match = ours.globalMatch(names); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // A pid with no /proc entry belongs to a run that has ended; namespaces of running
        // processes are left alone.
        if (!QDir(QStringLiteral("/proc/") + found.captured(2)).exists())
            QProcess::execute(Ip(), {QStringLiteral("netns"), QStringLiteral("delete"), found.captured(1)});
    }
}
