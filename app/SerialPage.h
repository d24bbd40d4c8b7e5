#pragma once

#include "app/SettingKeys.h"
#include "links/SerialController.h"
#include "links/SerialPortComponent.h"

#include <QString>
#include <QWidget>
#include <cstdint>

class ModemLinesRow;
class PortListBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class SerialController;

// The Serial page: its lamps open and close the port, a changed setting restarts an open port (the
// port box once its text is committed), and the fields are read into the line's settings when the
// open is due. It says why the port is not open and what the line's error counters hold, and gives
// the byte delay for messages sent on the port.
class SerialPage : public QWidget, public SettingsOwner
{
    Q_OBJECT
public:
    // Boxes about the page are shown over window.
    SerialPage(QWidget* window, SerialController* serial, QWidget* parent = nullptr);

    // The line's settings as the fields give them; a field that names no entry is shown as the
    // setting it leaves in use.
    SerialPortComponent::Settings FieldSettings();
    // An open of the port as the fields ask for it.
    SerialController::OpenRequest OpenRequest();
    // Puts settings into the fields, as the line uses them; nothing is restarted.
    void ShowSettings(const SerialPortComponent::Settings& settings);
    // Takes the byte delay field, said by ByteDelayChanged; raises TesterError when it holds no
    // whole number.
    void ApplyByteDelay();

    // Shows the lamp of an open port, or of a closed one.
    void SetLamp(bool connected);
    // Puts the modem lines beside the lamp.
    void HoldModemLines(ModemLinesRow& row);

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    QStringList PutSettings(const SettingValues& values) override { return keys.Put(values); }

signals:
    // The user asked for the port to open (the byte delay applied), or to close.
    void OpenRequested();
    void CloseRequested();
    // A line setting changed and has stayed so for the settle time: a far port may follow it.
    void LineSettingsEdited();
    // Whether messages go out a byte at a time, and the wait after each byte.
    void ByteDelayChanged(bool on, std::int32_t milliseconds);
    // Why the port is not open (or a field it did not use); empty when there is nothing to say.
    void OpenNoteChanged(const QString& text);
    // The line's error counts; empty where the line keeps none.
    void LineErrorsChanged(const QString& text);

private:
    void BuildControls();
    void BindControls();
    void BindKeys();
    void OpenDue();
    void ShowOpenNote(const QString& note);
    void SettingChanged();
    // Takes the port box's text as the port, restarting an open port when the text is new.
    void CommitPort();

    QWidget* window;
    SerialController* serial;
    QGroupBox* gbComSettings;
    QLabel* lblComPort;
    PortListBox* edtComPort;
    QLabel* lblBaud;
    QComboBox* edtBaud;
    QLabel* Label3;
    QComboBox* edtDataBits;
    QLabel* lblParity;
    QComboBox* edtparity;
    QLabel* lblStopBits;
    QComboBox* edtStopBits;
    QLabel* Label5;
    QComboBox* edtDTR;
    QLabel* lblRTS;
    QComboBox* edtRTS;
    QCheckBox* cbCTSFlow;
    QCheckBox* cbDSRFlow;
    QCheckBox* chkReconnect;
    // Leaves the port open to other programs: no lock, no exclusive mode.
    QCheckBox* chkShareSerialPort;
    QCheckBox* cbByteDelayed;
    QLineEdit* edtByteDelayMs;
    QLabel* Label6;
    QToolButton* btnSerialNotConnected;
    QToolButton* btnSerialConnected;
    // The lamps, and the modem lines beside them while the port is open.
    QHBoxLayout* lampRow = nullptr;
    SettingKeys keys;
    // The port box's text as last committed (Enter, leaving the box, an entry chosen from the
    // list, the red lamp): the port an open uses, whatever is being typed meanwhile.
    QString committedPort;
    // What the fields said at the last open that the line did not use (a baud rate).
    QString fieldNote;
    // The open under way reads the fields: they need not be shown what they hold.
    bool openingFromFields = false;
    // The byte delay as last applied: until the field is first taken, sends wait no time.
    std::int32_t byteDelayMs = 0;
    // A run of changes (a rate typed key by key) comes to one LineSettingsEdited.
    QTimer* tmrLineSettingsEdited = nullptr;
};
