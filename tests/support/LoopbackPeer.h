#pragma once

#include <QHostAddress>
#include <QTcpServer>

class QTcpSocket;

// The device at the far end of a TCP link: a server on a loopback address whose accepted
// connections the test reads and writes on its own thread. It owns them: they go with it.
class LoopbackPeer
{
public:
    // Listens on a free port unless one is given.
    explicit LoopbackPeer(const QHostAddress& address = QHostAddress::LocalHost, int port = 0);
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool IsListening() const { return server.isListening(); }
    int Port() const { return server.serverPort(); }
    // The next connection, waiting up to timeoutMs for it to arrive; nullptr when none came.
    QTcpSocket* WaitForConnection(int timeoutMs = 3000);

    // A port on 127.0.0.1 that nothing listens on just now: a connect to it is refused.
    static int UnusedPort();

private:
    QTcpServer server;
};
