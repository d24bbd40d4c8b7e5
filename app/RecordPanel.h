#pragma once

#include "conversions/ReceiveFramer.h"
#include "conversions/TrafficLine.h"

#include <QObject>
#include <QString>
#include <optional>

struct WindowUi;
class QMainWindow;
class Commands;
class TrafficRecord;

// What the user sets of the record: how lines look (mode, time stamp), how received bytes are cut
// into lines (the delimiter group), Clear, notes typed into the traffic view, and the log.
class RecordPanel : public QObject
{
    Q_OBJECT
public:
    RecordPanel(QMainWindow* window, const WindowUi& ui, TrafficRecord* record, Commands* commands);

    // Empties the record and applies the display and framing fields as they stand now.
    void ResetAll();
    // Applies the display and framing fields as they stand now, keeping the record.
    void ApplyFields();
    bool StartLog(const QString& path, bool append);
    // Shows lines from now on in mode (as they are, when none), with time stamps when timeStamp.
    void ShowDisplay(std::optional<DisplayMode> mode, bool timeStamp);
    void StopLog();

signals:
    void FramingChanged(const FramingSettings& framing);
    // Clear was asked for: the rest of the window refreshes too.
    void Cleared();

private:
    void ApplyDisplay();
    void ApplyStampMode();
    void ApplyUseDelimiter();
    void ApplyDelimiter();
    void ApplyMaxLength();
    void ApplyPauseFrom();
    void ApplyPauseMs();
    void NoteTyped(const QString& text);
    void FinishNote();
    void DropNote();
    void LogClicked();
    void ReportLogStopped(const QString& message);

    QMainWindow* window;
    const WindowUi& ui;
    TrafficRecord* record;
    Commands* commands;
    FramingSettings framing;
};
