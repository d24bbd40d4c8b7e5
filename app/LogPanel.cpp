/*
 * Holds a Log button and keeps it in step with the traffic record. Clicked leads to StopLog while
 * a log is active, otherwise through AskForLogFile to StartLog, which may also be called directly.
 * Both pass the request to Commands, then set the button and bring the note up to date. A failure,
 * at the start or during a write, ends in ReportStopped, which shows the message and adds it to
 * the record.
 */
#include "app/LogPanel.h"

#include "app/HandlerGuard.h"
#include "app/LogFileDialog.h"
#include "record/TrafficRecord.h"
#include "sending/Commands.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>

LogPanel::LogPanel(TrafficRecord* traffic, Commands* commandSet, QWidget* parent)
    : QWidget(parent)
    , button(new QPushButton(QStringLiteral("Log")))
    , record(traffic)
    , commands(commandSet)
{
    button->setObjectName(QStringLiteral("btnLog"));
    button->setCheckable(true);
    button->setToolTip(QStringLiteral("Log every traffic line and note to a file"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    // Tied to clicked rather than toggled: setChecked does not emit clicked, so setting the button
    // from code starts or stops nothing.
    BindGuarded(this, button, &QPushButton::clicked, this, [this] { Clicked(); });
    BindGuarded(this, record, &TrafficRecord::LogFailed, this, [this](const QString& message) {
        // The last write of a log already stopped may fail after a new one began.
        button->setChecked(record->LogActive());
        ReportStopped(message);
    });
}

void LogPanel::Clicked()
{
    if (record->LogActive()) {
        StopLog();
        return;
    }
    // The button shows whether a log is kept, not what the click did to it.
    button->setChecked(false);
    const QString suggested = QDir::current().filePath(QDateTime::currentDateTime().toString(
        QStringLiteral("'traffic-'yyyy-MM-dd_HH-mm-ss'.log'")));
    AskForLogFile(window(), suggested, [this](const LogFileChoice& choice) {
        RunGuarded(this, [&] { StartLog(choice.path, choice.append); });
    });
}

bool LogPanel::StartLog(const QString& path, bool append)
{
    const CommandResult started = commands->StartLog(path, append);
    // Read from the record, so the button is right after a failed start too.
    button->setChecked(record->LogActive());
    if (!started.Succeeded()) {
        ReportStopped(started.Why());
        return false;
    }
    noteNamesLog = true;
    emit NoteChanged(QStringLiteral("Log: %1").arg(QFileInfo(path).fileName()),
        QFileInfo(path).absoluteFilePath());
    return true;
}

void LogPanel::StopLog()
{
    commands->StopLog();
    button->setChecked(false);
    if (noteNamesLog) {
        noteNamesLog = false;
        emit NoteChanged(QString(), QString());
    }
}

void LogPanel::ReportStopped(const QString& message)
{
    // Cleared so that a later StopLog leaves the message standing.
    noteNamesLog = false;
    emit NoteChanged(message, message);
    record->AddNote(message);
}
