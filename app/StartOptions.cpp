#include "app/CommandLine.h"
#include "app/HandlerGuard.h"
#include "app/PlimtorTesterForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

template <typename Control> Control* Named(TfrmRS232Tester& window, const char* name)
{
    return window.findChild<Control*>(QLatin1String(name));
}

} // namespace

void ApplyStartOptions(TfrmRS232Tester& window, const StartOptions& options)
{
    // A profile removed since the command line was read says so in a box; the rest of the options
    // still apply.
    if (!options.profile.isEmpty())
        RunGuarded(&window, [&] { window.OpenProfile(options.profile); });
    // A log that cannot be opened says so in the status bar and the traffic view; the rest of the
    // options still apply.
    if (!options.logFile.isEmpty())
        window.StartLog(options.logFile, true);
    switch (options.displayMode) {
    case StartOptions::DisplayMode::Unchanged:
        break;
    case StartOptions::DisplayMode::Text:
        Named<QRadioButton>(window, "rdbText")->setChecked(true);
        break;
    case StartOptions::DisplayMode::Hex:
        Named<QRadioButton>(window, "rdbHex")->setChecked(true);
        break;
    case StartOptions::DisplayMode::Decimal:
        Named<QRadioButton>(window, "rdbDecimal")->setChecked(true);
        break;
    }
    if (options.timeStamp)
        Named<QCheckBox>(window, "chkTimeStamp")->setChecked(true);

    auto* pages = Named<QTabWidget>(window, "pgcConnection");
    switch (options.link) {
    case StartOptions::Link::None:
        break;
    case StartOptions::Link::Serial:
        pages->setCurrentWidget(Named<QWidget>(window, "tabSerial"));
        Named<QComboBox>(window, "edtComPort")->setEditText(options.serialPort);
        if (options.baudRate)
            Named<QComboBox>(window, "edtBaud")->setEditText(QString::number(*options.baudRate));
        Named<QToolButton>(window, "btnSerialNotConnected")->click();
        break;
    case StartOptions::Link::Tcpip:
        pages->setCurrentWidget(Named<QWidget>(window, "TabTCPIP"));
        // The saved settings may have left the page a server: the address is a client's.
        Named<QComboBox>(window, "cbTcpRole")->setCurrentIndex(0);
        Named<QLineEdit>(window, "edtIPAddress")->setText(options.tcpipHost);
        Named<QLineEdit>(window, "edtIPPort")->setText(QString::number(options.tcpipPort));
        Named<QToolButton>(window, "btnTCPIPNotConnected")->click();
        break;
    case StartOptions::Link::Listen:
        // The address box keeps the address a server listens on: any, unless the user chose one.
        pages->setCurrentWidget(Named<QWidget>(window, "TabTCPIP"));
        Named<QComboBox>(window, "cbTcpRole")->setCurrentIndex(1);
        Named<QLineEdit>(window, "edtIPPort")->setText(QString::number(options.tcpipPort));
        Named<QToolButton>(window, "btnTCPIPNotConnected")->click();
        break;
    }
}
