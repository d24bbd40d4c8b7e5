#pragma once

#include "conversions/ByteBuffer.h"
#include "conversions/LineErrors.h"
#include "conversions/ReceiveFramer.h"
#include "conversions/TrafficLineRing.h"
#include "conversions/TrafficLogEntry.h"

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class ClientSocket;
class RepeatTimer;
class SerialPortComponent;
class LocalClock;
class TrafficLog;
class TrafficModel;
class TrafficView;

enum class TrafficDirection { Sent, Received };

// What became of a message given to a link: gone (echoed, in the history), started and going out
// byte by byte (echoed once its last byte has gone), or not sent at all (the user was told why).
enum class SendOutcome { Sent, Started, NotSent };

// The tester window: it owns every control, both link components, the timers and all state. Its
// handlers are defined in the folder of their concern (app/, links/, sending/).
class TfrmRS232Tester : public QMainWindow
{
    Q_OBJECT
public:
    // The newest traffic lines the view keeps, and the most bytes they may hold: a million lines
    // of up to 67 bytes each. Older lines are dropped from the top.
    static constexpr int TrafficLineCap = 1000000;
    static constexpr std::size_t TrafficByteBudget = 64 * 1024 * 1024;
    // The longest message the send box takes: well beyond any message typed or pasted by hand.
    static constexpr int SendTextLimit = 4 * 1024 * 1024;

    // Where to log the traffic, and whether to add to what the file holds.
    struct LogFileChoice
    {
        QString path;
        bool append = false;
    };

    explicit TfrmRS232Tester(QWidget* parent = nullptr);
    ~TfrmRS232Tester() override;

    // Controls, top to bottom.
    QPushButton* btnResetAll = nullptr;
    QCheckBox* chkTimeStamp = nullptr;
    QGroupBox* gbSend = nullptr;
    QComboBox* edtToData = nullptr;
    QPushButton* btnSend = nullptr;
    // What Send would put on the wire for the text in the send box, and the rules it applied.
    QLabel* lblSendPreview = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* lblRepeatNum = nullptr;
    QLineEdit* edtTimesToRepeat = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtRepeatDelay = nullptr;
    QPushButton* btnRepeat = nullptr;
    // Ends the repeat run under way; enabled only while one is.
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
    QLabel* lblPauseFrom = nullptr;
    // Whether a waiting line is shown 300 ms after its first byte or after its last.
    QComboBox* cbPauseFrom = nullptr;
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
    // Whether a port lost while open is reopened once the same device is back; off at start.
    QCheckBox* chkReconnect = nullptr;
    // The modem status lines of the open port, shown while it is open.
    QWidget* modemLinesRow = nullptr;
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
    QLabel* lblTCPIPAddress = nullptr;
    QLineEdit* edtIPAddress = nullptr;
    QLabel* lblIPPort = nullptr;
    QLineEdit* edtIPPort = nullptr;
    QToolButton* btnTCPIPNotConnected = nullptr;
    QToolButton* btnTCPIPConnected = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    TrafficView* reDataInOut = nullptr;
    // Where a note typed into the traffic view is written; shown while one is.
    QLineEdit* edtNote = nullptr;
    QPushButton* btnLog = nullptr;
    QStatusBar* sbMain = nullptr;
    QLabel* sbMainPanel0 = nullptr;
    // The traffic log's file, or why logging stopped.
    QLabel* sbLogPanel = nullptr;
    // What a send under way is doing: the repeat run's progress, a byte-delayed send, or why a send
    // was refused meanwhile.
    QLabel* sbActivityPanel = nullptr;
    // What the live link is (port and settings, or host and port) and the bytes it carried.
    QLabel* sbLinkPanel = nullptr;
    // Why the last serial open failed, or that a baud rate typed was not used; hidden when empty.
    QLabel* sbOpenPanel = nullptr;
    // The line errors the driver counted since the port opened, where it counts them.
    QLabel* sbLineErrorPanel = nullptr;

    // Components and timers.
    SerialPortComponent* ComPort1 = nullptr;
    ClientSocket* csClient = nullptr;
    QTimer* tmrPortOpen = nullptr;
    QTimer* tmrRead = nullptr;
    RepeatTimer* tmrRepeat = nullptr;
    // Paces the bytes of a byte-delayed send.
    QTimer* tmrByteDelay = nullptr;
    // Refreshes the link panel's byte counts while a link is live.
    QTimer* tmrLinkStatus = nullptr;
    // Looks for a lost serial device to come back, while Reconnect waits for it.
    QTimer* tmrReconnect = nullptr;
    // Reads the modem lines and line error counts of the open port, 20 times a second.
    QTimer* tmrModemLines = nullptr;

