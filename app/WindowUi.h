#pragma once

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QWidget;

// The controls of the window's left column, as the layout code builds them. They belong to the
// window's object tree and carry their objectNames; only the window's own code holds this.
struct WindowUi
{
    QGroupBox* rdgSendType = nullptr;
    QRadioButton* rdbText = nullptr;
    QRadioButton* rdbHex = nullptr;
    QRadioButton* rdbDecimal = nullptr;
    QGroupBox* gbDelimiter = nullptr;
    QCheckBox* chkUseDelimiter = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtDelimiter = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtMaxLength = nullptr;
    // How long a line without its end waits before it is shown, in milliseconds.
    QLabel* lblPauseMs = nullptr;
    QLineEdit* edtPauseMs = nullptr;
    QLabel* lblPauseFrom = nullptr;
    QComboBox* cbPauseFrom = nullptr;
    // What ends a sent message: the delimiter (framing received lines too), or an end of its own.
    QLabel* lblSendEnd = nullptr;
    QComboBox* cbSendEnd = nullptr;
    QTabWidget* pgcConnection = nullptr;
    QWidget* tabSerial = nullptr;
    QGroupBox* gbComSettings = nullptr;
    QLabel* lblComPort = nullptr;
    QComboBox* edtComPort = nullptr;
    QLabel* lblBaud = nullptr;
    QComboBox* edtBaud = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* edtDataBits = nullptr;
    QLabel* lblParity = nullptr;
    QComboBox* edtparity = nullptr;
    QLabel* lblStopBits = nullptr;
    QComboBox* edtStopBits = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* edtDTR = nullptr;
    QLabel* lblRTS = nullptr;
    QComboBox* edtRTS = nullptr;
    QCheckBox* cbCTSFlow = nullptr;
    QCheckBox* cbDSRFlow = nullptr;
    QCheckBox* chkReconnect = nullptr;
    // Leaves the port open to other programs: no lock, no exclusive mode.
    QCheckBox* chkShareSerialPort = nullptr;
    QWidget* modemLinesRow = nullptr;
    // The rows of the lamps: the modem lines show beside the lamp of the live link.
    QHBoxLayout* serialLampRow = nullptr;
    QHBoxLayout* tcpipLampRow = nullptr;
    QLabel* lblCTS = nullptr;
    QLabel* lblDSR = nullptr;
    QLabel* lblDCD = nullptr;
    QLabel* lblRI = nullptr;
    QCheckBox* cbByteDelayed = nullptr;
    QLineEdit* edtByteDelayMs = nullptr;
    QLabel* Label6 = nullptr;
    QToolButton* btnSerialNotConnected = nullptr;
    QToolButton* btnSerialConnected = nullptr;
    QWidget* TabTCPIP = nullptr;
    // Whether the link connects to a server or listens for a peer to call in.
    QLabel* lblTcpRole = nullptr;
    QComboBox* cbTcpRole = nullptr;
    // As a server: a second peer takes the first one's place, rather than being closed at once.
    QCheckBox* chkTcpReplacePeer = nullptr;
    QLabel* lblTCPIPAddress = nullptr;
    QLineEdit* edtIPAddress = nullptr;
    QLabel* lblIPPort = nullptr;
    QLineEdit* edtIPPort = nullptr;
    // Raw TCP, or RFC 2217 in front of a serial-over-network server.
    QLabel* lblTcpProtocol = nullptr;
    QComboBox* cbTcpProtocol = nullptr;
    QToolButton* btnTCPIPNotConnected = nullptr;
    QToolButton* btnTCPIPConnected = nullptr;
    // Status bar panels the link pages still write; the window takes them from its status bar.
    QLabel* sbMainPanel0 = nullptr;
    QLabel* sbLinkPanel = nullptr;
    QLabel* sbOpenPanel = nullptr;
    QLabel* sbLineErrorPanel = nullptr;
};

// The pages that build their own controls, as the window lays them out.
struct WindowPages
{
    // Over Log, in the column left of the send box.
    QWidget* displayControls = nullptr;
    QWidget* logPanel = nullptr;
    QWidget* settingsButton = nullptr;
    QWidget* send = nullptr;
    QWidget* quickSend = nullptr;
    QWidget* record = nullptr;
    QStatusBar* statusBar = nullptr;
};

// Builds the controls into window, which takes them over, and lays out the pages with them.
void BuildWindowUi(QMainWindow& window, WindowUi& ui, const WindowPages& pages);
