#pragma once

#include "links/ClientSocket.h"
#include "links/MessageLink.h"

#include <QString>

// The TCP link as a client: the endpoint as typed, a host name or a numeric address, and a port;
// the socket looks the name up without blocking and gives an attempt up after its time-out. The
// socket is lent by the owner, who shares it with the server's role.
class TcpClientLink : public MessageLink
{
    Q_OBJECT
public:
    // socket outlives this link.
    explicit TcpClientLink(ClientSocket& socket, QObject* parent = nullptr);

    // The address box's text: a numeric address or a host name; empty leaves the endpoint as it
    // is. A connection up is closed; an attempt under way goes to the new endpoint at once.
    void SetAddress(const QString& text);
    // The same, while the socket carries a server's peer: the endpoint is kept for later, and
    // nothing moves.
    void KeepAddress(const QString& text);
    // A connection or attempt moves to the new port at once.
    void MoveToPort(int port);
    void Connect() { socket.SetActive(true); }
    void Disconnect() { socket.SetActive(false); }
    // A connection up or under way is made again, to take up what changed.
    void Reconnect();
    bool AttemptUnderWay() const { return socket.AttemptUnderWay(); }

    // The endpoint as typed, and the port.
    QString Target() const { return socket.Target(); }
    int Port() const { return socket.Port; }
    // As the record names it: address or name as typed, and port.
    QString Endpoint() const;
    // What the record says when the connection comes up, ends, or could not be made.
    QString ConnectedText() const;
    QString EndingText(ClientSocket::Ending how, const QString& reason) const;
    QString AttemptFailureText(int errorCode, const QString& message) const;

    bool IsOpen() const override { return socket.Active(); }
    bool Engaged() const override { return IsOpen() || AttemptUnderWay(); }
    void Close() override { Disconnect(); }
    QString NotOpenText() const override;
    WriteStart Write(std::span<const std::uint8_t> bytes) override;
    WriteStart WriteControl(std::span<const std::uint8_t> bytes) override;
    qint64 CancelWrites() override { return 0; }
    qint64 Read(std::uint8_t* buffer, qint64 maximum) override;
    qint64 QueuedBytes() const override { return socket.Queued(); }
    qint64 QueuedControlBytes() const override { return socket.QueuedControl(); }

private:
    // Throws when the socket did not take all of what was handed over.
    void CheckTaken(qint64 taken, std::size_t handedOver) const;

    ClientSocket& socket;
};