    // State. The message buffers grow to fit; the received line being collected lives in Receiver.
    ByteBuffer HexBuf;
    ByteBuffer DecBuf;
    ByteBuffer SendBuf;
    ByteBuffer ReadBuf;
    ReceiveFramer Receiver;
    std::int32_t ByteDelayMs = 0;
    bool UseDelimiter = false;
    std::uint8_t Delimiter = 0;
    std::int32_t MaxLength = 0;
    PauseFrom ReadPauseFrom = PauseFrom::FirstByte;
    std::int32_t RepeatCount = 0;
    std::int32_t TimesToRepeat = 0;

    std::size_t RxCount() const { return Receiver.PendingCount(); }

    // Bytes handed to and read from the live link since it came up.
    std::uint64_t LinkBytesSent = 0;
    std::uint64_t LinkBytesReceived = 0;

    // Received lines and bytes shown since start-up (also those the view has since dropped).
    std::uint64_t ReceivedLinesShown = 0;
    std::uint64_t ReceivedBytesShown = 0;
    // Whether every line shown is a row of the traffic view (lines of a flood become rows a frame
    // at a time), and whether the newest of them has been painted too.
    bool TrafficViewComplete() const;
    bool TrafficViewShowsNewest() const;
    // Asks the user where to log, offering suggestedPath; nothing when the user cancels. Tests
    // replace it to choose without a dialog.
    std::function<std::optional<LogFileChoice>(const QString& suggestedPath)> ChooseLogFile;
    // Sees every traffic line as it is shown, before the view's cap can drop it.
    std::function<void(std::string_view line, TrafficDirection direction)> TrafficLineObserver;

    // Start-up, reset and shut-down.
    void FormCreate();
    void FormDestroy();
    void btnResetAllClick();
    void ResetAll();

    // Traffic view and receive framing.
    void ShowData(std::span<const std::uint8_t> data, TrafficDirection direction);
    void AccumulateReceived(std::span<const std::uint8_t> data);
    void tmrReadTimer();
    void chkUseDelimiterClick();
    void cbPauseFromChange();
    void edtDelimiterExit();
    void edtMaxLengthExit();

    // Notes and the traffic log.
    void reDataInOutNoteTyped(const QString& text);
    void edtNoteReturn();
    void edtNoteEscape();
    void AddNote(const QString& text);
    void btnLogClick();
    // Logs every traffic line and note to path from now on; says whether the file could be opened.
    bool StartLog(const QString& path, bool append);
    void StopLog();
    void TrafficLogFailed(const QString& message);

    // Serial link.
    void btnSerialNotConnectedClick();
    void btnSerialConnectedClick();
    void RestartSerialPort();
    void tmrPortOpenTimer();
    void OpenSerialPort();
    void edtComPortChange();
    void edtBaudChange();
    void edtparityChange();
    void edtByteDelayMsExit();
    void ComPort1RxChar();
    void ComPort1Lost(const QString& message);
    bool SendSerial(std::span<const std::uint8_t> data);
    // Starts sending data a byte at a time, ByteDelayMs apart; text is what the history gets.
    SendOutcome SendSerialByteDelayed(std::span<const std::uint8_t> data, const QString& text);
    void tmrByteDelayTimer();
    bool ByteDelayedSendUnderWay() const { return byteDelayedSend.has_value(); }
    // Says in the open panel, and its tooltip, why the port is not open; empty hides the panel.
    void ShowOpenNote(const QString& note);
    // Reconnect: wait for the device of the port just lost, and reopen it when it is back.
    void WaitForPortToReturn(const QString& reason);
    void tmrReconnectTimer();
    void StopWaitingForPort();
    bool WaitingForPort() const { return !returningPort.isEmpty(); }
    // Modem lines and line errors: watched while the serial port is open.
    void UpdateModemWatch();
    void tmrModemLinesTimer();

    // TCP/IP client link.
    void edtIPAddressExit();
    void edtIPPortExit();
    void btnTCPIPNotConnectedClick();
    void btnTCPIPConnectedClick();
    void csClientConnecting();
    void csClientConnect();
    void csClientDisconnect();
    void csClientError(int errorCode, const QString& message);
    void csClientRead();
    bool SendTCPIP(std::span<const std::uint8_t> data);
    // A connection ended with bytes the peer never got.
    void csClientUnsent(qint64 bytes);

    // Link selection and status.
    void UpdateConnectionStatus();
    void UpdateLinkPanel();
    void pgcConnectionChange();

    // Sending, history and repeat.
    void btnSendClick();
    void SendData();
    // Sends text as one message, as typed into the send box.
    SendOutcome SendText(const QString& text);
    void AddToHistory(const QString& text);
    void LoadHistory();
    void SaveHistory();
    void btnRepeatClick();
    void btnStopRepeatClick();
    void tmrRepeatTimer();
    bool RepeatRunActive() const { return repeatRun.has_value(); }
    void edtTimesToRepeatExit();
    void edtRepeatDelayExit();
    void UpdateSendPreview();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A message going out a byte at a time.
    struct ByteDelayedSend
    {
        std::vector<std::uint8_t> bytes;
        std::size_t next = 0;
        QString text;
        bool forRepeatRun = false;
        // Whether a send was refused while this one went out.
        bool refusedAnother = false;
    };
    // A repeat run: the message as it stood when Repeat was clicked, and how many sends it makes.
    struct RepeatRun
    {
        QString text;
        std::int32_t total = 1;
    };

