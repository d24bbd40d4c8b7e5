#include "app/SendPanel.h"

#include "app/HandlerGuard.h"
#include "app/WindowUi.h"
#include "conversions/IntegerText.h"
#include "rules/TesterError.h"
#include "app/HistoryKeys.h"
#include "sending/SendPreview.h"
#include "sending/Commands.h"
#include "sending/SendScheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

namespace {

constexpr std::int32_t DefaultTimesToRepeat = 2;
constexpr std::int32_t DefaultRepeatDelay = 500;

} // namespace

SendPanel::SendPanel(
    QMainWindow* mainWindow, const WindowUi& windowUi, SendScheduler* sends, Commands* commandSet)
    : QObject(mainWindow)
    , window(mainWindow)
    , ui(windowUi)
    , scheduler(sends)
    , commands(commandSet)
{
    new HistoryKeys(ui.edtToData);
    // What the scheduler refuses it says by its signals, in the boxes the window shows.
    const auto send = [this] { commands->Send(ui.edtToData->currentText()); };
    BindGuarded(window, ui.btnSend, &QPushButton::clicked, this, send);
    BindGuarded(window, ui.edtToData->lineEdit(), &QLineEdit::returnPressed, this, send);
    BindGuarded(window, ui.btnRepeat, &QPushButton::clicked, this,
        [this] { commands->StartRepeat(ui.edtToData->currentText(), TimesToRepeat); });
    BindGuarded(
        window, ui.btnStopRepeat, &QPushButton::clicked, this, [this] { commands->StopRepeat(); });
    OnLeave(window, ui.edtTimesToRepeat, [this] { ApplyTimesToRepeat(); });
    OnLeave(window, ui.edtRepeatDelay, [this] { ApplyRepeatDelay(); });
    OnLeave(window, ui.edtByteDelayMs, [this] { ApplyByteDelay(); });
    BindGuarded(window, ui.cbByteDelayed, &QCheckBox::toggled, this,
        [this] { FollowByteDelay(serialInFront); });
    BindGuarded(
        window, ui.edtToData, &QComboBox::editTextChanged, this, [this] { UpdatePreview(); });
    BindGuarded(
        window, ui.cbSendEnd, &QComboBox::currentIndexChanged, this, [this] { ApplySendEnd(); });
    BindGuarded(
        window, ui.cbChecksum, &QComboBox::currentIndexChanged, this, [this] { ApplyChecksum(); });
    BindGuarded(
        window, ui.btnChecksumSwapBytes, &QCheckBox::toggled, this, [this] { ApplyChecksum(); });
    ApplyChecksum();
    BindGuarded(
        window, scheduler, &SendScheduler::ActivityChanged, this, [this](const QString& text) {
            // An empty panel would keep the room its usual texts need from the others.
            ui.sbActivityPanel->setText(text);
            ui.sbActivityPanel->setVisible(!text.isEmpty());
        });
    BindGuarded(window, scheduler, &SendScheduler::RepeatRunChanged, this,
        [this](bool active) { ui.btnStopRepeat->setEnabled(active); });
}

void SendPanel::ApplyFields()
{
    ApplyTimesToRepeat();
    ApplyRepeatDelay();
}

void SendPanel::ApplyTimesToRepeat()
{
    TimesToRepeat =
        ParseInteger(ui.edtTimesToRepeat->text().toStdString()).value_or(DefaultTimesToRepeat);
    ui.edtTimesToRepeat->setText(QString::number(TimesToRepeat));
}

void SendPanel::ApplyRepeatDelay()
{
    const std::int32_t value =
        ParseInteger(ui.edtRepeatDelay->text().toStdString()).value_or(DefaultRepeatDelay);
    scheduler->SetRepeatInterval(static_cast<std::uint32_t>(value));
    ui.edtRepeatDelay->setText(QString::number(scheduler->RepeatInterval()));
}

void SendPanel::ApplyByteDelay()
{
    const QString text = ui.edtByteDelayMs->text();
    const std::optional<std::int32_t> value = ParseInteger(text.toStdString());
    if (!value)
        throw TesterError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    scheduler->SetByteDelay(serialInFront && ui.cbByteDelayed->isChecked(), *value);
    ui.edtByteDelayMs->setText(QString::number(scheduler->ByteDelayMs()));
}

void SendPanel::FollowByteDelay(bool serial)
{
    serialInFront = serial;
    scheduler->SetByteDelay(
        serialInFront && ui.cbByteDelayed->isChecked(), scheduler->ByteDelayMs());
}

void SendPanel::SetFraming(const FramingSettings& settings)
{
    end.useDelimiter = settings.useDelimiter;
    end.delimiter = settings.delimiter;
    scheduler->SetMessageEnd(end);
    UpdatePreview();
}

void SendPanel::ApplySendEnd()
{
    static constexpr SendEnd choices[] = { SendEnd::Delimiter, SendEnd::None, SendEnd::CR,
        SendEnd::LF, SendEnd::CRLF };
    const int index = ui.cbSendEnd->currentIndex();
    end.choice =
        index >= 0 && index < int(std::size(choices)) ? choices[index] : SendEnd::Delimiter;
    scheduler->SetMessageEnd(end);
    UpdatePreview();
}

void SendPanel::ApplyChecksum()
{
    const int index = ui.cbChecksum->currentIndex();
    end.checksum = index >= 0 && index < int(std::size(ChecksumAlgorithms))
        ? ChecksumAlgorithms[index]
        : ChecksumAlgorithm::None;
    end.checksumBytesSwapped = ui.btnChecksumSwapBytes->isChecked();
    scheduler->SetMessageEnd(end);
    UpdatePreview();
}

void SendPanel::UpdatePreview()
{
    const SendPreview preview = MakeSendPreview(ui.edtToData->currentText(), end);
    ui.lblSendPreview->setText(preview.line);
    ui.lblSendPreview->setToolTip(preview.notes.join(u'\n'));
}
