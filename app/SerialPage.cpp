#include "app/SerialPage.h"

#include "app/ControlBuilders.h"
#include "app/HandlerGuard.h"
#include "app/ModemLinesRow.h"
#include "app/PortListBox.h"
#include "conversions/IntegerText.h"
#include "rules/TesterError.h"
#include "links/SerialController.h"
#include "links/SerialSettingsText.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <utility>

namespace {

template <typename Value> using Entry = std::pair<const char*, Value>;
template <typename Value, std::size_t Count> using EntryTable = std::array<Entry<Value>, Count>;

using Dtr = SerialPortComponent::DtrControl;
using Rts = SerialPortComponent::RtsControl;

// The entries of the lists, each with the setting it stands for.
const EntryTable<QSerialPort::Parity, 3> ParityEntries {
    { { ParityName(QSerialPort::NoParity), QSerialPort::NoParity },
        { ParityName(QSerialPort::EvenParity), QSerialPort::EvenParity },
        { ParityName(QSerialPort::OddParity), QSerialPort::OddParity } }
};
const EntryTable<QSerialPort::StopBits, 2> StopBitsEntries { { { "1", QSerialPort::OneStop },
    { "2", QSerialPort::TwoStop } } };
const EntryTable<QSerialPort::DataBits, 4> DataBitsEntries { { { "5", QSerialPort::Data5 },
    { "6", QSerialPort::Data6 }, { "7", QSerialPort::Data7 }, { "8", QSerialPort::Data8 } } };
const EntryTable<Dtr, 3> DtrEntries { { { "Enabled", Dtr::Enable }, { "Disabled", Dtr::Disable },
    { "Handshake", Dtr::Handshake } } };
const EntryTable<Rts, 4> RtsEntries { { { "Enabled", Rts::Enable }, { "Disabled", Rts::Disable },
    { "Toggle", Rts::Toggle }, { "Handshake", Rts::Handshake } } };

// Shows the entry that stands for setting.
template <typename Value, std::size_t Count>
void ShowListed(QComboBox* box, const EntryTable<Value, Count>& table, Value setting)
{
    for (const auto& [name, value] : table)
        if (value == setting && box->currentText() != QLatin1String(name))
            box->setEditText(QLatin1String(name));
}

// Takes the box's entry, whatever its case, and shows the entry in use: one the user typed that is
// no entry leaves the setting as it was, and the box then says what that is.
template <typename Value, std::size_t Count>
void ChooseListed(QComboBox* box, const EntryTable<Value, Count>& table, Value& setting)
{
    const QString text = box->currentText();
    for (const auto& [name, value] : table) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            setting = value;
            break;
        }
    }
    ShowListed(box, table, setting);
}

} // namespace

SerialPage::SerialPage(QWidget* mainWindow, SerialController* link, QWidget* parent)
    : QWidget(parent)
    , window(mainWindow)
    , serial(link)
    , tmrLineSettingsEdited(new QTimer(this))
{
    setObjectName(QStringLiteral("tabSerial"));
    BuildControls();
    committedPort = edtComPort->currentText();
    tmrLineSettingsEdited->setObjectName(QStringLiteral("tmrLineSettingsEdited"));
    tmrLineSettingsEdited->setSingleShot(true);
    tmrLineSettingsEdited->setInterval(200);
    connect(tmrLineSettingsEdited, &QTimer::timeout, this, &SerialPage::LineSettingsEdited);
    BindControls();
    BindKeys();
}

