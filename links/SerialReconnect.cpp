#include "app/PlimtorTesterForm.h"

#include "app/TesterError.h"
#include "links/SerialPortComponent.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

void TfrmRS232Tester::BindReconnectHandlers()
{
    Bind(tmrReconnect, &QTimer::timeout, &TfrmRS232Tester::tmrReconnectTimer);
}

void TfrmRS232Tester::WaitForPortToReturn(const QString& reason)
{
    if (WaitingForPort() || openPortIdentity.isEmpty())
        return;
    returningPort = openPortIdentity;
    AddNote(QStringLiteral("%1; waiting for %2 to return").arg(reason, returningPort));
    ShowOpenNote(QStringLiteral("Waiting for %1 to return").arg(returningPort));
    tmrReconnect->start();
}

void TfrmRS232Tester::StopWaitingForPort()
{
    if (!WaitingForPort())
        return;
    tmrReconnect->stop();
    returningPort.clear();
    ShowOpenNote(QString());
}

void TfrmRS232Tester::tmrReconnectTimer()
{
    if (!chkReconnect->isChecked()) {
        StopWaitingForPort();
        return;
    }
    // A link that leads nowhere is a device not back yet; trying it would only fail.
    if (!QFileInfo::exists(returningPort))
        return;
    ComPort1->settings.Port = returningPort;
    try {
        ComPort1->Open();
    } catch (const TesterError& error) {
        // A device that has just come back may not be ready to open: the next tick tries again,
        // and the panel says what stands in the way meanwhile.
        ShowOpenNote(QStringLiteral("Waiting for %1 to return: %2")
                         .arg(returningPort, QString::fromStdString(error.what())));
        return;
    }
    const QString port = returningPort;
    StopWaitingForPort();
    AddNote(QStringLiteral("%1 is back").arg(port));
    UpdateConnectionStatus();
}
