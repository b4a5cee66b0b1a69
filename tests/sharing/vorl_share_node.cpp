// A headless sharing node: the sharing library with a command line on standard input and its events on
// standard output, one line each, so that tests and benchmarks can run two of them in two network namespaces
// and watch them talk. It holds a local collection of --urls N generated URLs; remote collections fill real
// (offscreen) remote collection windows. Its transfer connections watch a peer's pace over the program's
// window unless --pace-window-ms N gives another.
//
// Commands: join | share on | share off | shares open | shares close | chat open | chat close |
//           chat say TEXT | request ADDRESS | content ADDRESS | control ADDRESS COMMAND TEXT | members | cpu
//           | group FILTER NAME (a Smart Group added to the local collection) | open N (another local
//           collection: the default one with N generated URLs) | quit
// Events:   ready | member ADDRESS | shares ENTRY,ENTRY,... | chat ENTRY | notice TEXT |
//           collection ADDRESS URLS MS | content ADDRESS DIGEST | members ADDRESS,... | cpu MS
//
// A content digest is the SHA-256 of a collection's two sharing texts as this program writes them: equal
// digests, equal collections (every link's properties, every group).

#include "VmTestSharingHost.h"
#include "collection_window/VmWorkplaceHost.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmCategory.h"
#include "model/VmUrlManager.h"
#include "platform/VmDialogService.h"
#include "sharing/ActionDelegate.h"
#include "sharing/ChatWindow.h"
#include "sharing/EasyUDPSocket.h"
#include "sharing/SharesWindow.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingLinks.h"
#include "sharing/VmSharingManager.h"
#include "support/VmShareNode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

void Say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

double CpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Dialogs are printed, never shown.
class PrintedDialogs final : public VmDialogService {
public:
    VmDialogButton ShowModal(const VmDialogRequest& request) override {
        Say(QStringLiteral("dialog ") + request.message);
        return VmDialogButton::Action;
    }
};

class NodeHost final : public VmSharingHost {
public:
    VmURLSharing* GetSharingManager() override { return manager; }
    bool IsCollectionWindowOpen() override { return true; }
    VmUrlManager* LocalCollection() override { return local.get(); }
    bool AddChatMessage(const QString& entry) override {
        if (!VmSharingHost::AddChatMessage(entry))
            return false;
        Say(QStringLiteral("chat ") + entry);
        return true;
    }
    void OpenRemoteCollection(const QString& address) override {
        VmSharingHost::OpenRemoteCollection(address);
        requested.insert(address, QElapsedTimer());
        requested[address].start();
    }

    VmURLSharing* manager = nullptr;
    std::unique_ptr<VmUrlManager> local;
    QHash<QString, QElapsedTimer> requested;
};

class NodeWorkplaceHost final : public VmWorkplaceHost {
public:
    void JoinGroup(WorkplaceWindow*) override { VmSharingLinks::JoinGroup(); }
    void AddForwarder(WorkplaceWindow* window) override { VmSharingLinks::AddForwarder(window); }
    void RemoveForwarder(WorkplaceWindow* window) override { VmSharingLinks::RemoveForwarder(window); }
};

class NodeServices final : public VmWorkplaceServices {
public:
    void FillDataForIP(const QString& address, QByteArray& urls, QByteArray& categories) override {
        VmSharingLinks::FillDataForIP(address, urls, categories);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto number = [&arguments](const char* option, int otherwise) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : otherwise;
    };
    const int urlCount = number("--urls", 0);
    VmTransferSettings transfer;
    transfer.spans.paceWindowMs = number("--pace-window-ms", transfer.spans.paceWindowMs);

    PrintedDialogs dialogs;
    VmDialogService::Replace(&dialogs);
    NodeHost host;
    host.local = VmShareNode::Collection(urlCount);
    VmSharingHost::Replace(&host);
    NodeWorkplaceHost workplaceHost;
    VmWorkplaceHost::Replace(&workplaceHost);
    NodeServices services;
    VmWorkplaceServices::Replace(&services);

    auto manager = std::make_unique<VmURLSharing>(nullptr, nullptr, transfer);
    host.manager = manager.get();
    QObject::connect(manager.get(), &VmSharingManager::NoticeShown,
                     [](const QString& text) { Say(QStringLiteral("notice ") + text); });
    QStringList members;
    QObject::connect(manager->GetAutoDiscovery(), &AutoDiscovery::MemberJoined,
                     [&members](const QString& sender) {
                         if (!members.contains(sender)) {
                             members.append(sender);
                             Say(QStringLiteral("member ") + sender);
                         }
                     });
    PureActionDelegate listener;
    QObject::connect(&listener, &PureActionDelegate::ForwardAction, [&](const QString& name) {
        if (name == QLatin1String("1"))
            Say(QStringLiteral("shares ") + manager->GetSharingList().join(u','));
    });
    manager->AddForwarder(QStringLiteral("1"), &listener);

