#include "app/RecordPanel.h"

#include "app/HandlerGuard.h"
#include "app/LogFileDialog.h"
#include "app/WindowUi.h"
#include "conversions/IntegerText.h"
#include "conversions/SendTextEncoder.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"
#include "sending/Commands.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

RecordPanel::RecordPanel(
    QMainWindow* mainWindow, const WindowUi& windowUi, TrafficRecord* traffic, Commands* commandSet)
    : QObject(mainWindow)
    , window(mainWindow)
    , ui(windowUi)
    , record(traffic)
    , commands(commandSet)
{
    BindGuarded(window, ui.btnResetAll, &QPushButton::clicked, this, [this] { ResetAll(); });
    BindGuarded(window, ui.reDataInOut, &TrafficView::ClearRequested, this, [this] { ResetAll(); });
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*> {
             ui.chkTimeStamp, ui.rdbText, ui.rdbHex, ui.rdbDecimal })
        BindGuarded(window, button, &QAbstractButton::toggled, this, [this] { ApplyDisplay(); });
    BindGuarded(window, ui.cbStampMode, &QComboBox::currentIndexChanged, this,
        [this] { ApplyStampMode(); });
    BindGuarded(
        window, ui.chkUseDelimiter, &QCheckBox::toggled, this, [this] { ApplyUseDelimiter(); });
    BindGuarded(window, ui.cbPauseFrom, &QComboBox::currentIndexChanged, this,
        [this] { ApplyPauseFrom(); });
    OnLeave(window, ui.edtDelimiter, [this] { ApplyDelimiter(); });
    OnLeave(window, ui.edtMaxLength, [this] { ApplyMaxLength(); });
    OnLeave(window, ui.edtPauseMs, [this] { ApplyPauseMs(); });

    BindGuarded(window, ui.reDataInOut, &TrafficView::NoteTyped, this,
        [this](const QString& text) { NoteTyped(text); });
    BindGuarded(window, ui.reDataInOut, &TrafficView::CopyRefused, this, [this](qsizetype lines) {
        ShowNoticeBox(window,
            QStringLiteral("The %1 lines selected are too many to copy at once. Select fewer, or "
                           "keep the traffic in a log.")
                .arg(lines));
    });
    // One character over the limit is let in, so that a longer note is refused rather than cut.
    ui.edtNote->setMaxLength(TrafficRecord::NoteLimit + 1);
    BindGuarded(window, ui.edtNote, &QLineEdit::returnPressed, this, [this] { FinishNote(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), ui.edtNote);
    escape->setContext(Qt::WidgetShortcut);
    BindGuarded(window, escape, &QShortcut::activated, this, [this] { DropNote(); });
    BindGuarded(window, ui.btnLog, &QPushButton::clicked, this, [this] { LogClicked(); });
    BindGuarded(window, record, &TrafficRecord::LogFailed, this, [this](const QString& message) {
        // The last write of a log already stopped may fail after a new one began.
        ui.btnLog->setChecked(record->LogActive());
        ReportLogStopped(message);
    });
}

void RecordPanel::ResetAll()
{
    record->Clear();
    ApplyFields();
    emit Cleared();
}

void RecordPanel::ApplyFields()
{
    ApplyDisplay();
    ApplyStampMode();
    ApplyUseDelimiter();
    ApplyPauseFrom();
    ApplyPauseMs();
    ApplyDelimiter();
    ApplyMaxLength();
}

void RecordPanel::ShowDisplay(std::optional<DisplayMode> mode, bool timeStamp)
{
    if (mode)
        (*mode == DisplayMode::Decimal      ? ui.rdbDecimal
                : *mode == DisplayMode::Hex ? ui.rdbHex
                                            : ui.rdbText)
            ->setChecked(true);
    if (timeStamp)
        ui.chkTimeStamp->setChecked(true);
}

void RecordPanel::ApplyDisplay()
{
    const DisplayMode mode = ui.rdbDecimal->isChecked() ? DisplayMode::Decimal
        : ui.rdbHex->isChecked()                        ? DisplayMode::Hex
                                                        : DisplayMode::Text;
    record->SetDisplay(mode, ui.chkTimeStamp->isChecked());
}

void RecordPanel::ApplyStampMode()
{
    const int index = ui.cbStampMode->currentIndex();
    record->SetStampMode(index == 1 ? StampMode::SincePreviousLine
            : index == 2            ? StampMode::SinceLastSent
                                    : StampMode::TimeOfDay);
}

