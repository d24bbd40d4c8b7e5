#pragma once

#include "conversions/ByteBuffer.h"
#include "conversions/ReceiveFramer.h"
#include "conversions/TrafficLineRing.h"

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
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
class TrafficView;

enum class TrafficDirection { Sent, Received };

// The tester window: it owns every control, both link components, the timers and all state. Its
// handlers are defined in the folder of their concern (app/, links/, sending/).
class TfrmRS232Tester : public QMainWindow
{
    Q_OBJECT
public:
    // The newest traffic lines the view keeps; older ones are dropped from the top.
    static constexpr int TrafficLineCap = 50000;

    explicit TfrmRS232Tester(QWidget* parent = nullptr);
    ~TfrmRS232Tester() override;

    // Controls, top to bottom.
    QPushButton* btnResetAll = nullptr;
    QCheckBox* chkTimeStamp = nullptr;
    QGroupBox* gbSend = nullptr;
    QComboBox* edtToData = nullptr;
    QPushButton* btnSend = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* lblRepeatNum = nullptr;
    QLineEdit* edtTimesToRepeat = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtRepeatDelay = nullptr;
    QPushButton* btnRepeat = nullptr;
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
    QPlainTextEdit* reDataInOut = nullptr;
    QStatusBar* sbMain = nullptr;
    QLabel* sbMainPanel0 = nullptr;

    // Components and timers.
    SerialPortComponent* ComPort1 = nullptr;
    ClientSocket* csClient = nullptr;
    QTimer* tmrPortOpen = nullptr;
    QTimer* tmrRead = nullptr;
    RepeatTimer* tmrRepeat = nullptr;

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
    std::int32_t RepeatCount = 0;
    std::int32_t TimesToRepeat = 0;

    std::size_t RxCount() const { return Receiver.PendingCount(); }

    // Received lines and bytes shown since start-up (also those the view has since dropped).
    std::uint64_t ReceivedLinesShown = 0;
    std::uint64_t ReceivedBytesShown = 0;
    // Whether every line the traffic view keeps is in it (a flood that outruns the view leaves
    // older lines to be put back later).
    bool TrafficViewComplete() const;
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
    void edtDelimiterExit();
    void edtMaxLengthExit();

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
    bool SendSerialByteDelayed(std::span<const std::uint8_t> data);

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

    // Link selection and status.
    void UpdateConnectionStatus();
    void pgcConnectionChange();

    // Sending, history and repeat.
    void btnSendClick();
    void SendData();
    void AddToHistory(const QString& text);
    void LoadHistory();
    void SaveHistory();
    void btnRepeatClick();
    void tmrRepeatTimer();
    void edtTimesToRepeatExit();
    void edtRepeatDelayExit();

private:
    void BuildLayout();
    void CreateComponents();
    void BindTrafficHandlers();
    void BindSerialHandlers();
    void BindTcpipHandlers();
    void BindStatusHandlers();
    void BindSendingHandlers();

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

    // How received lines look right now: display mode, time stamp and colour.
    TrafficLineStyle CurrentTrafficStyle(TrafficDirection direction);

    std::unique_ptr<TrafficView> traffic;
    // The look of the lines of the drain under way, taken once for all of them.
    std::optional<TrafficLineStyle> drainStyle;
    std::unique_ptr<LocalClock> clock;
    std::string trafficLine;
};

#include "app/HandlerGuard.h"

template <typename Sender, typename Signal>
void TfrmRS232Tester::Bind(Sender* sender, Signal signal, void (TfrmRS232Tester::*handler)())
{
    connect(
        sender, signal, this, [this, handler] { RunGuarded(this, [&] { (this->*handler)(); }); });
}
