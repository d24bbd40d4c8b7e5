/*
 * Turns the widgets of the left column into typed values and sends them out as signals. The
 * constructor ties each widget to an Apply method or a signal, so a changed or left field is read,
 * corrected where needed, written back and announced. The three framing fields share one
 * FramingSettings, and a change to one of them sends it whole. Apply does the same at once for the
 * mode, the framing and the pause; the send end is announced only when its choice changes, and the
 * byte delay is read on request.
 */
#include "app/LeftColumnFields.h"

#include "app/HandlerGuard.h"
#include "app/WindowUi.h"
#include "conversions/IntegerText.h"
#include "conversions/SendTextEncoder.h"
#include "core/TesterError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

LeftColumnFields::LeftColumnFields(QWidget* window, const WindowUi& windowUi)
    : QObject(window)
    , ui(windowUi)
{
    // Where the buttons exclude each other, one switch toggles two of them, so ModeChanged may
    // come twice with the same mode.
    for (QRadioButton* button : { ui.rdbText, ui.rdbHex, ui.rdbDecimal })
        BindGuarded(
            window, button, &QRadioButton::toggled, this, [this] { emit ModeChanged(Mode()); });
    BindGuarded(
        window, ui.chkUseDelimiter, &QCheckBox::toggled, this, [this] { ApplyUseDelimiter(); });
    BindGuarded(window, ui.cbPauseFrom, &QComboBox::currentIndexChanged, this,
        [this] { ApplyPauseFrom(); });
    OnLeave(window, ui.edtDelimiter, [this] { ApplyDelimiter(); });
    OnLeave(window, ui.edtMaxLength, [this] { ApplyMaxLength(); });
    OnLeave(window, ui.edtPauseMs, [this] { ApplyPauseMs(); });
    BindGuarded(
        window, ui.cbSendEnd, &QComboBox::currentIndexChanged, this, [this] { ApplySendEnd(); });
    BindGuarded(window, ui.cbByteDelayed, &QCheckBox::toggled, this,
        [this](bool on) { emit ByteDelayOnChanged(on); });
    // Sent without the value, because the field may hold no number; ByteDelayMs reads it and
    // throws then.
    OnLeave(window, ui.edtByteDelayMs, [this] { emit ByteDelayEdited(); });
}

void LeftColumnFields::Apply()
{
    emit ModeChanged(Mode());
    ApplyUseDelimiter();
    ApplyPauseFrom();
    ApplyPauseMs();
    ApplyDelimiter();
    ApplyMaxLength();
}

DisplayMode LeftColumnFields::Mode() const
{
    // Text is also the answer when none of the buttons is checked.
    return ui.rdbDecimal->isChecked() ? DisplayMode::Decimal
        : ui.rdbHex->isChecked()      ? DisplayMode::Hex
                                      : DisplayMode::Text;
}

void LeftColumnFields::ShowMode(DisplayMode mode)
{
    (mode == DisplayMode::Decimal      ? ui.rdbDecimal
            : mode == DisplayMode::Hex ? ui.rdbHex
                                       : ui.rdbText)
        ->setChecked(true);
}

std::int32_t LeftColumnFields::ByteDelayMs() const
{
    const QString text = ui.edtByteDelayMs->text();
    const std::optional<std::int32_t> value = ParseInteger(text.toStdString());
    if (!value)
        throw TesterError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return *value;
}

bool LeftColumnFields::ByteDelayOn() const { return ui.cbByteDelayed->isChecked(); }

void LeftColumnFields::ShowByteDelayMs(std::int32_t milliseconds)
{
    ui.edtByteDelayMs->setText(QString::number(milliseconds));
}

void LeftColumnFields::ApplyUseDelimiter()
{
    framing.useDelimiter = ui.chkUseDelimiter->isChecked();
    emit FramingChanged(framing);
}

void LeftColumnFields::ApplyPauseFrom()
{
    // An index of -1, with nothing selected, counts as the first byte.
    emit PauseFromChanged(
        ui.cbPauseFrom->currentIndex() == 1 ? PauseFrom::LastByte : PauseFrom::FirstByte);
}

void LeftColumnFields::ApplyPauseMs()
{
    constexpr std::int32_t DefaultPauseMs = 300;
    constexpr std::int32_t LongestPauseMs = 60000;
    const std::int32_t value =
        ParseInteger(ui.edtPauseMs->text().toStdString()).value_or(DefaultPauseMs);
    // 0 becomes 1 and 70000 becomes 60000; text that gives no number has already become 300.
    const std::int32_t pause = std::clamp(value, 1, LongestPauseMs);
    ui.edtPauseMs->setText(QString::number(pause));
    emit PauseMsChanged(pause);
}

void LeftColumnFields::ApplyDelimiter()
{
    // A field shorter than two characters is read as if padded on the left with "0".
    const QByteArray text = ui.edtDelimiter->text().toLatin1().left(2).rightJustified(2, '0');
    // "A" arrives here as "0A" and is written back as "0A"; of "0d5" only "0d" counts, shown as
    // "0D".
    framing.delimiter = HexPairToByte(text[0], text[1]);
    ui.edtDelimiter->setText(
        QStringLiteral("%1").arg(framing.delimiter, 2, 16, QLatin1Char('0')).toUpper());
    emit FramingChanged(framing);
}

void LeftColumnFields::ApplyMaxLength()
{
    constexpr std::int32_t longest = ReceiveFramer::LongestLine;
    const std::int32_t value =
        ParseInteger(ui.edtMaxLength->text().toStdString()).value_or(longest);
    // Out of range means the longest line, not the nearest limit: 0 and -5 give LongestLine, not
    // 1.
    framing.maxLength = value <= 0 || value > longest ? longest : value;
    ui.edtMaxLength->setText(QString::number(framing.maxLength));
    emit FramingChanged(framing);
}

void LeftColumnFields::ApplySendEnd()
{
    // The order must match the entries of cbSendEnd, since its index picks from here: 4 gives
    // CRLF, while -1 or 5 falls back to Delimiter.
    static constexpr SendEnd choices[] = { SendEnd::Delimiter, SendEnd::None, SendEnd::CR,
        SendEnd::LF, SendEnd::CRLF };
    const int index = ui.cbSendEnd->currentIndex();
    emit SendEndChanged(
        index >= 0 && index < int(std::size(choices)) ? choices[index] : SendEnd::Delimiter);
}
