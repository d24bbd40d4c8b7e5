#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

class Commands;
class TrafficRecord;

// The Log button's place: the button is checked while every traffic line and note goes to a file
// as well. Clicked, it asks for the file, or stops the log kept. What the log is, or why it
// stopped, it hands to the status bar as a note.
class LogPanel : public QWidget
{
    Q_OBJECT
public:
    LogPanel(TrafficRecord* record, Commands* commands, QWidget* parent = nullptr);

    // Says whether the file could be opened.
    bool StartLog(const QString& path, bool append);
    void StopLog();

signals:
    // An empty text takes the note away.
    void NoteChanged(const QString& text, const QString& wholeText);

private:
    void Clicked();
    void ReportStopped(const QString& message);

    QPushButton* button;
    TrafficRecord* record;
    Commands* commands;
    // Whether the note names the log kept, rather than saying why one stopped.
    bool noteNamesLog = false;
};
