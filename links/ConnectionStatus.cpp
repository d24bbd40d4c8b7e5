/*
 * Keeps the window's status display in step with its two links, serial and TCP, and lets a link
 * stay up only while its page is in front. A page change leads to UpdateConnectionStatus, which
 * closes the other page's link, then sets the indicators and starts or stops the timer. That timer
 * repeats UpdateLinkPanel, which shows the link's settings and byte counts.
 */
#include "app/PlimtorTesterForm.h"

#include "links/ClientSocket.h"
#include "links/SerialPortComponent.h"

#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

void TfrmRS232Tester::BindStatusHandlers()
{
    Bind(pgcConnection, &QTabWidget::currentChanged, &TfrmRS232Tester::pgcConnectionChange);
    Bind(tmrLinkStatus, &QTimer::timeout, &TfrmRS232Tester::UpdateLinkPanel);
}

void TfrmRS232Tester::UpdateConnectionStatus()
{
    // Only the link of the page in front may stay live.
    const bool serialInFront = pgcConnection->currentWidget() == tabSerial;
    // An attempt counts too: Active is false until it connects, so testing Active alone would let
    // it come up later behind the serial page.
    if (serialInFront && (csClient->Active() || csClient->AttemptUnderWay()))
        csClient->SetActive(false);
    else if (!serialInFront && ComPort1->Connected())
        ComPort1->Close();

    QString status;
    if (ComPort1->Connected()) {
        btnSerialConnected->setVisible(true);
        status = QStringLiteral("Serial Port Connected");
    } else if (csClient->Active()) {
        btnTCPIPConnected->setVisible(true);
        status = QStringLiteral("TCPIP Connected");
    } else {
        btnSerialConnected->setVisible(false);
        btnTCPIPConnected->setVisible(false);
        status = QStringLiteral("No Active Connections");
    }
    sbMainPanel0->setText(status);
    // isHidden tells only what setVisible last asked for; isVisible would also be false while a
    // parent widget is not shown.
    btnSerialNotConnected->setVisible(btnSerialConnected->isHidden());
    btnTCPIPNotConnected->setVisible(btnTCPIPConnected->isHidden());

    const bool live = ComPort1->Connected() || csClient->Active();
    // The counts restart only when a link comes up after none was live, so further calls during a
    // connection keep them.
    if (live && !linkWasLive) {
        LinkBytesSent = 0;
        LinkBytesReceived = 0;
        tmrLinkStatus->start();
    } else if (!live) {
        tmrLinkStatus->stop();
    }
    linkWasLive = live;
    // Called directly because a stopped timer would leave the ended link's text standing.
    UpdateLinkPanel();
    UpdateModemWatch();
}

void TfrmRS232Tester::UpdateLinkPanel()
{
    QString link;
    if (ComPort1->Connected()) {
        const SerialPortComponent::Settings& settings = ComPort1->settings;
        const QSerialPort& line = ComPort1->Line();
        const char parity = settings.Parity == QSerialPort::EvenParity ? 'E'
            : settings.Parity == QSerialPort::OddParity                ? 'O'
                                                                       : 'N';
        // With 9600 baud, 8 data bits, no parity and one stop bit, the path is followed by "9600
        // 8N1".
        link = QStringLiteral("%1 %2 %3%4%5")
                   .arg(SerialPortComponent::DevicePath(settings.Port))
                   .arg(line.baudRate())
                   .arg(int(settings.DataBits))
                   .arg(QLatin1Char(parity))
                   .arg(settings.StopBitCount());
        if (line.flowControl() == QSerialPort::HardwareControl)
            link += QStringLiteral(" RTS/CTS");
    } else if (csClient->Active()) {
        link = QStringLiteral("%1:%2").arg(csClient->Target()).arg(csClient->Port);
    }
    sbLinkPanel->setText(link.isEmpty() ? QString()
                                        : QStringLiteral("%1  ·  sent %2 B  ·  received %3 B")
                                              .arg(link)
                                              .arg(LinkBytesSent)
                                              .arg(LinkBytesReceived));
}

void TfrmRS232Tester::pgcConnectionChange()
{
    StopWaitingForPort();
    UpdateConnectionStatus();
}
