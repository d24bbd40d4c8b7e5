#pragma once

#include "links/ClientSocket.h"
#include "links/MessageLink.h"

#include <QString>

class ServerSocket;

// The TCP link as a server: listening on an address of this machine for one peer at a time. A
// second peer is turned away, or replaces the one connected when that is chosen. The peer is
// taken into the socket the owner lends, which it shares with the client's role.
class TcpServerLink : public MessageLink
{
    Q_OBJECT
public:
    // socket outlives this link.
    explicit TcpServerLink(ClientSocket& socket, QObject* parent = nullptr);
    ~TcpServerLink() override;

    // A numeric address of this machine, "localhost", or empty or 0.0.0.0 for any. While
    // listening, a new address moves the listener there at once.
    void SetListenAddress(const QString& text);
    // Whether a second peer replaces the one connected, rather than being closed at once.
    void SetReplacePeer(bool replace) { replacePeer = replace; }
    // While listening, the listener moves to the new port at once.
    void MoveToPort(int port);
    void StartListening();
    // Closes the peer's connection and stops listening.
    void StopListening();
    bool Listening() const;

    // Where it listens, as the status and the record say it: ":3040" for any address.
    QString ListenText() const;
    // The peer connected, or that was last, as address:port.
    const QString& Peer() const { return peer; }
    // What the status bar says while it listens, and the link as the link panel names it.
    QString StatusText() const;
    QString LinkText() const;
    // What the record says when a peer's connection comes up or ends.
    QString ConnectedText() const;
    QString EndingText(ClientSocket::Ending how, const QString& reason) const;

    bool IsOpen() const override { return socket.Active(); }
    bool Engaged() const override { return IsOpen() || Listening(); }
    void Close() override { StopListening(); }
    QString NotOpenText() const override;
    WriteStart Write(std::span<const std::uint8_t> bytes) override;
    qint64 CancelWrites() override { return 0; }
    qint64 Read(std::uint8_t* buffer, qint64 maximum) override;
    qint64 QueuedBytes() const override { return socket.Queued(); }

    // StatusChanged: it began or stopped listening.

signals:
    // It cannot listen where it is told: message says why.
    void Error(int errorCode, const QString& message);

private:
    void OnAccepted(qintptr descriptor);

    ClientSocket& socket;
    ServerSocket* listener = nullptr;
    QString listenAddress;
    bool replacePeer = false;
    QString peer;
    // The newcomer that is taking the connected peer's place, while that one closes.
    QString replacement;
};
