#include "app/PlimtorTesterForm.h"

#include "links/ClientSocket.h"
#include "links/SerialPortComponent.h"

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

void TfrmRS232Tester::BindStatusHandlers()
{
    Bind(pgcConnection, &QTabWidget::currentChanged, &TfrmRS232Tester::pgcConnectionChange);
}

void TfrmRS232Tester::UpdateConnectionStatus()
{
    // Only the link of the page in front may stay live.
    const bool serialInFront = pgcConnection->currentWidget() == tabSerial;
    if (serialInFront && csClient->Active())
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
    btnSerialNotConnected->setVisible(btnSerialConnected->isHidden());
    btnTCPIPNotConnected->setVisible(btnTCPIPConnected->isHidden());
}

void TfrmRS232Tester::pgcConnectionChange() { UpdateConnectionStatus(); }