void SerialPage::BuildControls()
{
    gbComSettings = Named(new QGroupBox(QStringLiteral("Comm Settings")), "gbComSettings");
    lblComPort = Named(new QLabel(QStringLiteral("COM")), "lblComPort");
    edtComPort = EditableList<PortListBox>("edtComPort", {}, QStringLiteral("COM1"));
    lblBaud = Named(new QLabel(QStringLiteral("Baud")), "lblBaud");
    edtBaud = EditableList("edtBaud",
        { "300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200",
            "230400", "460800", "921600", "1000000" },
        QStringLiteral("19200"));
    Label3 = Named(new QLabel(QStringLiteral("Data Bits")), "Label3");
    edtDataBits = EditableList("edtDataBits", { "8", "7", "6", "5" }, QStringLiteral("8"));
    lblParity = Named(new QLabel(QStringLiteral("Parity")), "lblParity");
    edtparity = EditableList("edtparity", { "None", "Even", "Odd" }, QStringLiteral("None"));
    lblStopBits = Named(new QLabel(QStringLiteral("Stop Bits")), "lblStopBits");
    edtStopBits = EditableList("edtStopBits", { "1", "2" }, QStringLiteral("1"));
    Label5 = Named(new QLabel(QStringLiteral("DTR")), "Label5");
    edtDTR =
        EditableList("edtDTR", { "Enabled", "Disabled", "Handshake" }, QStringLiteral("Enabled"));
    lblRTS = Named(new QLabel(QStringLiteral("RTS")), "lblRTS");
    edtRTS = EditableList(
        "edtRTS", { "Disabled", "Enabled", "Toggle", "Handshake" }, QStringLiteral("Disabled"));
    cbCTSFlow = CaptionLeft(Named(new QCheckBox(QStringLiteral("CTS Flow")), "cbCTSFlow"));
    cbDSRFlow = CaptionLeft(Named(new QCheckBox(QStringLiteral("DSR Flow")), "cbDSRFlow"));
    chkReconnect = CaptionLeft(Named(new QCheckBox(QStringLiteral("Reconnect")), "chkReconnect"));
    chkReconnect->setToolTip(
        QStringLiteral("Reopen a port that was lost while open as soon as its device is back"));
    chkShareSerialPort =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Share port")), "chkShareSerialPort"));
    chkShareSerialPort->setToolTip(
        QStringLiteral("Let other programs open the port too: it is neither locked nor kept "
                       "exclusive. Each program then gets only part of what arrives. Takes "
                       "effect at the next open"));
    cbByteDelayed =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Byte Delay")), "cbByteDelayed"));
    edtByteDelayMs = Named(new QLineEdit(QStringLiteral("1")), "edtByteDelayMs");
    Label6 = Named(new QLabel(QStringLiteral("MS")), "Label6");
    btnSerialNotConnected = Lamp("btnSerialNotConnected", QColor(255, 0, 0));
    btnSerialConnected = Lamp("btnSerialConnected", QColor(0, 255, 0));
    btnSerialConnected->setVisible(false);

    auto* settingsLayout = new QFormLayout(gbComSettings);
    settingsLayout->setContentsMargins(4, 2, 4, 2);
    settingsLayout->setVerticalSpacing(0);
    settingsLayout->setHorizontalSpacing(4);
    settingsLayout->addRow(lblComPort, edtComPort);
    settingsLayout->addRow(lblBaud, edtBaud);
    settingsLayout->addRow(Label3, edtDataBits);
    settingsLayout->addRow(lblParity, edtparity);
    settingsLayout->addRow(lblStopBits, edtStopBits);
    settingsLayout->addRow(Label5, edtDTR);
    settingsLayout->addRow(lblRTS, edtRTS);
    auto* flowRow = new QHBoxLayout;
    flowRow->setSpacing(2);
    flowRow->addWidget(cbCTSFlow);
    flowRow->addWidget(cbDSRFlow);
    settingsLayout->addRow(flowRow);
    edtByteDelayMs->setMaximumWidth(40);
    auto* byteDelayRow = new QHBoxLayout;
    byteDelayRow->setSpacing(2);
    byteDelayRow->addWidget(cbByteDelayed);
    byteDelayRow->addWidget(edtByteDelayMs);
    byteDelayRow->addWidget(Label6);
    settingsLayout->addRow(byteDelayRow);
    auto* portUseRow = new QHBoxLayout;
    portUseRow->setSpacing(2);
    portUseRow->addWidget(chkReconnect);
    portUseRow->addWidget(chkShareSerialPort);
    settingsLayout->addRow(portUseRow);
    // The modem lines show beside the lamp while the port is open: no row of their own to scroll
    // to.
    lampRow = new QHBoxLayout;
    lampRow->addWidget(btnSerialNotConnected);
    lampRow->addWidget(btnSerialConnected);
    lampRow->addStretch();
    settingsLayout->addRow(lampRow);
    QScrollArea* settingsArea = ScrollingPage(this, gbComSettings);
    // The settings are never cut at the side: the column grows to fit them.
    settingsArea->setMinimumWidth(gbComSettings->minimumSizeHint().width()
        + settingsArea->verticalScrollBar()->sizeHint().width());
}

