#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>

class QTcpServer;

// A listening TCP socket that hands every connection it accepts over as a bare descriptor, so
// that the link can take it into its own socket, or close it, as it decides.
class ServerSocket : public QObject
{
    Q_OBJECT
public:
    explicit ServerSocket(QObject* parent = nullptr);
    ~ServerSocket() override;

    // Starts listening; on a refusal says why in ErrorText and ErrorNumber and returns false.
    bool Listen(const QHostAddress& address, int port);
    void Close();
    bool Listening() const;
    // The system's error number of the last refusal, and the words for it.
    int ErrorNumber() const { return errorNumber; }
    const QString& ErrorText() const { return errorText; }

    // The far end of an accepted descriptor as address:port, an IPv6 address in brackets.
    static QString PeerText(qintptr descriptor);
    static void CloseDescriptor(qintptr descriptor);

signals:
    // A connection was accepted: descriptor is the receiver's to take or to close.
    void Accepted(qintptr descriptor);

private:
    std::unique_ptr<QTcpServer> listener;
    int errorNumber = 0;
    QString errorText;
};
