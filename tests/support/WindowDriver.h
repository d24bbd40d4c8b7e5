#pragma once

#include "app/PlimtorTesterForm.h"

#include <QColor>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QLabel;

// Each test process works in a directory of its own, so the history file of one never meets
// another.
class TemporaryWorkingDirectory
{
public:
    TemporaryWorkingDirectory();
    ~TemporaryWorkingDirectory();
    QString Path() const { return directory.path(); }
    QString FilePath(const QString& name) const { return directory.filePath(name); }

private:
    QTemporaryDir directory;
    QString previous;
};

// Builds the window as a user would meet it: shown and active, so focus really moves.
std::unique_ptr<TfrmRS232Tester> ShowTesterWindow();

template <typename Control> Control* Find(const QWidget& window, const char* name)
{
    return window.findChild<Control*>(QLatin1String(name));
}

// Puts the focus into the field and then moves it on, as a click elsewhere would.
void LeaveField(QWidget* field);
// Replaces the field's text and leaves it.
void TypeAndLeave(QWidget* field, const QString& text);

QStringList TrafficLines(const TfrmRS232Tester& window);
// How much later than asked a precise single-shot timer of intervalMs fires now: how busy the
// machine keeps the event loop.
qint64 TimerLatenessMs(int intervalMs);
QColor TrafficLineColour(const TfrmRS232Tester& window, int line);
QString StatusText(const TfrmRS232Tester& window);
