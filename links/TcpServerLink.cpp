/*
 * Listens for peers and serves one at a time through the lent socket. An accepted descriptor
 * reaches OnAccepted, which turns it away or has the socket adopt it, closing the present peer
 * first if need be; reads and writes then go through that socket. The listener stays open while a
 * peer is connected, so later callers still arrive there. The texts for the record are built from
 * peer, replacement, the listen address and the socket's port, so these must hold the right values
 * when an event is reported.
 */
#include "links/TcpServerLink.h"

#include "rules/TesterError.h"
#include "links/ServerSocket.h"

#include <QHostAddress>
#include <optional>

namespace {

// The address a server listens on, from the address box; none for a text that names no address.
std::optional<QHostAddress> ListenHostAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    // "Any" takes IPv6 peers too, beside the IPv4 ones that 0.0.0.0 promises.
    if (trimmed.isEmpty() || trimmed == QLatin1String("0.0.0.0") || trimmed == QLatin1String("::"))
        return QHostAddress(QHostAddress::Any);
    // LocalHost is the IPv4 loopback, so a peer calling on ::1 does not reach this listener.
    if (trimmed.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    // Parses numeric addresses and looks no name up: a host name such as plc7 yields none.
    if (!address.setAddress(trimmed))
        return std::nullopt;
    return address;
}

} // namespace

TcpServerLink::TcpServerLink(ClientSocket& clientSocket, QObject* parent)
    : MessageLink(parent)
    , socket(clientSocket)
    , listener(new ServerSocket(this))
{
    listener->setObjectName(QStringLiteral("serverSocket"));
    connect(listener, &ServerSocket::Accepted, this, &TcpServerLink::OnAccepted);
    connect(&socket, &ClientSocket::Read, this, &MessageLink::ReadyRead);
    connect(&socket, &ClientSocket::Written, this, &MessageLink::BytesTaken);
}

TcpServerLink::~TcpServerLink()
{
    // Nothing the closing listener says may reach a handler of an owner coming apart.
    listener->disconnect(this);
}

void TcpServerLink::SetListenAddress(const QString& text)
{
    // Another way to write the same address (empty and 0.0.0.0 are both any) moves nothing.
    const bool sameAddress = ListenHostAddress(text) == ListenHostAddress(listenAddress);
    // Two unreadable texts also compare equal, as empty optionals. The second test keeps them from
    // passing as one address, so a changed text that names none still goes the long way and has
    // its fault reported.
    if (text == listenAddress || (sameAddress && ListenHostAddress(text))) {
        listenAddress = text;
        return;
    }
    // The stop runs while listenAddress holds the old text, so its record line names the place
    // being left. It closes a connected peer as well, so moving the listener ends the connection.
    const bool wasListening = Listening();
    if (wasListening)
        StopListening();
    listenAddress = text;
    if (wasListening)
        StartListening();
}

void TcpServerLink::MoveToPort(int port)
{
    if (port == socket.Port)
        return;
    const bool wasListening = Listening();
    if (wasListening)
        StopListening();
    // Changed between stop and start, because ListenText reads the port from the socket: the
    // record says it stopped on the old port and listens on the new one.
    socket.Port = port;
    if (wasListening)
        StartListening();
}

bool TcpServerLink::Listening() const { return listener->Listening(); }

void TcpServerLink::StartListening()
{
    if (Listening())
        return;
    const std::optional<QHostAddress> address = ListenHostAddress(listenAddress);
    QString fault;
    if (!address)
        fault = QStringLiteral("'%1' is no numeric address; give one of this machine's addresses, "
                               "or 0.0.0.0 for any")
                    .arg(listenAddress);
    else if (!listener->Listen(*address, socket.Port))
        fault = listener->ErrorText();
    // An unreadable address and a refusal by the system both end here, without StatusChanged,
    // because no listening began.
    if (!fault.isEmpty()) {
        const QString text = QStringLiteral("Cannot listen on %1: %2").arg(ListenText(), fault);
        emit LinkEvent(text);
        emit Error(0, text);
        return;
    }
    emit LinkEvent(QStringLiteral("Listening on %1").arg(ListenText()));
    emit StatusChanged();
}

void TcpServerLink::StopListening()
{
    // Close or a change of role may call this on an idle link, which has nothing to report.
    if (!Listening() && !socket.Active())
        return;
    // The peer goes first, so that the record says it before the listener.
    if (socket.Active())
        socket.SetActive(false);
    if (Listening()) {
        listener->Close();
        emit LinkEvent(QStringLiteral("Stopped listening on %1").arg(ListenText()));
    }
    emit StatusChanged();
}

