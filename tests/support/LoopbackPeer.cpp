#include "LoopbackPeer.h"

#include <QTcpSocket>

LoopbackPeer::LoopbackPeer(const QHostAddress& address, int port)
{
    server.listen(address, quint16(port));
}

QTcpSocket* LoopbackPeer::WaitForConnection(int timeoutMs)
{
    if (!server.hasPendingConnections() && !server.waitForNewConnection(timeoutMs))
        return nullptr;
    return server.nextPendingConnection();
}

int LoopbackPeer::UnusedPort()
{
    // The system hands out a free port and takes it back when the probe closes; it does not hand
    // the same one out again at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
