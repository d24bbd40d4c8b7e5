#pragma once

#include "links/ModemLines.h"

#include <QObject>
#include <QString>
#include <optional>

struct WindowUi;
class QMainWindow;
class SerialController;

// The Serial page: its lamps open and close the port, a changed setting restarts an open port,
// and the fields are read into the line's settings when the open is due. It shows why the port is
// not open and the modem lines of the open port.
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

    QMainWindow* window;
    const WindowUi& ui;
    SerialController* serial;
    // What the fields said at the last open that the line did not use (a baud rate).
    QString fieldNote;
};
