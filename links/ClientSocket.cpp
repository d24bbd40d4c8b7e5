#include "links/ClientSocket.h"

#include "rules/TesterError.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <linux/sockios.h>

namespace {

// What one notification hands over at most: a flood is taken in steps that leave the window free
// to answer in between, and TCP holds the sender back meanwhile.
constexpr qint64 ReadBufferLimit = 1024 * 1024;

// How many of the protocol's bytes may wait for the event loop before they are pushed on.
constexpr qint64 ControlFlushSize = 16 * 1024;

// How often the system's queue is looked at while a closing connection drains.
constexpr int DrainWatchMs = 20;

// QAbstractSocket reports its own error kinds; the user sees the system's error numbers.
int SystemErrorNumber(QAbstractSocket::SocketError error, const QString& message)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return ECONNRESET;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::NetworkError:
        // Qt gives both the same kind and tells them apart only in its text, in the language it
        // was loaded with: compare with that text, not with the English one.
        return message.contains(
                   QCoreApplication::translate("QNativeSocketEngine", "Host unreachable"))
            ? EHOSTUNREACH
            : ENETUNREACH;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return EMFILE;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return EAFNOSUPPORT;
    default:
        return EIO;
    }
}

} // namespace

ClientSocket::ClientSocket(QObject* parent)
    : QObject(parent)
    , socket(this)
{
    socket.setReadBufferSize(ReadBufferLimit);
    connect(&socket, &QTcpSocket::stateChanged, this, &ClientSocket::OnStateChanged);
    connect(&socket, &QTcpSocket::connected, this, &ClientSocket::OnConnected);
    connect(&socket, &QTcpSocket::disconnected, this, &ClientSocket::OnDisconnected);
    connect(&socket, &QTcpSocket::readyRead, this, &ClientSocket::Read);
    connect(&socket, &QTcpSocket::bytesWritten, this, &ClientSocket::Written);
    connect(&socket, &QTcpSocket::errorOccurred, this, &ClientSocket::OnError);
    closeGrace.setSingleShot(true);
    closeGrace.setInterval(CloseGraceMs);
    connect(&closeGrace, &QTimer::timeout, this, &ClientSocket::OnGraceOver);
    drainWatch.setInterval(DrainWatchMs);
    connect(&drainWatch, &QTimer::timeout, this, &ClientSocket::CheckDrained);
    connectTimeout.setSingleShot(true);
    connect(&connectTimeout, &QTimer::timeout, this, &ClientSocket::OnConnectTimeout);
}

ClientSocket::~ClientSocket()
{
    // The socket closes as it goes, after the members it would notify.
    socket.disconnect(this);
}

bool ClientSocket::AttemptUnderWay() const
{
    const QAbstractSocket::SocketState state = socket.state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}

void ClientSocket::SetActive(bool active)
{
    if (active) {
        // A new connection does not wait for the old one to finish sending.
        if (closeGrace.isActive())
            Cut();
        if (AttemptUnderWay())
            socket.abort();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            return;
        connectTimeout.start(ConnectTimeoutMs);
        socket.connectToHost(Target(), static_cast<quint16>(Port));
        return;
    }
    connectTimeout.stop();
    if (closeGrace.isActive())
        return;
    if (connected && socket.bytesToWrite() > 0) {
        // The user is done with the connection, not with what was sent on it: it closes once the
        // bytes have gone, or is cut after the grace period.
        closeGrace.start();
        ExpectEnding(Ending::ClosedByUser);
        socket.disconnectFromHost();
        OnDisconnected();
        return;
    }
    // Nothing waits in the program: the connection closes in order, and the system delivers what
    // it still holds, as it always has.
    closeGrace.stop();
    ExpectEnding(Ending::ClosedByUser);
    socket.abort();
    OnDisconnected();
}

void ClientSocket::CloseWithGrace()
{
    if (closingWithGrace)
        return;
    if (!connected && !closeGrace.isActive()) {
        SetActive(false);
        return;
    }
    closingWithGrace = true;
    connectTimeout.stop();
    // A connection the user closed already goes on with the grace it has; one still up gets its
    // own, and stays up, so that what the peer still says is recorded and the record says the
    // connection closed once it has.
    if (connected) {
        ExpectEnding(Ending::ClosedByUser);
        closeGrace.start();
    }
    drainWatch.start();
    CheckDrained();
}

void ClientSocket::CheckDrained()
{
    if (!closingWithGrace)
        return;
    if (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() == 0
        && SystemHeld() == 0) {
        // The peer has acknowledged every byte: nothing is lost by closing now.
        closeGrace.stop();
        socket.abort();
        OnDisconnected();
    }
    if (socket.state() != QAbstractSocket::UnconnectedState)
        return;
    closingWithGrace = false;
    drainWatch.stop();
    emit FinishedClosing();
}

void ClientSocket::OnGraceOver()
{
    Cut();
    // A connection closing with grace is said to be closed only now, after what it did not send.
    OnDisconnected();
    CheckDrained();
}

bool ClientSocket::Adopt(qintptr descriptor)
{
    if (closeGrace.isActive())
        Cut();
    connectTimeout.stop();
    if (connected)
        return false;
    socket.abort();
    if (!socket.setSocketDescriptor(descriptor))
        return false;
    OnConnected();
    return true;
}

