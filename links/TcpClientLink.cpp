/*
 * Makes a lent socket act as a client connection to a typed endpoint. The endpoint is stored in
 * the socket itself, as Host or Address plus Port, so the connection and the texts for the record
 * read the same values. Changing the endpoint closes or restarts what is open around the change.
 * Each write checks for room, hands the bytes over and then verifies that the socket took them.
 */
#include "links/TcpClientLink.h"

#include "rules/TesterError.h"

#include <cerrno>

namespace {

// Takes ASCII digits alone; QChar::isDigit would also accept the digits of other scripts.
bool IsDecimalDigit(QChar character) { return character >= u'0' && character <= u'9'; }

} // namespace

TcpClientLink::TcpClientLink(ClientSocket& clientSocket, QObject* parent)
    : MessageLink(parent)
    , socket(clientSocket)
{
    connect(&socket, &ClientSocket::Read, this, &MessageLink::ReadyRead);
    connect(&socket, &ClientSocket::Written, this, &MessageLink::BytesTaken);
}

void TcpClientLink::SetAddress(const QString& text)
{
    // The close comes before the endpoint changes, so an ending reported during it still names the
    // old endpoint. It happens for an empty text too.
    if (socket.Active())
        socket.SetActive(false);
    if (text.isEmpty())
        return;
    // KeepAddress leaves one of the two empty, so joining them gives the former target. Entering
    // the same text again lets a running attempt go on.
    const QString previousTarget = socket.Host + socket.Address;
    KeepAddress(text);
    // A corrected address is tried at once, not after the attempt at the old one gives up.
    if (socket.AttemptUnderWay() && previousTarget != text)
        socket.SetActive(true);
}

void TcpClientLink::KeepAddress(const QString& text)
{
    // front() and back() must not be called on an empty string.
    if (text.isEmpty())
        return;
    // Only the first and last characters tell a numeric address from a name.
    if (IsDecimalDigit(text.front()) && IsDecimalDigit(text.back())) {
        socket.Host.clear();
        socket.Address = text;
    } else {
        socket.Address.clear();
        socket.Host = text;
    }
}

void TcpClientLink::MoveToPort(int port)
{
    if (port == socket.Port)
        return;
    // Read before the close, because it decides whether to open again afterwards. An idle link
    // just stores the port for its next connection.
    const bool wasConnected = socket.Active() || socket.AttemptUnderWay();
    if (wasConnected)
        socket.SetActive(false);
    socket.Port = port;
    if (wasConnected)
        socket.SetActive(true);
}

void TcpClientLink::Reconnect()
{
    // An idle link stays idle: a change of settings must not open a connection nobody asked for.
    if (!socket.Active() && !socket.AttemptUnderWay())
        return;
    socket.SetActive(false);
    socket.SetActive(true);
}

QString TcpClientLink::Endpoint() const
{
    return QStringLiteral("%1:%2").arg(Target()).arg(Port());
}

QString TcpClientLink::ConnectedText() const
{
    return QStringLiteral("%1 connected").arg(Endpoint());
}

QString TcpClientLink::EndingText(ClientSocket::Ending how, const QString& reason) const
{
    switch (how) {
    case ClientSocket::Ending::ClosedByUser:
        return QStringLiteral("%1 closed").arg(Endpoint());
    case ClientSocket::Ending::ClosedByPeer:
        // The socket reports a reset the peer sent as the end of its data, like a close.
        return QStringLiteral("%1 closed by the peer").arg(Endpoint());
    // Goes on to the text after the switch, the one ending that quotes reason.
    case ClientSocket::Ending::Failed:
        break;
    }
    // Passing both values to one arg call fills them in a single pass, so a %2 inside the endpoint
    // is not mistaken for a placeholder.
    return QStringLiteral("%1 lost: %2").arg(Endpoint(), reason);
}

QString TcpClientLink::AttemptFailureText(int errorCode, const QString& message) const
{
    switch (errorCode) {
    case ECONNREFUSED:
        return QStringLiteral("%1 refused the connection").arg(Endpoint());
    case ETIMEDOUT:
        return QStringLiteral("%1 timed out: %2").arg(Endpoint(), message);
    default:
        return QStringLiteral("%1 could not be reached: %2").arg(Endpoint(), message);
    }
}

QString TcpClientLink::NotOpenText() const { return QStringLiteral("TCPIP Socket is not Open"); }

MessageLink::WriteStart TcpClientLink::Write(std::span<const std::uint8_t> bytes)
{
    socket.CheckRoomFor(qint64(bytes.size()));
    CheckTaken(socket.SendBuf(bytes), bytes.size());
    // Done means the socket took the bytes, not that the peer has them; what still waits is
    // counted by QueuedBytes.
    return WriteStart::Done;
}

MessageLink::WriteStart TcpClientLink::WriteControl(std::span<const std::uint8_t> bytes)
{
    // Control bytes need room like data does, but go through SendControl, and their backlog is
    // reported apart by QueuedControlBytes.
    socket.CheckRoomFor(qint64(bytes.size()));
    CheckTaken(socket.SendControl(bytes), bytes.size());
    return WriteStart::Done;
}

void TcpClientLink::CheckTaken(qint64 taken, std::size_t handedOver) const
{
    // The socket takes all or nothing: a refused write sent nothing, and is no sent line.
    if (taken != qint64(handedOver))
        throw TesterError(QStringLiteral("The message could not be sent to %1 port %2: %3")
                              .arg(Target())
                              .arg(Port())
                              .arg(socket.ErrorText()));
}

qint64 TcpClientLink::Read(std::uint8_t* buffer, qint64 maximum)
{
    return socket.ReceiveBuf(buffer, maximum);
}