    int touches = 0;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QString verb = line.section(u' ', 0, 0);
            const QString rest = line.section(u' ', 1);
            if (verb == QLatin1String("join")) {
                manager->JoinGroup();
            } else if (line == QLatin1String("share on") || line == QLatin1String("share off")) {
                manager->SetNewSharingState(line.endsWith(QLatin1String("on")));
            } else if (line == QLatin1String("shares open")) {
                SharesWindow::Instance();
            } else if (line == QLatin1String("shares close")) {
                if (SharesWindow* shares = SharesWindow::Existing())
                    shares->close();
            } else if (line == QLatin1String("chat open")) {
                ChatWindow::Instance();
            } else if (line == QLatin1String("chat close")) {
                if (ChatWindow* chat = ChatWindow::Existing())
                    chat->close();
            } else if (verb == QLatin1String("chat") && rest.startsWith(QLatin1String("say "))) {
                // Typed into the chat window and sent with its button, as a user does.
                if (ChatWindow* chat = ChatWindow::Existing()) {
                    chat->findChild<QLineEdit*>(QStringLiteral("MessageField"))->setText(rest.mid(4));
                    chat->findChild<QPushButton*>(QStringLiteral("SendButton"))->click();
                }
            } else if (verb == QLatin1String("request")) {
                // One remote window per peer: a repeated request measures the same work as the first.
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    auto* remote = qobject_cast<WorkplaceWindow*>(window);
                    if (remote && !remote->IsLocalWorkplace() && remote->RemoteSiteName() == rest)
                        remote->close();
                }
                host.OpenRemoteCollection(rest);
                // Reported once the new window has read what came: what it now shows.
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    auto* remote = qobject_cast<WorkplaceWindow*>(window);
                    if (!remote || remote->IsLocalWorkplace() || remote->RemoteSiteName() != rest)
                        continue;
                    QObject::connect(remote, &WorkplaceWindow::PeerTextsRead, remote, [&host, remote] {
                        const QString address = remote->RemoteSiteName();
                        Say(QStringLiteral("collection %1 %2 %3")
                                .arg(address)
                                .arg(remote->GetURLManager()->GetNrOfURLs() + 1)
                                .arg(double(host.requested.value(address).nsecsElapsed()) / 1e6, 0, 'f', 1));
                    });
                }
                manager->ClientConnectTo(rest);
            } else if (verb == QLatin1String("content")) {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    auto* remote = qobject_cast<WorkplaceWindow*>(window);
                    if (remote && !remote->IsLocalWorkplace() && remote->RemoteSiteName() == rest)
                        Say(QStringLiteral("content ") + rest + u' ' +
                            VmShareNode::Digest(*remote->GetURLManager()));
                }
            } else if (verb == QLatin1String("control")) {
                manager->SendControlMessage(rest.section(u' ', 0, 0), rest.section(u' ', 1, 1).toInt(),
                                            rest.section(u' ', 2));
            } else if (verb == QLatin1String("touch")) {
                // A change of the local collection, so that the next answer is built anew.
                if (const VmURLPtr first = host.local->GetUrlUsingIndex(0))
                    first->SetProperty(QStringLiteral("3"), QString::number(++touches));
            } else if (verb == QLatin1String("group")) {
                host.local->AddCategory(
                    std::make_shared<VmCategory>(rest.section(u' ', 1), rest.section(u' ', 0, 0), QString()));
            } else if (verb == QLatin1String("open")) {
                host.local = VmShareNode::Collection(rest.toInt());
            } else if (verb == QLatin1String("members")) {
                Say(QStringLiteral("members ") + manager->GetMemberIPs().join(u','));
            } else if (verb == QLatin1String("cpu")) {
                Say(QStringLiteral("cpu %1").arg(CpuMilliseconds(), 0, 'f', 1));
            } else if (verb == QLatin1String("quit")) {
                QCoreApplication::quit();
            }
        }
    });
    Say(QStringLiteral("ready"));
    const int result = QApplication::exec();
    VmCloseSharingWindows();
    manager.reset();
    VmWorkplaceServices::Replace(nullptr);
    VmWorkplaceHost::Replace(nullptr);
    VmSharingHost::Replace(nullptr);
    VmDialogService::Replace(nullptr);
    return result;
}
