#include "links/TcpController.h"

#include "conversions/IntegerText.h"
#include "core/TesterError.h"
#include "links/ClientSocket.h"
#include "links/ServerSocket.h"

#include <QHostAddress>
#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

bool IsDecimalDigit(QChar character) { return character >= u'0' && character <= u'9'; }

// The address a server listens on, from the address box; none for a text that names no address.
std::optional<QHostAddress> ListenHostAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    // "Any" takes IPv6 peers too, beside the IPv4 ones that 0.0.0.0 promises.
    if (trimmed.isEmpty() || trimmed == QLatin1String("0.0.0.0") || trimmed == QLatin1String("::"))
        return QHostAddress(QHostAddress::Any);
    if (trimmed.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(trimmed))
        return std::nullopt;
    return address;
}

} // namespace

TcpController::TcpController(QObject* parent)
    : MessageLink(parent)
    , csClient(new ClientSocket(this))
    , session(new ComPortSession(this))
    , listener(new ServerSocket(this))
{
    csClient->setObjectName(QStringLiteral("csClient"));
    session->setObjectName(QStringLiteral("comPortSession"));
    listener->setObjectName(QStringLiteral("serverSocket"));
    connect(listener, &ServerSocket::Accepted, this, &TcpController::OnAccepted);
    connect(csClient, &ClientSocket::Connecting, this, [this] { emit Connecting(Target()); });
    connect(csClient, &ClientSocket::Connected, this, [this] {
        decoded.clear();
        decodedTaken = 0;
        emit LinkEvent(role == Role::Server ? QStringLiteral("Peer %1 connected").arg(peer)
                                            : QStringLiteral("%1 connected").arg(Endpoint()));
        // A device that calls in speaks no Telnet: COM port control is a client's.
        if (role == Role::Client && protocol == Protocol::Rfc2217)
            session->Begin();
        emit StatusChanged();
    });
    connect(csClient, &ClientSocket::Disconnected, this,
        [this](ClientSocket::Ending how, const QString& reason) {
            session->End();
            emit LinkEvent(EndingText(how, reason));
            emit StatusChanged();
        });
    connect(session, &ComPortSession::Send, this, [this](const QByteArray& bytes) {
        // A socket that fails says so through its error; the protocol's bytes are no message.
        csClient->SendBuf(std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    });
    connect(session, &ComPortSession::LinkEvent, this, [this](const QString& text) {
        emit LinkEvent(QStringLiteral("%1: %2").arg(Endpoint(), text));
    });
    connect(session, &ComPortSession::DescriptionChanged, this, &TcpController::StatusChanged);
    connect(session, &ComPortSession::LineSettingsDue, this, &TcpController::LineSettingsDue);
    connect(session, &ComPortSession::ModemLinesChanged, this, &TcpController::ModemLinesChanged);
    connect(csClient, &ClientSocket::AttemptFailed, this,
        [this](int errorCode, const QString& message) {
            emit LinkEvent(AttemptFailureText(errorCode, message));
        });
    connect(csClient, &ClientSocket::Read, this, &MessageLink::ReadyRead);
    connect(csClient, &ClientSocket::Written, this, &MessageLink::BytesTaken);
    connect(csClient, &ClientSocket::Error, this, &TcpController::Error);
    connect(csClient, &ClientSocket::Unsent, this, &TcpController::Unsent);
}

TcpController::~TcpController()
{
    // Nothing the closing socket says may reach a handler of a window coming apart.
    csClient->disconnect(this);
    session->disconnect(this);
    listener->disconnect(this);
}

void TcpController::SetAddress(const QString& text)
{
    // A server's peer has nothing to do with the address a client would go to.
    if (role == Role::Client && csClient->Active())
        csClient->SetActive(false);
    if (text.isEmpty())
        return;
    const QString previousTarget = csClient->Host + csClient->Address;
    // Only the first and last characters tell a numeric address from a name.
    if (IsDecimalDigit(text.front()) && IsDecimalDigit(text.back())) {
        csClient->Host.clear();
        csClient->Address = text;
    } else {
        csClient->Address.clear();
        csClient->Host = text;
    }
    // A corrected address is tried at once, not after the attempt at the old one gives up.
    if (csClient->AttemptUnderWay() && previousTarget != text)
        csClient->SetActive(true);
}

int TcpController::SetPort(const QString& text)
{
    // A port outside 1-65535 is as invalid as text that is no number: it must never wrap.
    const std::optional<std::int32_t> parsed = ParseInteger(text.toStdString());
    const int port = parsed && *parsed >= 1 && *parsed <= 65535 ? *parsed : DefaultPort;
    if (port != csClient->Port && role == Role::Server) {
        const bool wasListening = Listening();
        if (wasListening)
            StopListening();
        csClient->Port = port;
        if (wasListening)
            StartListening();
    } else if (port != csClient->Port) {
        const bool wasConnected = csClient->Active() || csClient->AttemptUnderWay();
        if (wasConnected)
            csClient->SetActive(false);
        csClient->Port = port;
        if (wasConnected)
            csClient->SetActive(true);
    }
    return csClient->Port;
}

void TcpController::SetProtocol(Protocol chosen)
{
    if (chosen == protocol)
        return;
    protocol = chosen;
    const bool wasConnected =
        role == Role::Client && (csClient->Active() || csClient->AttemptUnderWay());
    if (wasConnected) {
        csClient->SetActive(false);
        csClient->SetActive(true);
    }
}

bool TcpController::PortControlled() const
{
    return Connected() && session->CurrentStage() == ComPortSession::Stage::PortControl;
}

void TcpController::SetLineSettings(const ComPortSession::LineSettings& settings)
{
    session->SetLineSettings(settings);
}

void TcpController::SetRole(Role newRole)
{
    if (newRole == role)
        return;
    Disconnect();
    role = newRole;
    emit StatusChanged();
}

void TcpController::SetListenAddress(const QString& text)
{
    // Another way to write the same address (empty and 0.0.0.0 are both any) moves nothing.
    const bool sameAddress = ListenHostAddress(text) == ListenHostAddress(listenAddress);
    if (text == listenAddress || (sameAddress && ListenHostAddress(text))) {
        listenAddress = text;
        return;
    }
    const bool wasListening = Listening();
    if (wasListening)
        StopListening();
    listenAddress = text;
    if (wasListening)
        StartListening();
}

void TcpController::Connect()
{
    if (role == Role::Server)
        StartListening();
    else
        csClient->SetActive(true);
}

void TcpController::Disconnect()
{
    if (role == Role::Server)
        StopListening();
    else
        csClient->SetActive(false);
}

bool TcpController::Connected() const { return csClient->Active(); }

bool TcpController::Listening() const { return listener->Listening(); }

void TcpController::StartListening()
{
    if (Listening())
        return;
    const std::optional<QHostAddress> address = ListenHostAddress(listenAddress);
    QString fault;
    if (!address)
        fault = QStringLiteral("'%1' is no numeric address; give one of this machine's addresses, "
                               "or 0.0.0.0 for any")
                    .arg(listenAddress);
    else if (!listener->Listen(*address, Port()))
        fault = listener->ErrorText();
    if (!fault.isEmpty()) {
        const QString text = QStringLiteral("Cannot listen on %1: %2").arg(ListenText(), fault);
        emit LinkEvent(text);
        emit Error(0, text);
        return;
    }
    emit LinkEvent(QStringLiteral("Listening on %1").arg(ListenText()));
    emit StatusChanged();
}

void TcpController::StopListening()
{
    if (!Listening() && !csClient->Active())
        return;
    // The peer goes first, so that the record says it before the listener.
    if (csClient->Active())
        csClient->SetActive(false);
    if (Listening()) {
        listener->Close();
        emit LinkEvent(QStringLiteral("Stopped listening on %1").arg(ListenText()));
    }
    emit StatusChanged();
}

void TcpController::OnAccepted(qintptr descriptor)
{
    const QString newcomer = ServerSocket::PeerText(descriptor);
    if (csClient->Active() && !replacePeer) {
        // A listening socket cannot refuse a connection: the newcomer is closed as it arrives.
        ServerSocket::CloseDescriptor(descriptor);
        emit LinkEvent(QStringLiteral("Peer %1 turned away: %2 is connected").arg(newcomer, peer));
        return;
    }
    if (csClient->Active()) {
        replacement = newcomer;
        csClient->SetActive(false);
        replacement.clear();
    }
    peer = newcomer;
    if (!csClient->Adopt(descriptor)) {
        ServerSocket::CloseDescriptor(descriptor);
        emit LinkEvent(
            QStringLiteral("Peer %1 could not be taken: %2").arg(newcomer, csClient->ErrorText()));
    }
}

QString TcpController::ListenText() const
{
    const std::optional<QHostAddress> address = ListenHostAddress(listenAddress);
    if (!address || *address == QHostAddress(QHostAddress::Any))
        return QStringLiteral(":%1").arg(Port());
    if (address->protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address->toString()).arg(Port());
    return QStringLiteral("%1:%2").arg(address->toString()).arg(Port());
}

QString TcpController::StatusText() const
{
    if (role == Role::Client)
        return QStringLiteral("TCPIP Connected");
    if (Connected())
        return QStringLiteral("Peer %1 connected on %2").arg(peer, ListenText());
    return QStringLiteral("Listening on %1").arg(ListenText());
}

QString TcpController::LinkText() const
{
    if (role == Role::Server)
        return QStringLiteral("%1 on %2").arg(peer, ListenText());
    const QString description = session->Description();
    return description.isEmpty() ? Endpoint()
                                 : QStringLiteral("%1 %2").arg(Endpoint(), description);
}

bool TcpController::AttemptUnderWay() const { return csClient->AttemptUnderWay(); }

QString TcpController::Target() const { return csClient->Target(); }

int TcpController::Port() const { return csClient->Port; }

QString TcpController::Endpoint() const
{
    if (role == Role::Server)
        return peer;
    return QStringLiteral("%1:%2").arg(Target()).arg(Port());
}

QString TcpController::EndingText(ClientSocket::Ending how, const QString& reason) const
{
    if (role == Role::Server) {
        switch (how) {
        case ClientSocket::Ending::ClosedByUser:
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
    switch (how) {
    case ClientSocket::Ending::ClosedByUser:
        return QStringLiteral("%1 closed").arg(Endpoint());
    case ClientSocket::Ending::ClosedByPeer:
        // The socket reports a reset the peer sent as the end of its data, like a close.
        return QStringLiteral("%1 closed by the peer").arg(Endpoint());
    case ClientSocket::Ending::Failed:
        break;
    }
    return QStringLiteral("%1 lost: %2").arg(Endpoint(), reason);
}

QString TcpController::AttemptFailureText(int errorCode, const QString& message) const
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

QString TcpController::NotOpenText() const
{
    if (role == Role::Server && Listening())
        return QStringLiteral("TCPIP Socket is not Open: no peer is connected to %1")
            .arg(ListenText());
    return QStringLiteral("TCPIP Socket is not Open");
}

MessageLink::WriteStart TcpController::Write(std::span<const std::uint8_t> message)
{
    // Telnet takes a 0xFF for a command: the device's 0xFF goes doubled, whether or not the server
    // took up port control.
    std::vector<std::uint8_t> escaped;
    std::span<const std::uint8_t> bytes = message;
    if (session->CurrentStage() != ComPortSession::Stage::Off) {
        escaped = ComPortSession::Outgoing(message);
        bytes = escaped;
    }
    if (csClient->Queued() + qint64(bytes.size()) > ClientSocket::SendQueueLimit)
        throw TesterError(QStringLiteral("The peer is not reading: %1 bytes wait to be sent, and "
                                         "this message would make more than %2. Nothing was sent.")
                              .arg(csClient->Queued())
                              .arg(ClientSocket::SendQueueLimit));
    const qint64 accepted = csClient->SendBuf(bytes);
    // The socket takes all or nothing: a refused write sent nothing, and is no sent line.
    if (accepted != qint64(bytes.size()) && role == Role::Server)
        throw TesterError(QStringLiteral("The message could not be sent to peer %1: %2")
                              .arg(peer, csClient->ErrorText()));
    if (accepted != qint64(bytes.size()))
        throw TesterError(QStringLiteral("The message could not be sent to %1 port %2: %3")
                              .arg(Target())
                              .arg(Port())
                              .arg(csClient->ErrorText()));
    return WriteStart::Done;
}

qint64 TcpController::Read(std::uint8_t* buffer, qint64 maximum)
{
    for (;;) {
        // What was decoded and not yet taken goes first, even when the session has ended since.
        if (decodedTaken < decoded.size()) {
            const std::size_t count =
                std::min(decoded.size() - decodedTaken, std::size_t(std::max<qint64>(maximum, 0)));
            std::copy_n(decoded.begin() + std::ptrdiff_t(decodedTaken), count, buffer);
            decodedTaken += count;
            return qint64(count);
        }
        if (session->CurrentStage() == ComPortSession::Stage::Off)
            return csClient->ReceiveBuf(buffer, maximum);
        decoded.clear();
        decodedTaken = 0;
        // As much as the caller takes at most: the data in it is never more.
        received.resize(std::size_t(std::max<qint64>(maximum, 1)));
        const qint64 count = csClient->ReceiveBuf(received.data(), qint64(received.size()));
        if (count <= 0)
            return count;
        // Bytes that were all commands give no data: the socket is read again.
        session->TakeIncoming(std::span(received.data(), std::size_t(count)), decoded);
    }
}
