#pragma once

#include "links/ModemLines.h"

#include <QObject>
#include <QString>
#include <optional>

struct WindowUi;
class QMainWindow;
class SerialController;

// The Serial page: its lamps open and close the port, a changed setting restarts an open port (the
// port box once its text is committed), and the fields are read into the line's settings when the
// open is due. It shows why the port is not open and the modem lines of the open port.
class SerialPage : public QObject
{
    Q_OBJECT
public:
    SerialPage(QMainWindow* window, const WindowUi& ui, SerialController* serial);

signals:
    // The user asked for the port to open, or to close.
    void OpenRequested();
    void CloseRequested();

private:
    void OpenDue();
    void ShowOpenNote(const QString& note);
    void ShowModemLines(const std::optional<ModemLineState>& lines);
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
};