void SerialPage::BindControls()
{
    BindGuarded(
        window, cbCTSFlow, &QCheckBox::toggled, this, [this] { tmrLineSettingsEdited->start(); });
    BindGuarded(window, btnSerialNotConnected, &QToolButton::clicked, this, [this] {
        // A click on the lamp commits the box too: the port opened is the one the box shows.
        committedPort = edtComPort->currentText();
        // A byte delay that is no number stops the open with its box.
        ApplyByteDelay();
        emit OpenRequested();
    });
    BindGuarded(
        window, btnSerialConnected, &QToolButton::clicked, this, [this] { emit CloseRequested(); });
    // The port box counts only once the name is whole: reopened at each key, the port would open
    // every shorter name on the way (ttyUSB1 on the way to ttyUSB10), another device, and assert
    // its DTR.
    BindGuarded(
        window, edtComPort->lineEdit(), &QLineEdit::returnPressed, this, [this] { CommitPort(); });
    OnLeave(window, edtComPort, [this] { CommitPort(); });
    BindGuarded(window, edtComPort, &PortListBox::EntryChosen, this, [this] { CommitPort(); });
    // A long path does not fit the column: the tooltip shows it whole.
    BindGuarded(window, edtComPort, &QComboBox::editTextChanged, this,
        [this](const QString& text) { edtComPort->setToolTip(text); });
    // The other settings restart the port at every change: a value half typed there still opens
    // the same device, and the open's delay lets a run of changes come to one reopen.
    for (QComboBox* box : { edtBaud, edtDataBits, edtparity, edtStopBits, edtDTR, edtRTS })
        BindGuarded(window, box, &QComboBox::editTextChanged, this, [this] { SettingChanged(); });
    BindGuarded(window, chkReconnect, &QCheckBox::toggled, this,
        [this](bool on) { serial->SetReconnect(on); });
    OnLeave(window, edtByteDelayMs, [this] { ApplyByteDelay(); });
    BindGuarded(window, cbByteDelayed, &QCheckBox::toggled, this,
        [this](bool on) { emit ByteDelayChanged(on, byteDelayMs); });
    BindGuarded(window, serial, &SerialController::OpenDue, this, [this] { OpenDue(); });
    // An open asked for without the fields (the command line, a script) shows what it uses.
    BindGuarded(window, serial, &SerialController::SettingsChosen, this,
        [this](const SerialPortComponent::Settings& settings) {
            if (!openingFromFields)
                ShowSettings(settings);
        });
    BindGuarded(window, serial, &SerialController::OpenNoteChanged, this,
        [this](const QString& note) { ShowOpenNote(note); });
    BindGuarded(window, serial, &SerialController::LineErrorsChanged, this,
        [this](const QString& text) { emit LineErrorsChanged(text); });
}

void SerialPage::BindKeys()
{
    keys.EditableList("serial/port", edtComPort);
    keys.EditableList("serial/baud", edtBaud);
    keys.EditableList("serial/dataBits", edtDataBits);
    keys.EditableList("serial/parity", edtparity);
    keys.EditableList("serial/stopBits", edtStopBits);
    keys.EditableList("serial/dtr", edtDTR);
    keys.EditableList("serial/rts", edtRTS);
    keys.Check("serial/ctsFlow", cbCTSFlow);
    keys.Check("serial/dsrFlow", cbDSRFlow);
    keys.Check("serial/reconnect", chkReconnect);
    keys.Check("serial/share", chkShareSerialPort);
    keys.Check("serial/byteDelay", cbByteDelayed);
    keys.Field("serial/byteDelayMs", edtByteDelayMs);
}

void SerialPage::ApplyByteDelay()
{
    const QString text = edtByteDelayMs->text();
    const std::optional<std::int32_t> value = ParseInteger(text.toStdString());
    if (!value)
        throw TesterError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    // A wait is never less than none.
    byteDelayMs = std::max(*value, 0);
    edtByteDelayMs->setText(QString::number(byteDelayMs));
    emit ByteDelayChanged(cbByteDelayed->isChecked(), byteDelayMs);
}

void SerialPage::SetLamp(bool connected)
{
    btnSerialConnected->setVisible(connected);
    btnSerialNotConnected->setVisible(!connected);
}