void RecordPanel::ApplyUseDelimiter()
{
    framing.useDelimiter = ui.chkUseDelimiter->isChecked();
    record->SetFraming(framing);
    emit FramingChanged(framing);
}

void RecordPanel::ApplyPauseFrom()
{
    record->SetPauseFrom(
        ui.cbPauseFrom->currentIndex() == 1 ? PauseFrom::LastByte : PauseFrom::FirstByte);
}

void RecordPanel::ApplyPauseMs()
{
    constexpr std::int32_t DefaultPauseMs = 300;
    constexpr std::int32_t LongestPauseMs = 60000;
    const std::int32_t value =
        ParseInteger(ui.edtPauseMs->text().toStdString()).value_or(DefaultPauseMs);
    const std::int32_t pause = std::clamp(value, 1, LongestPauseMs);
    ui.edtPauseMs->setText(QString::number(pause));
    record->SetPauseMs(pause);
}

void RecordPanel::ApplyDelimiter()
{
    // A field shorter than two characters is read as if padded on the left with "0".
    const QByteArray text = ui.edtDelimiter->text().toLatin1().left(2).rightJustified(2, '0');
    framing.delimiter = HexPairToByte(text[0], text[1]);
    ui.edtDelimiter->setText(
        QStringLiteral("%1").arg(framing.delimiter, 2, 16, QLatin1Char('0')).toUpper());
    record->SetFraming(framing);
    emit FramingChanged(framing);
}

void RecordPanel::ApplyMaxLength()
{
    constexpr std::int32_t longest = ReceiveFramer::LongestLine;
    const std::int32_t value =
        ParseInteger(ui.edtMaxLength->text().toStdString()).value_or(longest);
    framing.maxLength = value <= 0 || value > longest ? longest : value;
    ui.edtMaxLength->setText(QString::number(framing.maxLength));
    record->SetFraming(framing);
    emit FramingChanged(framing);
}

void RecordPanel::NoteTyped(const QString& text)
{
    ui.edtNote->show();
    ui.edtNote->setFocus(Qt::OtherFocusReason);
    ui.edtNote->insert(TrafficRecord::AsOneLine(text));
}

void RecordPanel::FinishNote()
{
    const CommandResult added = commands->AddNote(ui.edtNote->text());
    if (!added.Succeeded()) {
        // The note stays open to be shortened; nothing of it is added.
        ShowNoticeBox(window, added.Why());
        return;
    }
    DropNote();
}

void RecordPanel::DropNote()
{
    ui.edtNote->clear();
    ui.edtNote->hide();
    ui.reDataInOut->setFocus(Qt::OtherFocusReason);
}

void RecordPanel::LogClicked()
{
    if (record->LogActive()) {
        StopLog();
        return;
    }
    // The button shows whether a log is kept, not what the click did to it.
    ui.btnLog->setChecked(false);
    const QString suggested = QDir::current().filePath(QDateTime::currentDateTime().toString(
        QStringLiteral("'traffic-'yyyy-MM-dd_HH-mm-ss'.log'")));
    AskForLogFile(window, suggested, [this](const LogFileChoice& choice) {
        RunGuarded(window, [&] { StartLog(choice.path, choice.append); });
    });
}

bool RecordPanel::StartLog(const QString& path, bool append)
{
    const CommandResult started = commands->StartLog(path, append);
    ui.btnLog->setChecked(record->LogActive());
    if (!started.Succeeded()) {
        ReportLogStopped(started.Why());
        return false;
    }
    ui.sbLogPanel->setText(QStringLiteral("Log: %1").arg(QFileInfo(path).fileName()));
    ui.sbLogPanel->setToolTip(QFileInfo(path).absoluteFilePath());
    ui.sbLogPanel->show();
    return true;
}

void RecordPanel::StopLog()
{
    commands->StopLog();
    ui.btnLog->setChecked(false);
    if (ui.sbLogPanel->text().startsWith(QStringLiteral("Log: "))) {
        ui.sbLogPanel->clear();
        ui.sbLogPanel->hide();
    }
}

void RecordPanel::ReportLogStopped(const QString& message)
{
    ui.sbLogPanel->setText(message);
    ui.sbLogPanel->setToolTip(message);
    ui.sbLogPanel->show();
    record->AddNote(message);
}
