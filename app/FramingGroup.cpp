/*
 * Turns the framing controls into settings and announces them by signal. Check box and lists apply
 * as soon as they change; the text fields apply when left, and each is then rewritten with the
 * value really used. The delimiter switch, delimiter byte and longest line share one settings
 * structure, sent whole by FramingChanged, while the pauses and the send end have signals of their
 * own.
 */
#include "app/FramingGroup.h"

#include "app/ControlBuilders.h"
#include "app/HandlerGuard.h"
#include "conversions/IntegerText.h"
#include "conversions/SendTextEncoder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace {

// The send end's entries, in the order of the list.
constexpr SendEnd SendEndChoices[] = { SendEnd::Delimiter, SendEnd::None, SendEnd::CR, SendEnd::LF,
    SendEnd::CRLF };

} // namespace

FramingGroup::FramingGroup(QWidget* window, QWidget* parent)
    : QWidget(parent)
    , gbDelimiter(Named(new QGroupBox(QStringLiteral("Delimiter")), "gbDelimiter"))
    , chkUseDelimiter(
          CaptionLeft(Named(new QCheckBox(QStringLiteral("Use Delimiter  ")), "chkUseDelimiter")))
    , Label1(Named(new QLabel(QStringLiteral("Delimiter")), "Label1"))
    , edtDelimiter(Named(new QLineEdit(QStringLiteral("0D")), "edtDelimiter"))
    , Label2(Named(new QLabel(QStringLiteral("Max Length")), "Label2"))
    , edtMaxLength(Named(new QLineEdit(QStringLiteral("255")), "edtMaxLength"))
    , lblPauseMs(Named(new QLabel(QStringLiteral("Pause ms")), "lblPauseMs"))
    , edtPauseMs(Named(new QLineEdit(QStringLiteral("300")), "edtPauseMs"))
    , lblPauseFrom(Named(new QLabel(QStringLiteral("Pause from")), "lblPauseFrom"))
    , cbPauseFrom(Named(new QComboBox, "cbPauseFrom"))
    , lblSendEnd(Named(new QLabel(QStringLiteral("Send end")), "lblSendEnd"))
    , cbSendEnd(Named(new QComboBox, "cbSendEnd"))
{
    // The group is the control the window shows; this holds it whole, and adds no room of its own.
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(gbDelimiter);
    // The starting states are set before any signal is connected, so building the group announces
    // nothing.
    chkUseDelimiter->setChecked(true);
    edtPauseMs->setToolTip(
        QStringLiteral("How long a line without its end waits before it is shown: 1 to 60000 ms"));
    // The entries must stay in the order of SendEndChoices, which is indexed by row: row 4, "CR
    // LF", gives SendEnd::CRLF. An entry added to just one of the two would shift the meaning of
    // those after it.
    cbSendEnd->addItems({ QStringLiteral("Delimiter"), QStringLiteral("None"), QStringLiteral("CR"),
        QStringLiteral("LF"), QStringLiteral("CR LF") });
    cbSendEnd->setToolTip(
        QStringLiteral("What ends each message sent: the delimiter byte while Use "
                       "Delimiter is on, or an end of its own"));
    cbPauseFrom->addItems({ QStringLiteral("First byte"), QStringLiteral("Last byte") });
    cbPauseFrom->setToolTip(QStringLiteral(
        "A line without its end is shown a pause after its first byte, or after its last byte"));
    auto* delimiterLayout = new QFormLayout(gbDelimiter);
    delimiterLayout->setContentsMargins(6, 2, 6, 2);
    delimiterLayout->setVerticalSpacing(0);
    delimiterLayout->addRow(chkUseDelimiter);
    delimiterLayout->addRow(Label1, edtDelimiter);
    delimiterLayout->addRow(Label2, edtMaxLength);
    delimiterLayout->addRow(lblPauseMs, edtPauseMs);
    delimiterLayout->addRow(lblPauseFrom, cbPauseFrom);
    delimiterLayout->addRow(lblSendEnd, cbSendEnd);

    connect(chkUseDelimiter, &QCheckBox::toggled, this, [this] { ApplyUseDelimiter(); });
    connect(cbPauseFrom, &QComboBox::currentIndexChanged, this, [this] { ApplyPauseFrom(); });
    connect(cbSendEnd, &QComboBox::currentIndexChanged, this,
        [this] { emit SendEndChanged(SendEndChoice()); });
    OnLeave(window, edtDelimiter, [this] { ApplyDelimiter(); });
    OnLeave(window, edtMaxLength, [this] { ApplyMaxLength(); });
    OnLeave(window, edtPauseMs, [this] { ApplyPauseMs(); });

    // Text put into a line edit by code causes no loss of focus, so a restored delimiter, length
    // or pause counts only once ApplyFields runs or the field is left.
    keys.Check("framing/useDelimiter", chkUseDelimiter);
    keys.Field("framing/delimiter", edtDelimiter);
    keys.Field("framing/maxLength", edtMaxLength);
    keys.Field("framing/pauseMs", edtPauseMs);
    keys.FixedList("framing/pauseFrom", cbPauseFrom);
    keys.FixedList("sending/end", cbSendEnd);
}

