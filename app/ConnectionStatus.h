#pragma once

#include <QObject>
#include <cstdint>

struct WindowUi;
class QTimer;
class SerialController;
class TcpController;
class TrafficRecord;

// Only the link of the page in front may be live. After every change this closes the other one,
// and shows which link is up: the lamps, the status text and the link panel with its byte counts.
class ConnectionStatus : public QObject
{
    Q_OBJECT
public:
    ConnectionStatus(const WindowUi& ui, SerialController* serial, TcpController* tcp,
        const TrafficRecord* record, QObject* parent = nullptr);

    bool SerialInFront() const;
    void Update();
    // Bytes of a message that went out on the live link.
    void CountSent(std::uint64_t bytes);

private:
    void UpdateLinkPanel();

    const WindowUi& ui;
    SerialController* serial;
    TcpController* tcp;
    const TrafficRecord* record;
    QTimer* tmrLinkStatus;
    bool linkWasLive = false;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReadAtLinkUp = 0;
};
