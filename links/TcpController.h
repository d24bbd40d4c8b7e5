#pragma once

#include "links/ClientSocket.h"
#include "links/MessageLink.h"

#include <QString>

// The TCP client link: the endpoint as typed, connecting with a time-out, the bounded send queue
// and the grace a closing connection gets to send what waits. What happens is told by signals.
class TcpController : public MessageLink
{
    Q_OBJECT
public:
    static constexpr int DefaultPort = 3040;

    explicit TcpController(QObject* parent = nullptr);
    ~TcpController() override;

    // The address box's text: a numeric address or a host name; empty leaves the endpoint as it
    // is. A connection up is closed; an attempt under way goes to the new endpoint at once.
    void SetAddress(const QString& text);
    // The port box's text; anything but a whole number from 1 to 65535 is the default port. A
    // connection or attempt moves to a new port at once. Returns the port in use.
    int SetPort(const QString& text);
    void Connect();
    void Disconnect();
    bool Connected() const;
    bool AttemptUnderWay() const;
    // The endpoint as typed, and the port.
    QString Target() const;
    int Port() const;
    const ClientSocket& Socket() const { return *csClient; }

    bool IsOpen() const override { return Connected(); }
    QString NotOpenText() const override;
    WriteStart Write(std::span<const std::uint8_t> bytes) override;
    qint64 CancelWrites() override { return 0; }
    qint64 Read(std::uint8_t* buffer, qint64 maximum) override;
    qint64 QueuedBytes() const override { return csClient->Queued(); }

signals:
    // An attempt began: the status names the endpoint as typed.
    void Connecting(const QString& target);
    void StatusChanged();
    // errorCode: the system's error number, or 0 for a name that could not be looked up.
    void Error(int errorCode, const QString& message);
    // A connection ended with bytes that never reached the peer.
    void Unsent(qint64 bytes);

private:
    // The endpoint as the record names it: address or name as typed, and port.
    QString Endpoint() const;
    QString EndingText(ClientSocket::Ending how, const QString& reason) const;
    QString AttemptFailureText(int errorCode, const QString& message) const;

    ClientSocket* csClient = nullptr;
};
