/*
 * Reads the state of the serial and TCP controllers and turns it into lamps, status texts and byte
 * counts. Nothing here listens to the controllers, so Update must be called when a link's state
 * changes; while a link is connected, a timer refreshes just the link text. Sent bytes come in
 * through CountSent, and received ones are read from the record as the growth since the link came
 * up.
 */
#include "app/ConnectionStatus.h"

#include "app/ModemLinesRow.h"
#include "app/SerialPage.h"
#include "app/TcpPage.h"
#include "links/ClientSocket.h"
#include "links/LinkSet.h"
#include "links/SerialController.h"
#include "links/SerialSettingsText.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"

#include <QTimer>
#include <algorithm>

// The casts are unchecked: links must hold a SerialController under Serial and a TcpController
// under Tcp. The controllers, the record and the widgets are not owned and must outlive this
// object's use of them.
ConnectionStatus::ConnectionStatus(const LinkSet& links, const TrafficRecord* trafficRecord,
    SerialPage& serialLinkPage, TcpPage& tcpLinkPage, ModemLinesRow& modemLinesRow, QObject* parent)
    : QObject(parent)
    , serialPage(serialLinkPage)
    , tcpPage(tcpLinkPage)
    , modemLines(modemLinesRow)
    , serial(static_cast<const SerialController*>(links.Link(LinkKind::Serial)))
    , tcp(static_cast<const TcpController*>(links.Link(LinkKind::Tcp)))
    , record(trafficRecord)
    , tmrLinkStatus(new QTimer(this))
{
    tmrLinkStatus->setObjectName(QStringLiteral("tmrLinkStatus"));
    tmrLinkStatus->setInterval(250);
    connect(tmrLinkStatus, &QTimer::timeout, this, &ConnectionStatus::UpdateLinkPanel);
    serialPage.HoldModemLines(modemLines);
}

void ConnectionStatus::Update()
{
    QString text;
    if (serial->Connected()) {
        serialPage.SetLamp(true);
        text = QStringLiteral("Serial Port Connected");
    } else if (tcp->Connected() || tcp->Listening()) {
        // A server's lamp is green while it listens, with a peer or without.
        tcpPage.SetLamp(true);
        text = tcp->StatusText();
    } else {
        serialPage.SetLamp(false);
        tcpPage.SetLamp(false);
        text = QStringLiteral("No Active Connections");
    }
    emit StatusTextChanged(text);
    // The modem lines show beside the lamp of the live link that has them.
    if (tcp->PortControlled())
        tcpPage.HoldModemLines(modemLines);
    else
        serialPage.HoldModemLines(modemLines);
    modemLines.setVisible(serial->Connected() || tcp->PortControlled());

    const bool live = serial->Connected() || tcp->Connected();
    // Only the step from down to up resets the counts, so an Update during a connection keeps
    // them. The record's own counter runs on: if it stood at 500 then and reads 620 now, 120 is
    // shown as received.
    if (live && !linkWasLive) {
        bytesSent = 0;
        bytesReadAtLinkUp = record->BytesRead();
        tmrLinkStatus->start();
    } else if (!live) {
        tmrLinkStatus->stop();
    }
    linkWasLive = live;
    UpdateLinkPanel();
}

void ConnectionStatus::CountSent(std::uint64_t bytes) { bytesSent += bytes; }

void ConnectionStatus::UpdateLinkPanel()
{
    QString link;
    if (serial->Connected()) {
        link = serial->LineDescription();
    } else if (tcp->Connected()) {
        link = tcp->LinkText();
    }
    // Sent counts what the system took: a TCP message is handed over whole at once, and what the
    // socket still holds has not gone yet.
    const std::uint64_t heldBack =
        tcp->Connected() ? std::uint64_t(std::max<qint64>(tcp->Socket().Queued(), 0)) : 0;
    // With 100 bytes counted and 30 still queued, 70 is shown. If the queue holds more than was
    // counted, the unsigned subtraction would wrap to a huge number, so 0 is shown.
    const std::uint64_t taken = bytesSent > heldBack ? bytesSent - heldBack : 0;
    emit LinkTextChanged(link.isEmpty() ? QString()
                                        : QStringLiteral("%1  ·  sent %2 B  ·  received %3 B")
                                              .arg(link)
                                              .arg(taken)
                                              .arg(record->BytesRead() - bytesReadAtLinkUp));
}
