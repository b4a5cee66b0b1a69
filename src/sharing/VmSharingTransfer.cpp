#include "core/VmTools.h"
#include "model/VmUrlManager.h"
#include "platform/VmSystemLog.h"
#include "sharing/VmFrameReader.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"
#include "sharing/VmTCPSocket.h"

#include <QHostAddress>
#include <QTimer>

#include <pugixml.hpp>

namespace {

void LogTransfer(const QString& text) {
    VmSystemLog::Write(VmSystemLog::kLevelError, QStringLiteral("Vorl - collection transfer: ") + text);
}

// Parses the bytes where they are (they are overwritten): the text was already taken from them, and a
// collection's text is megabytes.
bool IsXMLDocument(QByteArray& utf8) {
    pugi::xml_document document;
    return document.load_buffer_inplace(utf8.data(), size_t(utf8.size()), pugi::parse_minimal,
                                        pugi::encoding_utf8) &&
           document.document_element();
}

} // namespace

bool VmSharingManager::SendMessage(qint32 command, const QString& text) {
    if (!myClientTCPSocket) {
        ReportNetworkFailure(QStringLiteral("Sorry, Vorl discovered a severe network problem (E/-2002-2)"));
        return false;
    }
    if (!myClientTCPSocket->SendMessage(command, PackData(text))) {
        ReportNetworkFailure(QStringLiteral("Sorry, Vorl discovered a severe network problem (E/-2002-1)"));
        return false;
    }
    return true;
}

void VmSharingManager::ReceivedMessage(VmTCPSocket*, const QString& address, qint32 command,
                                       QByteArray payload) {
    QueueNotice(QStringLiteral("Can't process TCP from ") + address + QStringLiteral(": ") +
                QString::number(command) + UnpackData(payload));
}

void VmSharingManager::ServerSocketActivate() {
    if (myServerTCPSocket)
        delete myServerTCPSocket.data();
    auto* server = new VmServerSocket(this, this);
    myServerTCPSocket = server;
    connect(server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        QueueNotice(QStringLiteral("Server Socket error: ") + QString::number(int(error) + 1));
    });
    if (!server->listen(QHostAddress::AnyIPv4, myTransferPort))
        QueueNotice(QStringLiteral("Server Socket error: ") +
                    QString::number(int(server->serverError()) + 1));
}

void VmSharingManager::ServerSocketDeactivate() {
    if (!myServerTCPSocket) {
        VmTools::ReportNetworkError();
        return;
    }
    delete myServerTCPSocket.data();
}

quint16 VmSharingManager::ListeningPort() const {
    return myServerTCPSocket && myServerTCPSocket->isListening() ? myServerTCPSocket->serverPort() : 0;
}

void VmSharingManager::ClientConnectTo(const QString& address) {
    ClientDisconnect();
    const QHostAddress peer(address);
    if (peer.isNull() || peer.protocol() != QAbstractSocket::IPv4Protocol) {
        LogTransfer(QStringLiteral("no IPv4 address: ") + address);
        return;
    }
    auto* connection = new VmTCPSocket(this, this);
    myClientTCPSocket = connection;
    connection->connectToHost(peer, myTransferPort);
    // The request waits in the socket's buffer and goes out as soon as the connection stands.
    SendMessage(kTransfer_Request, QString());
}

void VmSharingManager::ClientDisconnect() {
    if (myClientTCPSocket)
        myClientTCPSocket->CloseConnection();
    myClientTCPSocket = nullptr;
}

bool VmSharingManager::Answerable() const {
    return myIsSharing;
}

// ---------------------------------------------------------------------------------------------------------

VmURLSharing::VmURLSharing(std::unique_ptr<VmDatagramPort> port, QObject* parent)
    : VmSharingManager(std::move(port), parent) {}

void VmURLSharing::ReceivedMessage(VmTCPSocket* connection, const QString& address, qint32 command,
                                   QByteArray payload) {
    switch (command) {
    case kTransfer_Request:
        Answer(connection, address);
        return;
    case kTransfer_URLs:
    case kTransfer_Categories: {
        QByteArray utf8 = UnpackBytes(std::move(payload));
        const QString text = VmTools::ConvertDefaultEncoding(utf8);
        // A text that is no XML document at all is refused here, so a remote window never meets it and keeps
        // what it shows; the windows load what passes with the documents' own parse-then-swap.
        if (!IsXMLDocument(utf8)) {
            LogTransfer(QStringLiteral("unreadable collection text from ") + address +
                        QStringLiteral(", refused"));
            if (connection)
                connection->CloseConnection();
            return;
        }
        const bool urls = command == kTransfer_URLs;
        (urls ? myRemoteURLs : myRemoteCATs).insert(address, text);
        if ((urls ? myRemoteCATs : myRemoteURLs).contains(address))
            NotifyDataAvailable();
        return;
    }
    default:
        VmSharingManager::ReceivedMessage(connection, address, command, std::move(payload));
        return;
    }
}

void VmURLSharing::Answer(VmTCPSocket* connection, const QString& address) {
    if (!connection)
        return;
    // Only a host that shares hands its collection out.
    if (!Answerable()) {
        LogTransfer(QStringLiteral("request from ") + address +
                    QStringLiteral(" while not sharing, refused"));
        connection->CloseConnection();
        return;
    }
    // One answer at a time per connection: requests repeated while the last answer is still going out
    // would otherwise pile up copies of the collection in memory.
    if (connection->bytesToWrite() > 0) {
        LogTransfer(QStringLiteral("request from ") + address +
                    QStringLiteral(" while an answer is under way, ignored"));
        return;
    }
    VmUrlManager* collection = VmSharingHost::Current().LocalCollection();
    if (!collection)
        return;
    QByteArray urls;
    QByteArray categories;
    if (!collection->SaveToData(urls, categories))
        return;
    const QByteArray packedURLs = PackBytes(urls);
    urls.clear();
    const QByteArray packedCategories = PackBytes(categories);
    if (packedURLs.size() > VmFrameReader::kMaxPayload ||
        packedCategories.size() > VmFrameReader::kMaxPayload) {
        LogTransfer(QStringLiteral("collection too large to send to ") + address);
        connection->CloseConnection();
        return;
    }
    if (!connection->SendMessage(kTransfer_URLs, packedURLs) ||
        !connection->SendMessage(kTransfer_Categories, packedCategories)) {
        ReportNetworkFailure(QStringLiteral("Sorry, Vorl discovered a severe network problem (E/-2002-1)"));
        connection->CloseConnection();
    }
}

void VmURLSharing::NotifyDataAvailable() {
    // Windows load what arrived from the event loop, after the connection's handler: a window's report of
    // a text it cannot load never opens inside the socket's handler. Pairs completed meanwhile are merged.
    if (myDataNotifyPending)
        return;
    myDataNotifyPending = true;
    QTimer::singleShot(0, this, [this] {
        myDataNotifyPending = false;
        ForwardNotifications(QStringLiteral("kAction_URLDataAvailable"));
    });
}

void VmURLSharing::FillDataForIP(const QString& address, QString& urls, QString& categories) const {
    const auto foundURLs = myRemoteURLs.constFind(address);
    const auto foundCategories = myRemoteCATs.constFind(address);
    if (foundURLs == myRemoteURLs.constEnd() || foundCategories == myRemoteCATs.constEnd()) {
        urls.clear();
        categories.clear();
        return;
    }
    urls = *foundURLs;
    categories = *foundCategories;
}
