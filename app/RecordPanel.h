#pragma once

#include "conversions/TrafficLine.h"

#include <QObject>
#include <QString>

struct WindowUi;
class QMainWindow;
class Commands;
class TrafficRecord;

// What the user sets of the record: how lines look (the mode it is given, the time stamp and its
// kind), Clear, notes typed into the traffic view, and the log.
class RecordPanel : public QObject
{
    Q_OBJECT
public:
    RecordPanel(QMainWindow* window, const WindowUi& ui, TrafficRecord* record, Commands* commands);

    // Empties the record and applies the display fields as they stand now.
    void ResetAll();
    // Applies the display fields as they stand now, keeping the record.
    void ApplyFields();
    bool StartLog(const QString& path, bool append);
    // Shows lines from now on in mode.
    void SetDisplayMode(DisplayMode mode);
    // Shows time stamps from now on.
    void ShowTimeStamps();
    void StopLog();

signals:
    // Clear was asked for: the rest of the window refreshes too, and applies its fields again.
    void Cleared();

private:
    void ApplyDisplay();
    void ApplyStampMode();
    void NoteTyped(const QString& text);
    void FinishNote();
    void DropNote();
    void LogClicked();
    void ReportLogStopped(const QString& message);

    QMainWindow* window;
    const WindowUi& ui;
    TrafficRecord* record;
    Commands* commands;
    DisplayMode displayMode = DisplayMode::Text;
};
