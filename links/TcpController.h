#pragma once

#include "links/ClientSocket.h"
#include "links/ComPortSession.h"
#include "links/MessageLink.h"
#include "links/ModemLines.h"

#include <QString>
#include <optional>

class Rfc2217Layer;
class TcpClientLink;
class TcpServerLink;

// The TCP link as the window knows it, in the role chosen: a client (TcpClientLink, read and
// written through the Rfc2217Layer, which hands raw TCP on as it is) or a server (TcpServerLink).
// Either way one socket carries the connection, with the bounded send queue and the grace a
// closing connection gets to send what waits. What happens is told by signals.
class TcpController : public MessageLink
{
    Q_OBJECT
public:
    static constexpr int DefaultPort = 3040;

    // What the connection carries: the device's bytes as they are, or Telnet with COM port
    // control in front of a serial-over-network server.
    enum class Protocol { RawTcp, Rfc2217 };

    enum class Role { Client, Server };

    explicit TcpController(QObject* parent = nullptr);
    ~TcpController() override;

    // The address box's text: a numeric address or a host name; empty leaves the endpoint as it
    // is. A connection up is closed; an attempt under way goes to the new endpoint at once.
    void SetAddress(const QString& text);
    // The port box's text; anything but a whole number from 1 to 65535 is the default port. A
    // connection or attempt moves to a new port at once. Returns the port in use.
    int SetPort(const QString& text);
    // A new role closes the link of the old one.
    void SetRole(Role role);
    Role CurrentRole() const { return role; }
    // The address a server listens on: a numeric address of this machine, "localhost", or
    // empty or 0.0.0.0 for any. While listening, a new address moves the listener there at once.
    void SetListenAddress(const QString& text);
    // Whether a second peer replaces the one connected, rather than being closed at once.
    void SetReplacePeer(bool replace);
    // Opens the link in its role: connects, or starts listening.
    void Connect();
    // Closes the connection; a server stops listening too.
    void Disconnect();
    // Whether a connection is up: to the server, or from a peer.
    bool Connected() const;
    bool Listening() const;
    // What the status bar says of the link while it is open.
    QString StatusText() const;
    // The link as the link panel names it; with RFC 2217 what the server confirmed too
    // ("host:port RFC 2217 115200 8N1").
    QString LinkText() const;
    bool AttemptUnderWay() const;
    // The endpoint as typed, and the port.
    QString Target() const;
    int Port() const;
    const ClientSocket& Socket() const { return *csClient; }
    // What a client speaks. Counts from the next connection: a client's connection up or under
    // way is made again with it.
    void SetProtocol(Protocol protocol);
    Protocol CurrentProtocol() const { return protocol; }
    // Whether the server controls the far port: its modem lines are known, and the line is set.
    bool PortControlled() const;
    // The far line's settings, sent while the server controls the port.
    void SetLineSettings(const ComPortSession::LineSettings& settings);

    bool IsOpen() const override { return Connected(); }
    bool Engaged() const override { return Connected() || AttemptUnderWay() || Listening(); }
    void Close() override { Disconnect(); }
    // The connection keeps its grace; a server stops listening at once.
    void CloseWithGrace() override;
    bool ClosingWithGrace() const override { return csClient->ClosingWithGrace(); }
    QString NotOpenText() const override;
    WriteStart Write(std::span<const std::uint8_t> bytes) override;
    qint64 CancelWrites() override { return 0; }
    qint64 Read(std::uint8_t* buffer, qint64 maximum) override;
    qint64 QueuedBytes() const override { return csClient->Queued(); }

signals:
    // An attempt began: the status names the endpoint as typed.
    void Connecting(const QString& target);
    // errorCode: the system's error number, or 0 where message says it all (a name that could not
    // be looked up, a port that cannot be listened on).
    void Error(int errorCode, const QString& message);
    // A connection ended with bytes that never reached the peer.
    void Unsent(qint64 bytes);
    // The server took up port control: answer with SetLineSettings.
    void LineSettingsDue();
    // The far line's modem lines; nothing when they are not known.
    void ModemLinesChanged(const std::optional<ModemLineState>& lines);

private:
    // The link of the role chosen, as sending and the record use it.
    MessageLink& Live() const;
    // The endpoint as the record names it: address or name as typed, and port; as a server, the
    // peer.
    QString Endpoint() const;

    ClientSocket* csClient = nullptr;
    TcpClientLink* client = nullptr;
    TcpServerLink* server = nullptr;
    Rfc2217Layer* rfc2217 = nullptr;
    Protocol protocol = Protocol::RawTcp;
    Role role = Role::Client;
};
