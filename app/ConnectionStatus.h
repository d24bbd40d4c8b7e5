#pragma once

#include <QObject>
#include <cstdint>

struct WindowUi;
class QTimer;
class LinkSet;
class SerialController;
class TcpController;
class TrafficRecord;

// Shows which link is up: the lamps, the status text and the link panel with its byte counts. It
// only shows: which link may be live is the set of links' to say.
class ConnectionStatus : public QObject
{
    Q_OBJECT
public:
    ConnectionStatus(const WindowUi& ui, const LinkSet& links, const TrafficRecord* record,
        QObject* parent = nullptr);

    void Update();
    // Bytes of a message that went out on the live link.
    void CountSent(std::uint64_t bytes);

private:
    void UpdateLinkPanel();

    const WindowUi& ui;
    const SerialController* serial;
    const TcpController* tcp;
    const TrafficRecord* record;
    QTimer* tmrLinkStatus;
    bool linkWasLive = false;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReadAtLinkUp = 0;
};
