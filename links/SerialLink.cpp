/*
 * Runs the form's local serial port: opening and closing it, reading its settings from the fields,
 * sending, and dealing with its loss. A click or a changed field goes through RestartSerialPort,
 * which closes the port and starts tmrPortOpen; when that fires, OpenSerialPort copies the fields
 * into ComPort1->settings and opens. Sends go through WriteSerial, whole or one byte at a time,
 * with byteDelayedSend holding the progress between timer ticks. When the port is lost, a delayed
 * send and a repeat run are ended first, then the form either waits for the device or throws the
 * error.
 */
#include "app/PlimtorTesterForm.h"

#include "app/MessageBoxes.h"
#include "app/TesterError.h"
#include "app/PortListBox.h"
#include "conversions/IntegerText.h"
#include "links/PortDiscovery.h"
#include "links/SerialPortComponent.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <utility>

namespace {

// Takes the box's entry, whatever its case, and shows the entry in use: one the user typed that is
// no entry leaves the setting as it was, and the box then says what that is.
template <typename Value>
void ChooseListed(
    QComboBox* box, std::initializer_list<std::pair<const char*, Value>> table, Value& setting)
{
    const QString text = box->currentText();
    for (const auto& [name, value] : table) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            setting = value;
            break;
        }
    }
    // This second pass looks up the setting, not the text: "even" becomes "Even", while "xyz" with
    // Odd in use becomes "Odd".
    for (const auto& [name, value] : table) {
        if (value == setting && text != QLatin1String(name)) {
            // Setting the text fires editTextChanged, whose handler restarts a connected port, so
            // the boxes have to be settled before ComPort1->Open().
            box->setEditText(QLatin1String(name));
            break;
        }
    }
}

} // namespace

void TfrmRS232Tester::BindSerialHandlers()
{
    Bind(
        btnSerialNotConnected, &QToolButton::clicked, &TfrmRS232Tester::btnSerialNotConnectedClick);
    Bind(btnSerialConnected, &QToolButton::clicked, &TfrmRS232Tester::btnSerialConnectedClick);
    Bind(tmrPortOpen, &QTimer::timeout, &TfrmRS232Tester::tmrPortOpenTimer);
    Bind(edtComPort, &QComboBox::editTextChanged, &TfrmRS232Tester::edtComPortChange);
    Bind(edtBaud, &QComboBox::editTextChanged, &TfrmRS232Tester::edtBaudChange);
    for (QComboBox* box : { edtDataBits, edtparity, edtStopBits, edtDTR, edtRTS })
        Bind(box, &QComboBox::editTextChanged, &TfrmRS232Tester::edtparityChange);
    BindLeave(edtByteDelayMs, &TfrmRS232Tester::edtByteDelayMsExit);
    Bind(ComPort1, &SerialPortComponent::RxChar, &TfrmRS232Tester::ComPort1RxChar);
    Bind(tmrByteDelay, &QTimer::timeout, &TfrmRS232Tester::tmrByteDelayTimer);
    // ComPort1Lost reports by throwing TesterError, so it is called inside RunGuarded and not
    // straight from the signal.
    connect(ComPort1, &SerialPortComponent::PortLost, this,
        [this](const QString& message) { RunGuarded(this, [&] { ComPort1Lost(message); }); });
}

void TfrmRS232Tester::btnSerialNotConnectedClick()
{
    StopWaitingForPort();
    // An invalid delay throws here, before RestartSerialPort has closed anything.
    edtByteDelayMsExit();
    RestartSerialPort();
}

void TfrmRS232Tester::btnSerialConnectedClick()
{
    StopWaitingForPort();
    ComPort1->Close();
    UpdateConnectionStatus();
}

void TfrmRS232Tester::RestartSerialPort()
{
    ComPort1->Close();
    tmrPortOpen->start();
}

void TfrmRS232Tester::tmrPortOpenTimer()
{
    OpenSerialPort();
    UpdateConnectionStatus();
}

