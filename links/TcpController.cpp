/*
 * Joins a client link, a server link and an RFC 2217 layer over one socket and presents them as a
 * single link. The role decides where calls go: Live() sends reads and writes to the server link,
 * or to the layer in front of the client link. Socket signals are handled here once for both
 * roles, with the texts taken from the link in charge. The socket holds one connection and one
 * port for either role, so the old link must be closed before the role changes.
 */
#include "links/TcpController.h"

#include "conversions/IntegerText.h"
#include "links/Rfc2217Layer.h"
#include "links/TcpClientLink.h"
#include "links/TcpServerLink.h"

// Both links borrow csClient and the layer borrows client, so they must be created in this order.
// Members are initialised in the order the class declares them, which therefore has to stay the
// same.
TcpController::TcpController(QObject* parent)
    : MessageLink(parent)
    , csClient(new ClientSocket(this))
    , client(new TcpClientLink(*csClient, this))
    , server(new TcpServerLink(*csClient, this))
    , rfc2217(new Rfc2217Layer(*client, this))
{
    csClient->setObjectName(QStringLiteral("csClient"));
    client->setObjectName(QStringLiteral("tcpClientLink"));
    server->setObjectName(QStringLiteral("tcpServerLink"));
    rfc2217->setObjectName(QStringLiteral("rfc2217Layer"));
    connect(csClient, &ClientSocket::Connecting, this, [this] { emit Connecting(Target()); });
    connect(csClient, &ClientSocket::Connected, this, [this] {
        // The record gets its connected line before the layer starts, so events the layer raises
        // while starting come after it.
        emit LinkEvent(role == Role::Server ? server->ConnectedText() : client->ConnectedText());
        // A device that calls in speaks no Telnet: COM port control is a client's.
        if (role == Role::Client)
            rfc2217->ConnectionUp(protocol == Protocol::Rfc2217);
        emit StatusChanged();
    });
    connect(csClient, &ClientSocket::Disconnected, this,
        [this](ClientSocket::Ending how, const QString& reason) {
            // Called in both roles, although only a client's connection starts the layer, so
            // ConnectionDown has to cope with an end that had no start.
            rfc2217->ConnectionDown();
            emit LinkEvent(role == Role::Server ? server->EndingText(how, reason)
                                                : client->EndingText(how, reason));
            emit StatusChanged();
        });
    connect(csClient, &ClientSocket::AttemptFailed, this,
        [this](int errorCode, const QString& message) {
            // Attempts belong to the client role, as a server adopts connections already made; the
            // role needs no test here.
            emit LinkEvent(client->AttemptFailureText(errorCode, message));
        });
    // Both roles read and write the one socket: what it says is said once, whichever role is on.
    connect(csClient, &ClientSocket::Read, this, &MessageLink::ReadyRead);
    connect(csClient, &ClientSocket::Written, this, &MessageLink::BytesTaken);
    connect(csClient, &ClientSocket::Error, this, &TcpController::Error);
    connect(csClient, &ClientSocket::Unsent, this, &TcpController::Unsent);
    connect(csClient, &ClientSocket::FinishedClosing, this, &MessageLink::FinishedClosing);
    // The server link's ReadyRead and BytesTaken are left unconnected, because they repeat the
    // socket signals forwarded above and would be heard twice.
    connect(server, &MessageLink::LinkEvent, this, &MessageLink::LinkEvent);
    connect(server, &TcpServerLink::StatusChanged, this, &TcpController::StatusChanged);
    connect(server, &TcpServerLink::Error, this, &TcpController::Error);
    connect(rfc2217, &MessageLink::LinkEvent, this, [this](const QString& text) {
        emit LinkEvent(QStringLiteral("%1: %2").arg(Endpoint(), text));
    });
    connect(rfc2217, &Rfc2217Layer::DescriptionChanged, this, &TcpController::StatusChanged);
    connect(rfc2217, &Rfc2217Layer::LineSettingsDue, this, &TcpController::LineSettingsDue);
    connect(rfc2217, &Rfc2217Layer::ModemLinesChanged, this, &TcpController::ModemLinesChanged);
}

