#pragma once

#include "app/PlimtorTesterForm.h"
#include "conversions/TrafficLine.h"

#include <QColor>
#include <QTime>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class PseudoTerminal;

class QLabel;
class SendHistory;
class SendScheduler;
class SerialController;
class SerialPortComponent;
class TcpController;
class ClientSocket;
class TrafficRecord;

// Each test works in a directory of its own, so the history file of one never meets another. The
// desktop's configuration folder (XDG_CONFIG_HOME) is a fresh folder inside it while it lives, so
// every window built meanwhile reads and writes its settings there, never the user's.
class TemporaryWorkingDirectory
{
public:
    TemporaryWorkingDirectory();
    ~TemporaryWorkingDirectory();
    QString Path() const { return directory.path(); }
    QString FilePath(const QString& name) const { return directory.filePath(name); }
    // Where the window keeps its settings while this directory lives.
    QString SettingsFile() const;

private:
    QTemporaryDir directory;
    QString previous;
    QByteArray previousConfigHome;
};

// Builds the window as a user would meet it: shown and active, so focus really moves.
std::unique_ptr<TfrmRS232Tester> ShowTesterWindow();

template <typename Control> Control* Find(const QWidget& window, const char* name)
{
    return window.findChild<Control*>(QLatin1String(name));
}

// The objects that do the window's work, found in its object tree by name.
SerialController& Serial(const QWidget& window);
SerialPortComponent& SerialPort(const QWidget& window);
TcpController& Tcp(const QWidget& window);
ClientSocket& Socket(const QWidget& window);
SendScheduler& Scheduler(const QWidget& window);
TrafficRecord& Record(const QWidget& window);
// The send box's history, the one object of its kind in the window.
SendHistory& History(const QWidget& window);

// Puts the focus into the field and then moves it on, as a click elsewhere would.
void LeaveField(QWidget* field);
// Replaces the field's text and leaves it.
void TypeAndLeave(QWidget* field, const QString& text);
// Replaces the text of the named field and leaves it.
void TypeAndLeave(const QWidget& window, const char* name, const QString& text);
// Clicks the named button.
void Click(const QWidget& window, const char* name);
// Opens line's far end from the Serial page's lamp, as a user does, and waits until it is open.
void OpenSerial(const QWidget& window, const PseudoTerminal& line);
// Asks for a TCP connection to port on 127.0.0.1 from the TCP/IP page, as a user does: types the
// address and the port, leaving each field, and clicks the red lamp. Waits for nothing: some peers
// never answer, and some are gone again at once.
void StartTcpConnect(const QWidget& window, int port);
// The same, and waits until the link is connected.
void ConnectTcp(const QWidget& window, int port);

// The view's lines as shown, but for link events: the traffic, and notes.
QStringList TrafficLines(const QWidget& window);
// The view's link events, without their "[link] " mark.
QStringList LinkEvents(const QWidget& window);
// Every line of the view as shown.
QStringList AllViewLines(const QWidget& window);
// The colour and the kind of a line of TrafficLines.
QColor TrafficLineColour(const QWidget& window, int line);
TrafficLineKind TrafficLineKindOf(const QWidget& window, int line);
// The time of day a line of TrafficLines carries, shown or not.
QTime TrafficLineTime(const QWidget& window, int line);
QString StatusText(const QWidget& window);
// The send box's history list, newest first.
QStringList HistoryItems(const QWidget& window);

// CPU time of this process so far, user and system, in milliseconds.
qint64 ProcessCpuMs();

// Watches a 10 ms timer while it lives: how late it ever fired tells how long the UI thread was
// held.
class StallWatch
{
public:
    StallWatch();
    ~StallWatch();
    // The most any tick came late, in milliseconds.
    qint64 LongestLatenessMs() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
