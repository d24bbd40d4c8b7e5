#pragma once

#include "links/ModemLines.h"
#include "links/SerialController.h"
#include "links/SerialPortComponent.h"

#include <QObject>
#include <QString>
#include <optional>

struct WindowUi;
class QMainWindow;
class QTimer;
class SerialController;

// The Serial page: its lamps open and close the port, a changed setting restarts an open port (the
// port box once its text is committed), and the fields are read into the line's settings when the
// open is due. It shows why the port is not open and the modem lines of the open port.
class SerialPage : public QObject
{
    Q_OBJECT
public:
    SerialPage(QMainWindow* window, const WindowUi& ui, SerialController* serial);

    // The line's settings as the fields give them; a field that names no entry is shown as the
    // setting it leaves in use.
    SerialPortComponent::Settings FieldSettings();
    // An open of the port as the fields ask for it.
    SerialController::OpenRequest OpenRequest();
    // Puts settings into the fields, as the line uses them; nothing is restarted.
    void ShowSettings(const SerialPortComponent::Settings& settings);
    // Shows the modem lines of the live link: the serial port's, or a network server's far port.
    void ShowModemLines(const std::optional<ModemLineState>& lines);

signals:
    // The user asked for the port to open, or to close.
    void OpenRequested();
    void CloseRequested();
    // A line setting changed and has stayed so for the settle time: a far port may follow it.
    void LineSettingsEdited();

private:
    void OpenDue();
    void ShowOpenNote(const QString& note);
    void ShowLineErrors(const QString& text);
    void SettingChanged();
    // Takes the port box's text as the port, restarting an open port when the text is new.
    void CommitPort();

    QMainWindow* window;
    const WindowUi& ui;
    SerialController* serial;
    // The port box's text as last committed (Enter, leaving the box, an entry chosen from the
    // list, the red lamp): the port an open uses, whatever is being typed meanwhile.
    QString committedPort;
    // What the fields said at the last open that the line did not use (a baud rate).
    QString fieldNote;
    // The open under way reads the fields: they need not be shown what they hold.
    bool openingFromFields = false;
    // A run of changes (a rate typed key by key) comes to one LineSettingsEdited.
    QTimer* tmrLineSettingsEdited = nullptr;
};