void TcpServerLink::OnAccepted(qintptr descriptor)
{
    // Asked first, because a descriptor that has been closed can no longer name its peer.
    const QString newcomer = ServerSocket::PeerText(descriptor);
    if (socket.Active() && !replacePeer) {
        // A listening socket cannot refuse a connection: the newcomer is closed as it arrives.
        ServerSocket::CloseDescriptor(descriptor);
        emit LinkEvent(QStringLiteral("Peer %1 turned away: %2 is connected").arg(newcomer, peer));
        return;
    }
    if (socket.Active()) {
        // Set just while the old peer closes, so that EndingText can tell a replacement from a
        // plain close. With A connected and B arriving, the record says "Peer A closed: B takes
        // its place"; cleared afterwards, it leaves B's own ending plain.
        replacement = newcomer;
        socket.SetActive(false);
        replacement.clear();
    }
    // Set after the old peer's close, whose text still needs the old name, and before Adopt, so
    // that a connection reported from there names the newcomer.
    peer = newcomer;
    if (!socket.Adopt(descriptor)) {
        // After a failed Adopt the descriptor is still this link's to close; otherwise it would
        // stay open with nobody holding it.
        ServerSocket::CloseDescriptor(descriptor);
        emit LinkEvent(
            QStringLiteral("Peer %1 could not be taken: %2").arg(newcomer, socket.ErrorText()));
    }
}

QString TcpServerLink::ListenText() const
{
    const std::optional<QHostAddress> address = ListenHostAddress(listenAddress);
    // An unreadable address is shown like any address, by port alone, because StartListening
    // quotes the text itself: "Cannot listen on :3040: 'plc7' is no numeric address".
    if (!address || *address == QHostAddress(QHostAddress::Any))
        return QStringLiteral(":%1").arg(socket.Port);
    if (address->protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address->toString()).arg(socket.Port);
    return QStringLiteral("%1:%2").arg(address->toString()).arg(socket.Port);
}

QString TcpServerLink::StatusText() const
{
    if (socket.Active())
        return QStringLiteral("Peer %1 connected on %2").arg(peer, ListenText());
    return QStringLiteral("Listening on %1").arg(ListenText());
}

QString TcpServerLink::LinkText() const
{
    return QStringLiteral("%1 on %2").arg(peer, ListenText());
}

QString TcpServerLink::ConnectedText() const
{
    return QStringLiteral("Peer %1 connected").arg(peer);
}

QString TcpServerLink::EndingText(ClientSocket::Ending how, const QString& reason) const
{
    switch (how) {
    case ClientSocket::Ending::ClosedByUser:
        // The replaced peer is closed from this side, so it arrives as ClosedByUser; replacement
        // alone tells the two cases apart.
        if (!replacement.isEmpty())
            return QStringLiteral("Peer %1 closed: %2 takes its place").arg(peer, replacement);
        return QStringLiteral("Peer %1 closed").arg(peer);
    case ClientSocket::Ending::ClosedByPeer:
        return QStringLiteral("Peer %1 left").arg(peer);
    case ClientSocket::Ending::Failed:
        break;
    }
    return QStringLiteral("Peer %1 lost: %2").arg(peer, reason);
}

QString TcpServerLink::NotOpenText() const
{
    // A listener waiting for its first peer is working as intended, so the text names what is
    // missing and where a peer should call.
    if (Listening())
        return QStringLiteral("TCPIP Socket is not Open: no peer is connected to %1")
            .arg(ListenText());
    return QStringLiteral("TCPIP Socket is not Open");
}

MessageLink::WriteStart TcpServerLink::Write(std::span<const std::uint8_t> bytes)
{
    // Room is checked before any byte is handed over, so the count compared below belongs to a
    // write the queue was asked about.
    socket.CheckRoomFor(qint64(bytes.size()));
    // The socket takes all or nothing: a refused write sent nothing, and is no sent line.
    if (socket.SendBuf(bytes) != qint64(bytes.size()))
        throw TesterError(QStringLiteral("The message could not be sent to peer %1: %2")
                              .arg(peer, socket.ErrorText()));
    return WriteStart::Done;
}

qint64 TcpServerLink::Read(std::uint8_t* buffer, qint64 maximum)
{
    return socket.ReceiveBuf(buffer, maximum);
}
