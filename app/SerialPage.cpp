#include "app/SerialPage.h"

#include "app/HandlerGuard.h"
#include "app/PortListBox.h"
#include "app/WindowUi.h"
#include "conversions/IntegerText.h"
#include "links/SerialController.h"
#include "links/SerialSettingsText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QToolButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVariant>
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

// Shows one line as on, off or unavailable; the look changes only when the state does.
void ShowModemLine(QLabel* indicator, std::optional<bool> on)
{
    const char* state = !on ? "unavailable" : *on ? "on" : "off";
    if (indicator->property("lineState").toString() == QLatin1String(state))
        return;
    indicator->setProperty("lineState", QLatin1String(state));
    indicator->setEnabled(on.has_value());
    indicator->setStyleSheet(
        on && *on ? QStringLiteral("background-color: #00c000; color: black;") : QString());
    indicator->setToolTip(
        on ? QStringLiteral("%1 %2").arg(indicator->text(), QLatin1String(state))
           : QStringLiteral("%1 unavailable: this line has no modem lines").arg(indicator->text()));
}

} // namespace

SerialPage::SerialPage(QMainWindow* mainWindow, const WindowUi& windowUi, SerialController* link)
    : QObject(mainWindow)
    , window(mainWindow)
    , ui(windowUi)
    , serial(link)
    , committedPort(windowUi.edtComPort->currentText())
    , tmrLineSettingsEdited(new QTimer(this))
{
    tmrLineSettingsEdited->setObjectName(QStringLiteral("tmrLineSettingsEdited"));
    tmrLineSettingsEdited->setSingleShot(true);
    tmrLineSettingsEdited->setInterval(200);
    connect(tmrLineSettingsEdited, &QTimer::timeout, this, &SerialPage::LineSettingsEdited);
    BindGuarded(window, ui.cbCTSFlow, &QCheckBox::toggled, this,
        [this] { tmrLineSettingsEdited->start(); });
    BindGuarded(window, ui.btnSerialNotConnected, &QToolButton::clicked, this, [this] {
        // A click on the lamp commits the box too: the port opened is the one the box shows.
        committedPort = ui.edtComPort->currentText();
        emit OpenRequested();
    });
    BindGuarded(window, ui.btnSerialConnected, &QToolButton::clicked, this,
        [this] { emit CloseRequested(); });
    // The port box counts only once the name is whole: reopened at each key, the port would open
    // every shorter name on the way (ttyUSB1 on the way to ttyUSB10), another device, and assert
    // its DTR.
    BindGuarded(window, ui.edtComPort->lineEdit(), &QLineEdit::returnPressed, this,
        [this] { CommitPort(); });
    OnLeave(window, ui.edtComPort, [this] { CommitPort(); });
    BindGuarded(window, static_cast<PortListBox*>(ui.edtComPort), &PortListBox::EntryChosen, this,
        [this] { CommitPort(); });
    // A long path does not fit the column: the tooltip shows it whole.
    BindGuarded(window, ui.edtComPort, &QComboBox::editTextChanged, this,
        [this](const QString& text) { ui.edtComPort->setToolTip(text); });
    // The other settings restart the port at every change: a value half typed there still opens
    // the same device, and the open's delay lets a run of changes come to one reopen.
    for (QComboBox* box :
        { ui.edtBaud, ui.edtDataBits, ui.edtparity, ui.edtStopBits, ui.edtDTR, ui.edtRTS })
        BindGuarded(window, box, &QComboBox::editTextChanged, this, [this] { SettingChanged(); });
    BindGuarded(window, ui.chkReconnect, &QCheckBox::toggled, this,
        [this](bool on) { serial->SetReconnect(on); });
    BindGuarded(window, serial, &SerialController::OpenDue, this, [this] { OpenDue(); });
    // An open asked for without the fields (the command line, a script) shows what it uses.
    BindGuarded(window, serial, &SerialController::SettingsChosen, this,
        [this](const SerialPortComponent::Settings& settings) {
            if (!openingFromFields)
                ShowSettings(settings);
        });
    BindGuarded(window, serial, &SerialController::OpenNoteChanged, this,
        [this](const QString& note) { ShowOpenNote(note); });
    BindGuarded(window, serial, &SerialController::ModemLinesChanged, this,
        [this](const std::optional<ModemLineState>& lines) { ShowModemLines(lines); });
    BindGuarded(window, serial, &SerialController::LineErrorsChanged, this,
        [this](const QString& text) { ShowLineErrors(text); });
}

void SerialPage::SettingChanged()
{
    tmrLineSettingsEdited->start();
    if (serial->Connected())
        serial->Restart();
}