void ClientSocket::Cut()
{
    closeGrace.stop();
    const int systemHeld = SystemHeld();
    // Only the user's bytes are said: the protocol's answers were never the user's to send. Bytes
    // on their way that the peer has not acknowledged count as not sent: the reset may lose them.
    const qint64 unsent = UserBytesAmongLast(socket.bytesToWrite() + systemHeld);
    controlStretches.clear();
    // Said before the connection goes, so that the record has it before the connection's end.
    if (unsent > 0)
        emit Unsent(unsent);
    if (systemHeld > 0) {
        // What the system still holds goes with the connection: a reset drops it at once, rather
        // than leaving the system to send it in the background, maybe in part. With nothing left
        // to send the connection closes in order, as it always has.
        const linger resetOnClose { 1, 0 };
        ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &resetOnClose,
            sizeof resetOnClose);
    }
    socket.abort();
}

int ClientSocket::SystemHeld() const
{
    const int descriptor = int(socket.socketDescriptor());
    int systemHeld = 0;
    if (socket.state() == QAbstractSocket::UnconnectedState || descriptor < 0
        || ::ioctl(descriptor, SIOCOUTQ, &systemHeld) != 0)
        return 0;
    return systemHeld;
}

void ClientSocket::CheckRoomFor(qint64 bytes) const
{
    if (Queued() + bytes > SendQueueLimit)
        throw TesterError(QStringLiteral("The peer is not reading: %1 bytes wait to be sent, and "
                                         "this message would make more than %2. Nothing was sent.")
                              .arg(Queued())
                              .arg(SendQueueLimit));
}

qint64 ClientSocket::SendBuf(std::span<const std::uint8_t> bytes) { return Queue(bytes); }

qint64 ClientSocket::SendControl(std::span<const std::uint8_t> bytes)
{
    ForgetSentControl();
    const qint64 begin = streamEnd;
    const qint64 written = Queue(bytes);
    if (written <= 0)
        return written;
    if (!controlStretches.empty() && controlStretches.back().end == begin)
        controlStretches.back().end = streamEnd;
    else
        controlStretches.push_back({ begin, streamEnd });
    // A long run of answers to one read goes to the system as it grows, not once the event loop
    // comes round: only what the peer leaves unread is to wait.
    if (QueuedControl() >= ControlFlushSize)
        socket.flush();
    return written;
}

qint64 ClientSocket::QueuedControl() const { return ControlBytesFrom(QueueStart()); }

qint64 ClientSocket::Queue(std::span<const std::uint8_t> bytes)
{
    const qint64 written =
        socket.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    if (written > 0)
        streamEnd += written;
    return written;
}

qint64 ClientSocket::ControlBytesFrom(qint64 from) const
{
    qint64 count = 0;
    for (auto stretch = controlStretches.rbegin();
         stretch != controlStretches.rend() && stretch->end > from; ++stretch)
        count += stretch->end - std::max(stretch->begin, from);
    return count;
}

void ClientSocket::ForgetSentControl()
{
    if (controlStretches.empty())
        return;
    const qint64 gone = QueueStart() - SystemHeld();
    while (!controlStretches.empty() && controlStretches.front().end <= gone)
        controlStretches.pop_front();
}

qint64 ClientSocket::UserBytesAmongLast(qint64 unsent) const
{
    return unsent - ControlBytesFrom(streamEnd - unsent);
}

qint64 ClientSocket::ReceiveBuf(std::uint8_t* buffer, qint64 maximum)
{
    return socket.read(reinterpret_cast<char*>(buffer), maximum);
}

void ClientSocket::OnStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectingState)
        emit Connecting();
}

void ClientSocket::OnConnected()
{
    connectTimeout.stop();
    // Each send leaves as a segment of its own: merged sends would mislead the framing of the
    // device under test.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    streamEnd = 0;
    controlStretches.clear();
    connected = true;
    emit Connected();
}

void ClientSocket::OnDisconnected()
{
    // A connection closing after its grace began has sent everything it held.
    if (socket.state() == QAbstractSocket::UnconnectedState)
        closeGrace.stop();
    if (!connected)
        return;
    connected = false;
    const Ending how = std::exchange(ending, Ending::ClosedByPeer);
    emit Disconnected(how, std::exchange(endingReason, QString()));
}

void ClientSocket::ExpectEnding(Ending how, const QString& reason)
{
    // The socket may say it disconnected while it is being closed, before the caller could.
    if (connected) {
        ending = how;
        endingReason = reason;
    }
}

void ClientSocket::OnConnectTimeout()
{
    if (!AttemptUnderWay())
        return;
    socket.abort();
    const QString message = QStringLiteral("No answer from %1 port %2 within %3 ms")
                                .arg(Target())
                                .arg(Port)
                                .arg(ConnectTimeoutMs);
    emit AttemptFailed(ETIMEDOUT, message);
    emit Error(ETIMEDOUT, message);
}

void ClientSocket::OnError(QAbstractSocket::SocketError error)
{
    if (!connected)
        connectTimeout.stop();
    // The peer closing the connection is a disconnect, not a failure; but what was still waiting to
    // go to it is lost, and said so.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        const qint64 unsent = UserBytesAmongLast(socket.bytesToWrite());
        closeGrace.stop();
        if (unsent > 0)
            emit Unsent(unsent);
        return;
    }
    if (error == QAbstractSocket::HostNotFoundError) {
        // A text taken for an address (such as 10.0.0.300) is looked up as a name too.
        const QString message = QStringLiteral("Host not found: %1").arg(Target());
        emit AttemptFailed(0, message);
        emit Error(0, message);
        return;
    }
    const QString message = socket.errorString();
    const int errorNumber = SystemErrorNumber(error, message);
    // A failed attempt leaves the socket unconnected; a failure on a live connection ends it.
    if (connected || closeGrace.isActive()) {
        ExpectEnding(Ending::Failed, message);
        Cut();
        OnDisconnected();
    } else {
        emit AttemptFailed(errorNumber, message);
    }
    emit Error(errorNumber, message);
}