void TfrmRS232Tester::OpenSerialPort()
{
    using Dtr = SerialPortComponent::DtrControl;
    using Rts = SerialPortComponent::RtsControl;
    // A reference to the port's own settings: what an earlier open used is still there when an
    // entry below is not accepted.
    SerialPortComponent::Settings& settings = ComPort1->settings;
    settings.Port = edtComPort->currentText();
    // A delayed open still pending is called off, or it would run this a second time.
    tmrPortOpen->stop();

    // Any positive integer is a rate: the driver is given rates beyond the list as they are.
    const QString baudText = edtBaud->currentText();
    const std::optional<std::int32_t> baud = ParseInteger(baudText.toStdString());
    QStringList openNotes;
    // With 9600 in use, "0" or "-5" adds a note and the open goes on at 9600.
    if (baud && *baud > 0)
        settings.BaudRate = *baud;
    else
        openNotes << QStringLiteral("Baud rate \"%1\" is no positive integer and was not used; "
                                    "the line runs at %2")
                         .arg(baudText)
                         .arg(settings.BaudRate);
    ChooseListed(edtparity,
        { { "None", QSerialPort::NoParity }, { "Even", QSerialPort::EvenParity },
            { "Odd", QSerialPort::OddParity } },
        settings.Parity);
    ChooseListed(edtStopBits, { { "1", QSerialPort::OneStop }, { "2", QSerialPort::TwoStop } },
        settings.StopBits);
    // Data bits fall back to 8, not to the setting before.
    settings.DataBits = QSerialPort::Data8;
    ChooseListed(edtDataBits,
        { { "5", QSerialPort::Data5 }, { "6", QSerialPort::Data6 }, { "7", QSerialPort::Data7 },
            { "8", QSerialPort::Data8 } },
        settings.DataBits);
    ChooseListed(edtDTR,
        { { "Enabled", Dtr::Enable }, { "Disabled", Dtr::Disable },
            { "Handshake", Dtr::Handshake } },
        settings.ControlDTR);
    ChooseListed(edtRTS,
        { { "Enabled", Rts::Enable }, { "Disabled", Rts::Disable }, { "Toggle", Rts::Toggle },
            { "Handshake", Rts::Handshake } },
        settings.ControlRTS);
    settings.OutCTSFlow = cbCTSFlow->isChecked();
    settings.OutDSRFlow = cbDSRFlow->isChecked();

    // A port that will not open leaves the red lamp showing, without a box: the open panel and
    // the lamp's tooltip say why, until an open succeeds.
    QString failure;
    try {
        ComPort1->Open();
    } catch (const TesterError& error) {
        failure = QString::fromStdString(error.what());
    }
    // Taken just after a successful open, so a failed attempt keeps the identity recorded before.
    // The cast is unchecked: edtComPort has to be a PortListBox.
    if (ComPort1->Connected())
        openPortIdentity = StableIdentity(SerialPortComponent::DevicePath(settings.Port),
            static_cast<PortListBox*>(edtComPort)->sources.byIdDirectory);
    btnSerialNotConnected->setToolTip(failure);
    if (!failure.isEmpty())
        openNotes << failure;
    // A refused rate and a failed open can both be in the note; with neither, the join is empty
    // and the panel is hidden.
    ShowOpenNote(openNotes.join(QStringLiteral("  ·  ")));
}

void TfrmRS232Tester::ShowOpenNote(const QString& note)
{
    // Cut short in the status bar, the note is whole in the tooltip; no note, no panel.
    sbOpenPanel->setText(note);
    sbOpenPanel->setToolTip(note);
    sbOpenPanel->setVisible(!note.isEmpty());
}

void TfrmRS232Tester::edtComPortChange()
{
    // A long path does not fit the column: the tooltip shows it whole.
    edtComPort->setToolTip(edtComPort->currentText());
    if (ComPort1->Connected())
        RestartSerialPort();
}

void TfrmRS232Tester::edtBaudChange()
{
    // The first keystroke closes the port; those that follow before the timer fires find it closed
    // and do nothing, as the open reads the text present by then.
    if (ComPort1->Connected())
        RestartSerialPort();
}

void TfrmRS232Tester::edtparityChange()
{
    if (ComPort1->Connected())
        RestartSerialPort();
}

void TfrmRS232Tester::edtByteDelayMsExit()
{
    const QString text = edtByteDelayMs->text();
    const std::optional<std::int32_t> value = ParseInteger(text.toStdString());
    if (!value)
        throw TesterError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    // A negative entry counts as no delay: "-20" is stored and shown as 0. Text that does not
    // parse has thrown above, leaving ByteDelayMs unchanged.
    ByteDelayMs = std::max(*value, 0);
    edtByteDelayMs->setText(QString::number(ByteDelayMs));
}