void SerialPage::CommitPort()
{
    const QString text = ui.edtComPort->currentText();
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
    request.byIdDirectory = static_cast<PortListBox*>(ui.edtComPort)->sources.byIdDirectory;
    return request;
}

void SerialPage::ShowSettings(const SerialPortComponent::Settings& settings)
{
    // The fields take what the line uses; nothing of it is a change of the user's.
    const std::array<QSignalBlocker, 8> quiet { QSignalBlocker(ui.edtComPort),
        QSignalBlocker(ui.edtBaud), QSignalBlocker(ui.edtDataBits), QSignalBlocker(ui.edtparity),
        QSignalBlocker(ui.edtStopBits), QSignalBlocker(ui.edtDTR), QSignalBlocker(ui.edtRTS),
        QSignalBlocker(ui.cbCTSFlow) };
    committedPort = settings.Port;
    ui.edtComPort->setEditText(settings.Port);
    ui.edtComPort->setToolTip(settings.Port);
    if (ParseInteger(ui.edtBaud->currentText().toStdString()) != settings.BaudRate)
        ui.edtBaud->setEditText(QString::number(settings.BaudRate));
    ShowListed(ui.edtparity, ParityEntries, settings.Parity);
    ShowListed(ui.edtStopBits, StopBitsEntries, settings.StopBits);
    ShowListed(ui.edtDataBits, DataBitsEntries, settings.DataBits);
    ShowListed(ui.edtDTR, DtrEntries, settings.ControlDTR);
    ShowListed(ui.edtRTS, RtsEntries, settings.ControlRTS);
    ui.cbCTSFlow->setChecked(settings.OutCTSFlow);
    ui.cbDSRFlow->setChecked(settings.OutDSRFlow);
    ui.chkShareSerialPort->setChecked(settings.Shared);
}

SerialPortComponent::Settings SerialPage::FieldSettings()
{
    SerialPortComponent::Settings settings = serial->Port().settings;
    settings.Port = committedPort;

    // Any positive integer is a rate: the driver is given rates beyond the list as they are.
    const QString baudText = ui.edtBaud->currentText();
    const std::optional<std::int32_t> baud = ParseInteger(baudText.toStdString());
    fieldNote.clear();
    if (baud && *baud > 0)
        settings.BaudRate = *baud;
    else
        fieldNote = QStringLiteral("Baud rate \"%1\" is no positive integer and was not used; the "
                                   "line runs at %2")
                        .arg(baudText)
                        .arg(settings.BaudRate);
    ChooseListed(ui.edtparity, ParityEntries, settings.Parity);
    ChooseListed(ui.edtStopBits, StopBitsEntries, settings.StopBits);
    // Data bits fall back to 8, not to the setting before.
    settings.DataBits = QSerialPort::Data8;
    ChooseListed(ui.edtDataBits, DataBitsEntries, settings.DataBits);
    ChooseListed(ui.edtDTR, DtrEntries, settings.ControlDTR);
    ChooseListed(ui.edtRTS, RtsEntries, settings.ControlRTS);
    settings.OutCTSFlow = ui.cbCTSFlow->isChecked();
    settings.OutDSRFlow = ui.cbDSRFlow->isChecked();
    settings.Shared = ui.chkShareSerialPort->isChecked();
    return settings;
}

void SerialPage::ShowOpenNote(const QString& note)
{
    // A port that will not open leaves the red lamp showing, without a box: the open panel and
    // the lamp's tooltip say why, until an open succeeds.
    ui.btnSerialNotConnected->setToolTip(serial->Connected() ? QString() : note);
    QStringList notes;
    if (!fieldNote.isEmpty())
        notes << fieldNote;
    if (!note.isEmpty())
        notes << note;
    const QString text = notes.join(QStringLiteral("  ·  "));
    // Cut short in the status bar, the note is whole in the tooltip; no note, no panel.
    ui.sbOpenPanel->setText(text);
    ui.sbOpenPanel->setToolTip(text);
    ui.sbOpenPanel->setVisible(!text.isEmpty());
}

void SerialPage::ShowModemLines(const std::optional<ModemLineState>& lines)
{
    ShowModemLine(ui.lblCTS, lines ? std::optional(lines->cts) : std::nullopt);
    ShowModemLine(ui.lblDSR, lines ? std::optional(lines->dsr) : std::nullopt);
    ShowModemLine(ui.lblDCD, lines ? std::optional(lines->dcd) : std::nullopt);
    ShowModemLine(ui.lblRI, lines ? std::optional(lines->ri) : std::nullopt);
}

void SerialPage::ShowLineErrors(const QString& text)
{
    ui.sbLineErrorPanel->setText(text);
    ui.sbLineErrorPanel->setVisible(!text.isEmpty());
}