// The children are deleted by the QObject destructor, after this class's members are gone. The
// handlers above use those members, so the connections must be cut here.
TcpController::~TcpController()
{
    // Nothing the closing socket says may reach a handler of a window coming apart.
    csClient->disconnect(this);
    server->disconnect(this);
    rfc2217->disconnect(this);
}

void TcpController::SetAddress(const QString& text)
{
    // A server's peer has nothing to do with the address a client would go to.
    if (role == Role::Client)
        client->SetAddress(text);
    else
        client->KeepAddress(text);
}

int TcpController::SetPort(const QString& text)
{
    // A port outside 1-65535 is as invalid as text that is no number: it must never wrap.
    const std::optional<std::int32_t> parsed = ParseInteger(text.toStdString());
    // "8080" stays 8080, while "0", "70000" and "abc" all give 3040.
    const int port = parsed && *parsed >= 1 && *parsed <= 65535 ? *parsed : DefaultPort;
    if (role == Role::Server)
        server->MoveToPort(port);
    else
        client->MoveToPort(port);
    // Both links store the port in the shared socket, so the client's Port() also holds for a
    // server.
    return Port();
}

void TcpController::SetProtocol(Protocol chosen)
{
    if (chosen == protocol)
        return;
    // Stored before the reconnect, because the Connected handler reads protocol to decide whether
    // the layer negotiates. A server keeps the choice for a later client role.
    protocol = chosen;
    if (role == Role::Client)
        client->Reconnect();
}

bool TcpController::PortControlled() const { return Connected() && rfc2217->PortControlled(); }

void TcpController::SetLineSettings(const ComPortSession::LineSettings& settings)
{
    rfc2217->SetLineSettings(settings);
}

void TcpController::SetRole(Role newRole)
{
    if (newRole == role)
        return;
    // Must run under the old role, which picks the link to close and the wording of the ending.
    // With role changed first, going from server to client would leave the listener open.
    Disconnect();
    role = newRole;
    emit StatusChanged();
}

void TcpController::SetListenAddress(const QString& text) { server->SetListenAddress(text); }

void TcpController::SetReplacePeer(bool replace) { server->SetReplacePeer(replace); }

void TcpController::Connect()
{
    if (role == Role::Server)
        server->StartListening();
    else
        client->Connect();
}

void TcpController::Disconnect()
{
    if (role == Role::Server)
        server->StopListening();
    else
        client->Disconnect();
}

void TcpController::CloseWithGrace()
{
    // The socket goes first: the disconnect after it leaves a connection in its grace alone.
    csClient->CloseWithGrace();
    // Still needed after the socket's own close, which does not touch the listener: a server stops
    // listening here.
    Disconnect();
}

// Holds for both roles, since a server's peer is adopted into the same socket.
bool TcpController::Connected() const { return csClient->Active(); }

bool TcpController::Listening() const { return server->Listening(); }

QString TcpController::StatusText() const
{
    if (role == Role::Client)
        return QStringLiteral("TCPIP Connected");
    return server->StatusText();
}

QString TcpController::LinkText() const
{
    if (role == Role::Server)
        return server->LinkText();
    const QString description = rfc2217->Description();
    return description.isEmpty() ? Endpoint()
                                 : QStringLiteral("%1 %2").arg(Endpoint(), description);
}

bool TcpController::AttemptUnderWay() const { return client->AttemptUnderWay(); }

QString TcpController::Target() const { return client->Target(); }

int TcpController::Port() const { return client->Port(); }

QString TcpController::Endpoint() const
{
    return role == Role::Server ? server->Peer() : client->Endpoint();
}

QString TcpController::NotOpenText() const { return Live().NotOpenText(); }

MessageLink::WriteStart TcpController::Write(std::span<const std::uint8_t> bytes)
{
    return Live().Write(bytes);
}

qint64 TcpController::Read(std::uint8_t* buffer, qint64 maximum)
{
    return Live().Read(buffer, maximum);
}

// NotOpenText, Write and Read choose their link here, so they cannot disagree about the role. The
// server bypasses the layer, which is started for client connections alone.
MessageLink& TcpController::Live() const
{
    // The client's bytes always pass the layer: without port control it hands them on as they are.
    if (role == Role::Server)
        return *server;
    return *rfc2217;
}
