/*
 * Runs a listening TCP socket and passes each accepted connection on as a raw descriptor. A new
 * connection travels from QTcpServer through DescriptorListener's callback into the Accepted
 * signal, without a QTcpSocket being built for it. Listen and Close work on the one listener the
 * object owns, while the static helpers need just a descriptor. A refused Listen leaves its reason
 * in errorNumber and errorText, which stay until a later Listen succeeds or is refused for another
 * reason.
 */
#include "links/ServerSocket.h"

#include <QTcpServer>

#include <cerrno>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// QTcpServer wraps each connection in a socket of its own; the link keeps one socket for every
// connection, so it takes the descriptor itself.
class DescriptorListener : public QTcpServer
{
public:
    explicit DescriptorListener(std::function<void(qintptr)> accepted)
        : onAccepted(std::move(accepted))
    {
    }

protected:
    // The base version would build a QTcpSocket and queue it as pending. It is not called here, so
    // nothing owns the descriptor until the callback's receiver adopts or closes it.
    void incomingConnection(qintptr descriptor) override { onAccepted(descriptor); }

private:
    std::function<void(qintptr)> onAccepted;
};

} // namespace

ServerSocket::ServerSocket(QObject* parent)
    : QObject(parent)
    , listener(std::make_unique<DescriptorListener>(
          [this](qintptr descriptor) { emit Accepted(descriptor); }))
{
}

ServerSocket::~ServerSocket() { listener->close(); }

bool ServerSocket::Listen(const QHostAddress& address, int port)
{
    // QTcpServer does not listen anew while it is already listening, so the old listener has to go
    // before a second Listen can work.
    listener->close();
    // The cast keeps the low 16 bits, so callers must pass a port that fits: 65537 would turn into
    // 1.
    if (listener->listen(address, quint16(port))) {
        errorNumber = 0;
        errorText.clear();
        return true;
    }
    const QString portText = QString::number(port);
    switch (listener->serverError()) {
    case QAbstractSocket::AddressInUseError:
        errorNumber = EADDRINUSE;
        errorText = QStringLiteral("port %1 is already in use by another program").arg(portText);
        break;
    case QAbstractSocket::SocketAccessError:
        errorNumber = EACCES;
        errorText = QStringLiteral("no permission to listen on port %1 (ports below 1024 need "
                                   "the right to bind privileged ports)")
                        .arg(portText);
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        errorNumber = EADDRNOTAVAIL;
        errorText = QStringLiteral("%1 is no address of this machine").arg(address.toString());
        break;
    default:
        // Refusals without a case above share EIO; Qt's own text carries the detail.
        errorNumber = EIO;
        errorText = listener->errorString();
        break;
    }
    return false;
}

void ServerSocket::Close() { listener->close(); }

bool ServerSocket::Listening() const { return listener->isListening(); }

QString ServerSocket::PeerText(qintptr descriptor)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return QStringLiteral("(unknown peer)");
    QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    quint16 port = 0;
    // Ports are stored in network byte order: the bytes 0x0B 0xE0 become 3040 through ntohs.
    // Another family leaves the port at 0.
    if (peer.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    // A listener on any address takes IPv4 peers as mapped IPv6 ones; they are shown as typed.
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        address = QHostAddress(ipv4);
    // Brackets keep the colons of an IPv6 address apart from the one before the port, as in
    // [::1]:3040.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

void ServerSocket::CloseDescriptor(qintptr descriptor) { ::close(int(descriptor)); }
