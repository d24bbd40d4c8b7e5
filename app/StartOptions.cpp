#include "app/CommandLine.h"
#include "app/PlimtorTesterForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

void ApplyStartOptions(TfrmRS232Tester& window, const StartOptions& options)
{
    // A log that cannot be opened says so in the status bar and the traffic view; the rest of the
    // options still apply.
    if (!options.logFile.isEmpty())
        window.StartLog(options.logFile, true);
    switch (options.displayMode) {
    case StartOptions::DisplayMode::Unchanged:
        break;
    case StartOptions::DisplayMode::Text:
        window.rdbText->setChecked(true);
        break;
    case StartOptions::DisplayMode::Hex:
        window.rdbHex->setChecked(true);
        break;
    case StartOptions::DisplayMode::Decimal:
        window.rdbDecimal->setChecked(true);
        break;
    }
    if (options.timeStamp)
        window.chkTimeStamp->setChecked(true);

    switch (options.link) {
    case StartOptions::Link::None:
        break;
    case StartOptions::Link::Serial:
        window.pgcConnection->setCurrentWidget(window.tabSerial);
        window.edtComPort->setEditText(options.serialPort);
        if (options.baudRate)
            window.edtBaud->setEditText(QString::number(*options.baudRate));
        window.btnSerialNotConnected->click();
        break;
    case StartOptions::Link::Tcpip:
        window.pgcConnection->setCurrentWidget(window.TabTCPIP);
        window.edtIPAddress->setText(options.tcpipHost);
        window.edtIPPort->setText(QString::number(options.tcpipPort));
        window.btnTCPIPNotConnected->click();
        break;
    }
}