    void BuildLayout();
    void CreateComponents();
    void BindTrafficHandlers();
    void BindRecordHandlers();
    void BindSerialHandlers();
    void BindTcpipHandlers();
    void BindStatusHandlers();
    void BindReconnectHandlers();
    void BindModemLineHandlers();
    void BindSendingHandlers();
    void BindSendPreviewHandlers();

    // Connects a signal to a handler through the error guard.
    template <typename Sender, typename Signal>
    void Bind(Sender* sender, Signal signal, void (TfrmRS232Tester::*handler)());
    // Runs handler every time field loses the focus to another control, through the error guard.
    void BindLeave(QWidget* field, void (TfrmRS232Tester::*handler)());
    // Hands everything a link has received to the framer; read fills a buffer and says how much.
    void DrainReceived(const std::function<qint64(std::uint8_t*, qint64)>& read);
    // Frames received bytes; says whether a line was finished.
    bool FrameReceived(std::span<const std::uint8_t> data);
    // Starts or stops the pause that shows a waiting line, after bytes were framed.
    void RestartReadTimer(bool finishedLine);
    // Writes on the serial port; a write that lost the line leaves the lamps showing it.
    void WriteSerial(std::span<const std::uint8_t> data);
    // Writes the next byte of the byte-delayed send, and finishes it after the last one.
    void SendNextDelayedByte();
    // Ends a byte-delayed send that failed: nothing of it is echoed, and its run ends too.
    void AbandonByteDelayedSend();
    // Echoes a message that has gone and remembers its text.
    void FinishSend(std::span<const std::uint8_t> bytes, const QString& text);
    // One send of the repeat run; the next waits until it has gone.
    void SendRepeated();
    // A send of the run has gone: wait for the next, or end the run after the last.
    void RepeatSendDone();
    void EndRepeatRun();
    void UpdateActivityStatus();

    // How a line shown now looks: display mode, time stamp, colour and kind.
    TrafficLineStyle CurrentTrafficStyle(TrafficLineKind kind, const LocalDateTime& now);
    // When bytes handed over now arrived: the drain's time during a drain (the very object, which
    // tells its lines apart), otherwise now, kept in ownTime.
    const LocalDateTime& ArrivalTime(std::optional<LocalDateTime>& ownTime);
    // Shows a received line stamped with the time its first byte was read.
    void ShowReceivedLine(std::span<const std::uint8_t> data, const LocalDateTime& firstByteTime);
    // Puts a line into the view, and into the log when one is kept.
    // entryStart is how its log entry starts: made here when empty, so a drain makes it once.
    void RecordLine(std::span<const std::uint8_t> data, const TrafficLineStyle& style,
        const LocalDateTime& now, std::string& entryStart);
    // Says in the status bar and in the traffic view why logging stopped.
    void ReportLogStopped(const QString& message);

    TrafficModel* traffic = nullptr;
    TrafficLog* trafficLog = nullptr;
    // The time and look of the lines of the drain under way, taken once for all of them.
    std::optional<LocalDateTime> drainTime;
    // When the first byte of the line waiting in the framer was read.
    LocalDateTime pendingLineTime;
    std::optional<TrafficLineStyle> drainStyle;
    // How the drain's log entries start, made when the first of them is logged.
    std::string drainLogStart;
    std::unique_ptr<LocalClock> clock;
    std::string trafficLine;
    std::string logEntry;
    std::optional<ByteDelayedSend> byteDelayedSend;
    std::optional<RepeatRun> repeatRun;
    // A tick of the run came while another byte-delayed send went out: the run's send follows it.
    bool repeatTickWaiting = false;
    bool linkWasLive = false;
    // The device the open port came from: its /dev/serial/by-id name where it has one, else its
    // path; and the one Reconnect waits for, empty when it waits for none.
    QString openPortIdentity;
    QString returningPort;
    // The descriptor of the port the modem lines are watched on (-1 for none), and the driver's
    // error counts when watching began.
    qintptr modemWatchHandle = -1;
    std::optional<LineErrorCounts> lineErrorsAtOpen;
    // Whether the history file may be written at shut-down: it was missing, or read whole.
    bool historyMayBeSaved = true;
    // Whether the history was saved as the window closed, with nothing added since.
    bool historySavedAtClose = false;
    bool historyExistedAtStart = false;
};

#include "app/HandlerGuard.h"

template <typename Sender, typename Signal>
void TfrmRS232Tester::Bind(Sender* sender, Signal signal, void (TfrmRS232Tester::*handler)())
{
    connect(
        sender, signal, this, [this, handler] { RunGuarded(this, [&] { (this->*handler)(); }); });
}
