/*
 * A checkable button that starts and stops the traffic log. A click either stops the log kept or
 * asks for a file and hands the choice to StartLog; the request goes to Commands, while the record
 * says whether a log is active. The outcome goes out through NoteChanged, and noteNamesLog
 * remembers whether that note names a running log or tells of a failure.
 */
#include "app/LogButton.h"

#include "app/HandlerGuard.h"
#include "app/LogFileDialog.h"
#include "record/TrafficRecord.h"
#include "sending/Commands.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

LogButton::LogButton(TrafficRecord* traffic, Commands* commandSet, QWidget* parent)
    : QPushButton(QStringLiteral("Log"), parent)
    , record(traffic)
    , commands(commandSet)
{
    setObjectName(QStringLiteral("btnLog"));
    setCheckable(true);
    setToolTip(QStringLiteral("Log every traffic line and note to a file"));
    BindGuarded(this, this, &QPushButton::clicked, this, [this] { Clicked(); });
    BindGuarded(this, record, &TrafficRecord::LogFailed, this, [this](const QString& message) {
        // The last write of a log already stopped may fail after a new one began.
        setChecked(record->LogActive());
        ReportStopped(message);
    });
}

void LogButton::Clicked()
{
    if (record->LogActive()) {
        StopLog();
        return;
    }
    // The button shows whether a log is kept, not what the click did to it.
    setChecked(false);
    const QString suggested = QDir::current().filePath(QDateTime::currentDateTime().toString(
        QStringLiteral("'traffic-'yyyy-MM-dd_HH-mm-ss'.log'")));
    AskForLogFile(window(), suggested, [this](const LogFileChoice& choice) {
        // The choice may come after Clicked has returned, out of reach of its guard, so it gets
        // one of its own.
        RunGuarded(this, [&] { StartLog(choice.path, choice.append); });
    });
}

bool LogButton::StartLog(const QString& path, bool append)
{
    const CommandResult started = commands->StartLog(path, append);
    setChecked(record->LogActive());
    if (!started.Succeeded()) {
        ReportStopped(started.Why());
        return false;
    }
    noteNamesLog = true;
    emit NoteChanged(QStringLiteral("Log: %1").arg(QFileInfo(path).fileName()),
        QFileInfo(path).absoluteFilePath());
    return true;
}

void LogButton::StopLog()
{
    commands->StopLog();
    setChecked(false);
    // A note telling why a log stopped stays; only one naming the log is taken away.
    if (noteNamesLog) {
        noteNamesLog = false;
        emit NoteChanged(QString(), QString());
    }
}

void LogButton::ReportStopped(const QString& message)
{
    noteNamesLog = false;
    emit NoteChanged(message, message);
    record->AddNote(message);
}
