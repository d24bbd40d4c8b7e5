#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <span>

// A TCP client as the window's handlers use it: an endpoint given as a host name (looked up without
// blocking) or as a numeric address, and a port; Active only while connected; notifications for
// connecting, connected, disconnected, data waiting and errors.
class ClientSocket : public QObject
{
    Q_OBJECT
public:
    // The most that may wait unsent: a peer that does not read must not grow the program without
    // end.
    static constexpr qint64 SendQueueLimit = 16 * 1024 * 1024;
    // How long a connection the user ends may go on sending what waits.
    static constexpr int CloseGraceMs = 2000;

    // How a connection ended: the peer closed (or reset) it, the user closed it, or it failed.
    enum class Ending { ClosedByPeer, ClosedByUser, Failed };

    explicit ClientSocket(QObject* parent = nullptr);
    ~ClientSocket() override;

    QString Host;
    QString Address;
    int Port = 3040;
    // How long an attempt (the name's look-up included) may take before it is given up with
    // ETIMEDOUT; without it, a peer that never answers holds the attempt for about two minutes.
    int ConnectTimeoutMs = 10000;
    // The endpoint as typed: the host name, or the address when no name is set.
    const QString& Target() const { return Host.isEmpty() ? Address : Host; }

    bool Active() const { return connected; }
    // Whether an attempt is under way: a name being looked up or a connection being made.
    bool AttemptUnderWay() const;
    // true starts a connection unless one is up; an attempt under way is abandoned and begun
    // anew, so that it goes to the endpoint set now. false closes the connection (with the
    // disconnect notification when it was connected) or abandons an attempt. A connection with
    // bytes still waiting is closed once they have gone, or cut after CloseGraceMs.
    void SetActive(bool active);
    // Closes as the program ends: a connection goes on sending what waits, in the program and in
    // the system, until the peer has acknowledged all of it or CloseGraceMs have passed, and stays
    // Active meanwhile. What has not gone by then is said by Unsent before the connection is cut
    // and Disconnected follows. FinishedClosing follows once the socket is down; with no connection
    // up it is down at once, and FinishedClosing is not said.
    void CloseWithGrace();
    // Whether CloseWithGrace is still waiting for what was sent to go.
    bool ClosingWithGrace() const { return closingWithGrace; }
    // Takes over a connection a listener accepted, as if this socket had made it; a connection
    // still closing is cut first. Says whether the descriptor was taken; one that was not is the
    // caller's to close.
    bool Adopt(qintptr descriptor);

    // Raises TesterError when queueing that many more bytes would pass SendQueueLimit: the peer
    // is not reading.
    void CheckRoomFor(qint64 bytes) const;
    // Queues every byte for sending; returns the number accepted.
    qint64 SendBuf(std::span<const std::uint8_t> bytes);
    // The same for bytes of the link's own protocol rather than the user's: they are never said
    // as the user's bytes not sent.
    qint64 SendControl(std::span<const std::uint8_t> bytes);
    // The protocol's bytes among those queued that the system has not taken yet.
    qint64 QueuedControl() const;
    // What the socket said of its last failure.
    QString ErrorText() const { return socket.errorString(); }
    // The bytes queued that the system has not taken yet.
    qint64 Queued() const { return socket.bytesToWrite(); }
    // Up to maximum bytes that have already arrived; never waits.
    qint64 ReceiveBuf(std::uint8_t* buffer, qint64 maximum);

signals:
    void Connecting();
    void Connected();
    // A connection ended: reason is the system's words where it failed, empty otherwise.
    void Disconnected(ClientSocket::Ending how, const QString& reason);
    // An attempt ended without a connection; Error follows.
    void AttemptFailed(int errorCode, const QString& message);
    void Read();
    // The system took queued bytes.
    void Written();
    // errorCode is the system's error number, or 0 for a host name that could not be looked up;
    // message describes the failure.
    void Error(int errorCode, const QString& message);
    // A connection ended with bytes of the user's that never reached the peer.
    void Unsent(qint64 bytes);
    // CloseWithGrace's wait is over: the socket is down.
    void FinishedClosing();

private:
    // A stretch of the protocol's bytes, by their places in what this connection sent.
    struct ControlStretch
    {
        qint64 begin = 0;
        qint64 end = 0;
    };
    qint64 Queue(std::span<const std::uint8_t> bytes);
    // The place in the stream of the first byte the system has not taken.
    qint64 QueueStart() const { return streamEnd - socket.bytesToWrite(); }
    // The protocol's bytes from place from to the end of what was queued.
    qint64 ControlBytesFrom(qint64 from) const;
    // How many bytes the system holds that the peer has not acknowledged: those not sent yet and
    // those sent that may still be lost with the connection; 0 when it cannot say.
    int SystemHeld() const;
    // Forgets the stretches that have left the system too, so that they never pile up.
    void ForgetSentControl();
    // The user's bytes among the last unsent ones of the stream.
    qint64 UserBytesAmongLast(qint64 unsent) const;

    void OnStateChanged(QAbstractSocket::SocketState state);
    void OnConnected();
    void OnDisconnected();
    // How the connection about to be closed ended, for the disconnect notification.
    void ExpectEnding(Ending how, const QString& reason = {});
    void OnError(QAbstractSocket::SocketError error);
    void OnConnectTimeout();
    // Cuts the connection, saying how many bytes it leaves unsent.
    void Cut();
    // The grace of a closing connection has passed: what has not gone is dropped with it.
    void OnGraceOver();
    // Closes in order once everything has reached the peer, while CloseWithGrace waits.
    void CheckDrained();

    QTcpSocket socket;
    // Places in this connection's stream: where the next byte queued goes, and where the
    // protocol's bytes lie that may not have left yet, oldest first, adjoining ones merged.
    qint64 streamEnd = 0;
    std::deque<ControlStretch> controlStretches;
    QTimer closeGrace;
    // Looks at the system's queue while CloseWithGrace waits: the system says nothing when it
    // empties.
    QTimer drainWatch;
    bool closingWithGrace = false;
    QTimer connectTimeout;
    bool connected = false;
    // How the connection that ends next ended, when it is not the peer's doing.
    Ending ending = Ending::ClosedByPeer;
    QString endingReason;
};
