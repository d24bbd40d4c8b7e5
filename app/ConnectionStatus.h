#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QTimer;
class LinkSet;
class ModemLinesRow;
class SerialPage;
class TcpPage;
class SerialController;
class TcpController;
class TrafficRecord;

// Shows which link is up: the pages' lamps, the modem lines beside the lamp of the link that has
// them, and the texts of the status bar (the state, and the link with its byte counts). It only
// shows: which link may be live is the set of links' to say.
class ConnectionStatus : public QObject
{
    Q_OBJECT
public:
    ConnectionStatus(const LinkSet& links, const TrafficRecord* record, SerialPage& serialPage,
        TcpPage& tcpPage, ModemLinesRow& modemLines, QObject* parent = nullptr);

    void Update();
    // Bytes of a message that went out on the live link.
    void CountSent(std::uint64_t bytes);

signals:
    // Which link is connected, or none.
    void StatusTextChanged(const QString& text);
    // The live link's line and its byte counts; empty while no link is up.
    void LinkTextChanged(const QString& text);

private:
    void UpdateLinkPanel();

    SerialPage& serialPage;
    TcpPage& tcpPage;
    ModemLinesRow& modemLines;
    const SerialController* serial;
    const TcpController* tcp;
    const TrafficRecord* record;
    QTimer* tmrLinkStatus;
    bool linkWasLive = false;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReadAtLinkUp = 0;
};