void SerialPage::HoldModemLines(ModemLinesRow& row) { row.MoveInto(lampRow, 2); }

void SerialPage::SettingChanged()
{
    tmrLineSettingsEdited->start();
    if (serial->Connected())
        serial->Restart();
}

void SerialPage::CommitPort()
{
    const QString text = edtComPort->currentText();
    // The same name again is no change: reopening would pulse DTR and reset many boards.
    if (text == committedPort)
        return;
    committedPort = text;
    SettingChanged();
}

void SerialPage::OpenDue()
{
    // The fields show these settings already, a rate that is no number included as typed.
    const QScopedValueRollback reading(openingFromFields, true);
    serial->Open(OpenRequest());
}

SerialController::OpenRequest SerialPage::OpenRequest()
{
    SerialController::OpenRequest request;
    request.settings = FieldSettings();
    request.byIdDirectory = edtComPort->sources.byIdDirectory;
    return request;
}

void SerialPage::ShowSettings(const SerialPortComponent::Settings& settings)
{
    // The fields take what the line uses; nothing of it is a change of the user's.
    const std::array<QSignalBlocker, 8> quiet { QSignalBlocker(edtComPort), QSignalBlocker(edtBaud),
        QSignalBlocker(edtDataBits), QSignalBlocker(edtparity), QSignalBlocker(edtStopBits),
        QSignalBlocker(edtDTR), QSignalBlocker(edtRTS), QSignalBlocker(cbCTSFlow) };
    committedPort = settings.Port;
    edtComPort->setEditText(settings.Port);
    edtComPort->setToolTip(settings.Port);
    if (ParseInteger(edtBaud->currentText().toStdString()) != settings.BaudRate)
        edtBaud->setEditText(QString::number(settings.BaudRate));
    ShowListed(edtparity, ParityEntries, settings.Parity);
    ShowListed(edtStopBits, StopBitsEntries, settings.StopBits);
    ShowListed(edtDataBits, DataBitsEntries, settings.DataBits);
    ShowListed(edtDTR, DtrEntries, settings.ControlDTR);
    ShowListed(edtRTS, RtsEntries, settings.ControlRTS);
    cbCTSFlow->setChecked(settings.OutCTSFlow);
    cbDSRFlow->setChecked(settings.OutDSRFlow);
    chkShareSerialPort->setChecked(settings.Shared);
}

SerialPortComponent::Settings SerialPage::FieldSettings()
{
    SerialPortComponent::Settings settings = serial->Port().settings;
    settings.Port = committedPort;

    // Any positive integer is a rate: the driver is given rates beyond the list as they are.
    const QString baudText = edtBaud->currentText();
    const std::optional<std::int32_t> baud = ParseInteger(baudText.toStdString());
    fieldNote.clear();
    if (baud && *baud > 0)
        settings.BaudRate = *baud;
    else
        fieldNote = QStringLiteral("Baud rate \"%1\" is no positive integer and was not used; the "
                                   "line runs at %2")
                        .arg(baudText)
                        .arg(settings.BaudRate);
    ChooseListed(edtparity, ParityEntries, settings.Parity);
    ChooseListed(edtStopBits, StopBitsEntries, settings.StopBits);
    // Data bits fall back to 8, not to the setting before.
    settings.DataBits = QSerialPort::Data8;
    ChooseListed(edtDataBits, DataBitsEntries, settings.DataBits);
    ChooseListed(edtDTR, DtrEntries, settings.ControlDTR);
    ChooseListed(edtRTS, RtsEntries, settings.ControlRTS);
    settings.OutCTSFlow = cbCTSFlow->isChecked();
    settings.OutDSRFlow = cbDSRFlow->isChecked();
    settings.Shared = chkShareSerialPort->isChecked();
    return settings;
}

void SerialPage::ShowOpenNote(const QString& note)
{
    // A port that will not open leaves the red lamp showing, without a box: the open panel and
    // the lamp's tooltip say why, until an open succeeds.
    btnSerialNotConnected->setToolTip(serial->Connected() ? QString() : note);
    QStringList notes;
    if (!fieldNote.isEmpty())
        notes << fieldNote;
    if (!note.isEmpty())
        notes << note;
    emit OpenNoteChanged(notes.join(QStringLiteral("  ·  ")));
}