void TfrmRS232Tester::ComPort1RxChar()
{
    DrainReceived(
        [this](std::uint8_t* buffer, qint64 maximum) { return ComPort1->Read(buffer, maximum); });
}

void TfrmRS232Tester::ComPort1Lost(const QString& message)
{
    if (chkReconnect->isChecked()) {
        // What was under way ends with the line; waiting for it to return asks for no box.
        if (byteDelayedSend)
            AbandonByteDelayedSend();
        // AbandonByteDelayedSend has already ended the run if a delayed send was under way, so
        // EndRepeatRun must bear a second call.
        EndRepeatRun();
        UpdateConnectionStatus();
        WaitForPortToReturn(message);
        return;
    }
    // The status is brought up to date first because both ways on from here end in a throw.
    UpdateConnectionStatus();
    // A byte-delayed send under way ends with its write error, said once for both; a repeat run
    // ends with this box.
    if (byteDelayedSend) {
        AbandonByteDelayedSend();
        throw TesterError(SerialPortComponent::WriteErrorText(EIO));
    }
    EndRepeatRun();
    throw TesterError(message);
}

bool TfrmRS232Tester::SendSerial(std::span<const std::uint8_t> data)
{
    if (!ComPort1->Connected()) {
        ShowNoticeBox(this, QStringLiteral("Serial Port is not Open"));
        return false;
    }
    WriteSerial(data);
    return true;
}

void TfrmRS232Tester::WriteSerial(std::span<const std::uint8_t> data)
{
    try {
        ComPort1->Write(data);
        // Counted after Write returns, so a write that throws adds nothing.
        LinkBytesSent += data.size();
    } catch (const TesterError& error) {
        // A failed write may have cost the connection too: then the lamp is updated and, with
        // Reconnect on, the wait begins. The error is passed on either way, so that the caller can
        // end its own send.
        if (!ComPort1->Connected()) {
            UpdateConnectionStatus();
            if (chkReconnect->isChecked())
                WaitForPortToReturn(QString::fromStdString(error.what()));
        }
        throw;
    }
}

SendOutcome TfrmRS232Tester::SendSerialByteDelayed(
    std::span<const std::uint8_t> data, const QString& text)
{
    // SendNextDelayedByte takes one byte without checking that there is one, so an empty message
    // is finished here.
    if (data.empty()) {
        FinishSend(data, text);
        return SendOutcome::Sent;
    }
    // The bytes are copied because the timer sends them after this call has returned, when the
    // caller's span may be gone.
    byteDelayedSend = ByteDelayedSend { { data.begin(), data.end() }, 0, text };
    SendNextDelayedByte();
    // A single byte is finished within the call above, which leaves byteDelayedSend empty; with
    // two or more the timer still has work.
    return byteDelayedSend ? SendOutcome::Started : SendOutcome::Sent;
}

void TfrmRS232Tester::tmrByteDelayTimer()
{
    // The send may have been abandoned since the timer was started.
    if (byteDelayedSend)
        SendNextDelayedByte();
}

void TfrmRS232Tester::SendNextDelayedByte()
{
    ByteDelayedSend& send = *byteDelayedSend;
    try {
        WriteSerial(std::span(send.bytes).subspan(send.next, 1));
    } catch (const TesterError&) {
        // This destroys what send refers to; it must not be used afterwards.
        AbandonByteDelayedSend();
        throw;
    }
    // The delay lies between bytes: three bytes at 10 ms go out at once, after 10 ms and after
    // another 10 ms, with no wait after the last. ByteDelayMs is read anew each time, so a change
    // applies from the next wait.
    if (++send.next < send.bytes.size()) {
        tmrByteDelay->start(ByteDelayMs);
        UpdateActivityStatus();
        return;
    }
    // Moved out and cleared before anything is told of the end: the repeat calls below may begin
    // another send, which a later reset would wipe out.
    const ByteDelayedSend sent = std::move(send);
    byteDelayedSend.reset();
    UpdateActivityStatus();
    FinishSend(sent.bytes, sent.text);
    // A repeat run's own send reports back to the run. After any other send, a repeat tick that
    // had to wait is made good, provided the run still exists.
    if (sent.forRepeatRun)
        RepeatSendDone();
    else if (std::exchange(repeatTickWaiting, false) && repeatRun)
        SendRepeated();
}

void TfrmRS232Tester::AbandonByteDelayedSend()
{
    tmrByteDelay->stop();
    byteDelayedSend.reset();
    EndRepeatRun();
}
