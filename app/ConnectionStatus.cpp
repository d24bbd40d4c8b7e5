#include "app/ConnectionStatus.h"

#include "app/WindowUi.h"
#include "links/ClientSocket.h"
#include "links/LinkSet.h"
#include "links/SerialController.h"
#include "links/SerialSettingsText.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

ConnectionStatus::ConnectionStatus(const WindowUi& windowUi, const LinkSet& links,
    const TrafficRecord* trafficRecord, QObject* parent)
    : QObject(parent)
    , ui(windowUi)
    , serial(static_cast<const SerialController*>(links.Link(LinkKind::Serial)))
    , tcp(static_cast<const TcpController*>(links.Link(LinkKind::Tcp)))
    , record(trafficRecord)
    , tmrLinkStatus(new QTimer(this))
{
    tmrLinkStatus->setObjectName(QStringLiteral("tmrLinkStatus"));
    tmrLinkStatus->setInterval(250);
    connect(tmrLinkStatus, &QTimer::timeout, this, &ConnectionStatus::UpdateLinkPanel);
}

void ConnectionStatus::Update()
{
    QString text;
    if (serial->Connected()) {
        ui.btnSerialConnected->setVisible(true);
        text = QStringLiteral("Serial Port Connected");
    } else if (tcp->Connected() || tcp->Listening()) {
        // A server's lamp is green while it listens, with a peer or without.
        ui.btnTCPIPConnected->setVisible(true);
        text = tcp->StatusText();
    } else {
        ui.btnSerialConnected->setVisible(false);
        ui.btnTCPIPConnected->setVisible(false);
        text = QStringLiteral("No Active Connections");
    }
    ui.sbMainPanel0->setText(text);
    ui.btnSerialNotConnected->setVisible(ui.btnSerialConnected->isHidden());
    ui.btnTCPIPNotConnected->setVisible(ui.btnTCPIPConnected->isHidden());
    // The modem lines show beside the lamp of the live link that has them.
    QHBoxLayout* lampRow = tcp->PortControlled() ? ui.tcpipLampRow : ui.serialLampRow;
    if (lampRow->indexOf(ui.modemLinesRow) < 0) {
        (lampRow == ui.tcpipLampRow ? ui.serialLampRow : ui.tcpipLampRow)
            ->removeWidget(ui.modemLinesRow);
        lampRow->insertWidget(2, ui.modemLinesRow);
    }
    ui.modemLinesRow->setVisible(serial->Connected() || tcp->PortControlled());

    const bool live = serial->Connected() || tcp->Connected();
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
    const std::uint64_t taken = bytesSent > heldBack ? bytesSent - heldBack : 0;
    ui.sbLinkPanel->setText(link.isEmpty() ? QString()
                                           : QStringLiteral("%1  ·  sent %2 B  ·  received %3 B")
                                                 .arg(link)
                                                 .arg(taken)
                                                 .arg(record->BytesRead() - bytesReadAtLinkUp));
}
