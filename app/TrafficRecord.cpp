/*
 * Handles the user's side of the traffic record: notes typed among the traffic, and starting and
 * stopping the log. Text typed into the view opens the note field, and Enter passes its content
 * through AddNote to RecordLine, the same path the data lines take. The log button toggles the
 * log, and the status panel shows its file name or the message that ended it. A failure also
 * becomes a note, so the record itself shows where logging stopped.
 */
#include "app/PlimtorTesterForm.h"

#include "app/LocalClock.h"
#include "app/LogFileDialog.h"
#include "app/TrafficLog.h"
#include "app/TrafficView.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace {

// A note is one line of text: line breaks and other control characters become spaces.
QString AsOneLine(QString text)
{
    // Each control character gives its own space, so a carriage return and line feed become two
    // spaces and the length stays the same.
    for (QChar& character : text)
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char(' ');
    return text;
}

} // namespace

void TfrmRS232Tester::BindRecordHandlers()
{
    connect(reDataInOut, &TrafficView::NoteTyped, this,
        [this](const QString& text) { RunGuarded(this, [&] { reDataInOutNoteTyped(text); }); });
    Bind(reDataInOut, &TrafficView::ClearRequested, &TfrmRS232Tester::btnResetAllClick);
    connect(reDataInOut, &TrafficView::CopyRefused, this, [this](qsizetype lines) {
        ShowNoticeBox(this,
            QStringLiteral("The %1 lines selected are too many to copy at once. Select fewer, or "
                           "keep the traffic in a log.")
                .arg(lines));
    });
    Bind(edtNote, &QLineEdit::returnPressed, &TfrmRS232Tester::edtNoteReturn);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), edtNote);
    // With this context Escape acts only while the note field itself has the focus.
    escape->setContext(Qt::WidgetShortcut);
    Bind(escape, &QShortcut::activated, &TfrmRS232Tester::edtNoteEscape);
    Bind(btnLog, &QPushButton::clicked, &TfrmRS232Tester::btnLogClick);
    connect(trafficLog, &TrafficLog::Failed, this,
        [this](const QString& message) { RunGuarded(this, [&] { TrafficLogFailed(message); }); });
    // Held as a function, so btnLogClick depends only on getting a choice or none, not on the
    // dialog.
    ChooseLogFile = [this](const QString& suggestedPath) {
        return AskForLogFile(this, suggestedPath);
    };
}

void TfrmRS232Tester::reDataInOutNoteTyped(const QString& text)
{
    edtNote->show();
    edtNote->setFocus(Qt::OtherFocusReason);
    // Inserted at the cursor rather than set, so text already in the field is kept.
    edtNote->insert(AsOneLine(text));
}

void TfrmRS232Tester::edtNoteReturn()
{
    // Taken before edtNoteEscape, which clears the field.
    const QString text = edtNote->text();
    edtNoteEscape();
    AddNote(text);
}

void TfrmRS232Tester::edtNoteEscape()
{
    edtNote->clear();
    edtNote->hide();
    reDataInOut->setFocus(Qt::OtherFocusReason);
}

void TfrmRS232Tester::AddNote(const QString& text)
{
    const QString note = AsOneLine(text);
    // A note of nothing but spaces is dropped; any other is recorded with its outer spaces as
    // typed.
    if (note.trimmed().isEmpty())
        return;
    // Named so that the bytes outlive the span handed to RecordLine.
    const QByteArray bytes = note.toUtf8();
    const LocalDateTime now = clock->Now();
    std::string entryStart;
    RecordLine(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                   std::size_t(bytes.size())),
        CurrentTrafficStyle(TrafficLineKind::Note, now), now, entryStart);
}

void TfrmRS232Tester::btnLogClick()
{
    if (trafficLog->Active()) {
        StopLog();
        return;
    }
    // The button shows whether a log is kept, not what the click did to it.
    btnLog->setChecked(false);
    const QString suggested = QDir::current().filePath(QDateTime::currentDateTime().toString(
        QStringLiteral("'traffic-'yyyy-MM-dd_HH-mm-ss'.log'")));
    // Without a choice nothing starts, and the button stays up as set above.
    if (const std::optional<LogFileChoice> choice = ChooseLogFile(suggested))
        StartLog(choice->path, choice->append);
}

bool TfrmRS232Tester::StartLog(const QString& path, bool append)
{
    const QString error = trafficLog->Start(path, append);
    // Set from the log's real state before the error is looked at, so the button is right on both
    // paths.
    btnLog->setChecked(trafficLog->Active());
    if (!error.isEmpty()) {
        ReportLogStopped(error);
        return false;
    }
    sbLogPanel->setText(QStringLiteral("Log: %1").arg(QFileInfo(path).fileName()));
    sbLogPanel->setToolTip(QFileInfo(path).absoluteFilePath());
    sbLogPanel->show();
    return true;
}

void TfrmRS232Tester::StopLog()
{
    trafficLog->Stop();
    btnLog->setChecked(false);
    // Only the file name shown by StartLog is removed; a failure message set by ReportLogStopped
    // stays readable.
    if (sbLogPanel->text().startsWith(QStringLiteral("Log: "))) {
        sbLogPanel->clear();
        sbLogPanel->hide();
    }
}

void TfrmRS232Tester::TrafficLogFailed(const QString& message)
{
    btnLog->setChecked(false);
    ReportLogStopped(message);
}

void TfrmRS232Tester::ReportLogStopped(const QString& message)
{
    sbLogPanel->setText(message);
    sbLogPanel->setToolTip(message);
    sbLogPanel->show();
    // Goes through RecordLine, so the message appears in the view whether or not a log is active.
    AddNote(message);
}