void FramingGroup::ApplyFields()
{
    // FramingChanged goes out three times here. The first two may still carry an earlier delimiter
    // or length; the one from ApplyMaxLength, which comes last, has all three values up to date.
    ApplyUseDelimiter();
    ApplyPauseFrom();
    ApplyPauseMs();
    ApplyDelimiter();
    ApplyMaxLength();
}

SendEnd FramingGroup::SendEndChoice() const
{
    const int index = cbSendEnd->currentIndex();
    // A combo box with nothing chosen has index -1, which must not reach the array; it counts as
    // the delimiter.
    return index >= 0 && index < int(std::size(SendEndChoices)) ? SendEndChoices[index]
                                                                : SendEnd::Delimiter;
}

void FramingGroup::ApplyUseDelimiter()
{
    framing.useDelimiter = chkUseDelimiter->isChecked();
    emit FramingChanged(framing);
}

void FramingGroup::ApplyPauseFrom()
{
    // Row 1 is "Last byte"; any other index, -1 included, means the first byte.
    emit PauseFromChanged(
        cbPauseFrom->currentIndex() == 1 ? PauseFrom::LastByte : PauseFrom::FirstByte);
}

void FramingGroup::ApplyPauseMs()
{
    constexpr std::int32_t DefaultPauseMs = 300;
    constexpr std::int32_t LongestPauseMs = 60000;
    const std::int32_t value =
        ParseInteger(edtPauseMs->text().toStdString()).value_or(DefaultPauseMs);
    // A text that gives no integer has already become 300. A number out of range goes to the
    // nearer limit: 0 becomes 1 and 90000 becomes 60000.
    const std::int32_t pause = std::clamp(value, 1, LongestPauseMs);
    edtPauseMs->setText(QString::number(pause));
    emit PauseMsChanged(pause);
}

void FramingGroup::ApplyDelimiter()
{
    // A field shorter than two characters is read as if padded on the left with "0".
    const QByteArray text = edtDelimiter->text().toLatin1().left(2).rightJustified(2, '0');
    // Two characters are certain to be there: "D" has become "0D", "0D0A" has been cut to "0D",
    // and an empty field gives "00". The field is then rewritten from the byte itself, in upper
    // case, so it shows what is in use.
    framing.delimiter = HexPairToByte(text[0], text[1]);
    edtDelimiter->setText(
        QStringLiteral("%1").arg(framing.delimiter, 2, 16, QLatin1Char('0')).toUpper());
    emit FramingChanged(framing);
}

void FramingGroup::ApplyMaxLength()
{
    constexpr std::int32_t longest = ReceiveFramer::LongestLine;
    const std::int32_t value = ParseInteger(edtMaxLength->text().toStdString()).value_or(longest);
    // Unlike the pause, a length that is too small does not go to the lower limit: 0, a negative
    // number, one above the limit and a text that is no integer all give the longest line the
    // framer allows.
    framing.maxLength = value <= 0 || value > longest ? longest : value;
    edtMaxLength->setText(QString::number(framing.maxLength));
    emit FramingChanged(framing);
}
