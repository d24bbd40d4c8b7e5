#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QWidget;
class TrafficView;

// Every control of the window, top to bottom, as the layout code builds them. They belong to the
// window's object tree and carry their objectNames; only the window's own code holds this.
struct WindowUi
{
    // The longest message the send box takes: well beyond any message typed or pasted by hand.
    static constexpr int SendTextLimit = 4 * 1024 * 1024;

    QPushButton* btnResetAll = nullptr;
    QCheckBox* chkTimeStamp = nullptr;
    QGroupBox* gbSend = nullptr;
    QComboBox* edtToData = nullptr;
    QPushButton* btnSend = nullptr;
    QLabel* lblSendPreview = nullptr;
    // Shows and hides the quick-send buttons, which the quick-send panel builds into their group.
    QToolButton* btnQuickSendPanel = nullptr;
    QGroupBox* gbQuickSend = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* lblRepeatNum = nullptr;
    QLineEdit* edtTimesToRepeat = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtRepeatDelay = nullptr;
    QPushButton* btnRepeat = nullptr;
    QPushButton* btnStopRepeat = nullptr;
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
    QLabel* lblChecksum = nullptr;
    QComboBox* cbChecksum = nullptr;
    QToolButton* btnChecksumSwapBytes = nullptr;
    // Sends a file, as it is or line by line at the device's pace.
    QToolButton* btnSendFile = nullptr;
    // The row over the traffic view for choices about what is sent.
    QHBoxLayout* sendToolsRow = nullptr;
    // What the stamps show: the time of day, the time since the line before, or the reply time.
    QLabel* lblStampMode = nullptr;
    QComboBox* cbStampMode = nullptr;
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
    QGroupBox* GroupBox1 = nullptr;
    TrafficView* reDataInOut = nullptr;
    QLineEdit* edtNote = nullptr;
    // The find bar under the traffic view, hidden until Ctrl+F.
    QWidget* findBar = nullptr;
    QLineEdit* edtFind = nullptr;
    QCheckBox* chkFindCase = nullptr;
    QCheckBox* chkFindBytes = nullptr;
    QCheckBox* chkFindFilter = nullptr;
    QLabel* lblFindCount = nullptr;
    QPushButton* btnLog = nullptr;
    // The settings' menu beside Log: Reset settings, and the profiles.
    QToolButton* btnSettings = nullptr;
    QAction* actResetSettings = nullptr;
    QAction* actSaveProfile = nullptr;
    QAction* actOpenProfile = nullptr;
    QStatusBar* sbMain = nullptr;
    QLabel* sbMainPanel0 = nullptr;
    QLabel* sbLogPanel = nullptr;
    QLabel* sbActivityPanel = nullptr;
    QLabel* sbLinkPanel = nullptr;
    QLabel* sbOpenPanel = nullptr;
    QLabel* sbLineErrorPanel = nullptr;
    // A file's progress and its Stop, shown while it is sent.
    QProgressBar* pbSendFile = nullptr;
    QToolButton* btnStopSendFile = nullptr;
    // The last reply time and the spread of the repeat run's.
    QLabel* sbReplyPanel = nullptr;
};

// Builds the controls into window, which takes them over.
void BuildWindowUi(QMainWindow& window, WindowUi& ui);
