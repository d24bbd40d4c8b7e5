/*
 * Turns the send box, the repeat fields and the checksum choice into calls on Commands and
 * SendScheduler. Messages and repeat runs are asked of commands at the click; the repeat interval,
 * the byte delay and the message end are pushed to the scheduler when they are set. Framing, send
 * end and checksum each fill their own part of the one member end, which then goes whole to the
 * scheduler and to the preview, so both work from the same value. The repeat fields count only
 * once applied, on leaving them or by ApplyFields.
 */
#include "app/SendPanel.h"

#include "app/ControlBuilders.h"
#include "app/HandlerGuard.h"
#include "app/SendTextLimit.h"
#include "app/ShortTextDelegate.h"
#include "conversions/Checksum.h"
#include "conversions/IntegerText.h"
#include "sending/Commands.h"
#include "app/HistoryKeys.h"
#include "sending/SendPreview.h"
#include "sending/SendScheduler.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Taken when a field's text is no integer. They match the texts Build puts in the fields, so keep
// the two in step.
constexpr std::int32_t DefaultTimesToRepeat = 2;
constexpr std::int32_t DefaultRepeatDelay = 500;

} // namespace

SendPanel::SendPanel(SendScheduler* sends, Commands* commandSet, QWidget* parent)
    : QWidget(parent)
    , scheduler(sends)
    , commands(commandSet)
{
    setObjectName(QStringLiteral("sendPanel"));
    Build();
    BuildToolsRow();

    new HistoryKeys(messageBox);
    // What the scheduler refuses it says by its signals, in the boxes the window shows.
    const auto send = [this] { commands->Send(Message()); };
    BindGuarded(this, sendButton, &QPushButton::clicked, this, send);
    BindGuarded(this, messageBox->lineEdit(), &QLineEdit::returnPressed, this, send);
    BindGuarded(this, repeatButton, &QPushButton::clicked, this,
        [this] { commands->StartRepeat(Message(), TimesToRepeat); });
    BindGuarded(
        this, stopRepeatButton, &QPushButton::clicked, this, [this] { commands->StopRepeat(); });
    OnLeave(this, timesToRepeat, [this] { ApplyTimesToRepeat(); });
    OnLeave(this, repeatDelay, [this] { ApplyRepeatDelay(); });
    BindGuarded(this, messageBox, &QComboBox::editTextChanged, this, [this](const QString& text) {
        UpdatePreview();
        emit MessageEdited(text);
    });
    BindGuarded(this, checksum, &QComboBox::currentIndexChanged, this, [this] { ApplyChecksum(); });
    BindGuarded(this, checksumSwapBytes, &QToolButton::toggled, this, [this] { ApplyChecksum(); });
    BindGuarded(
        this, sendFileButton, &QToolButton::clicked, this, [this] { emit SendFileRequested(); });
    // The widgets were filled before they were bound, so no signal has told of their first state:
    // this call gives the scheduler the panel's first message end and the preview its first text.
    ApplyChecksum();
    BindGuarded(this, scheduler, &SendScheduler::RepeatRunChanged, this,
        [this](bool active) { stopRepeatButton->setEnabled(active); });

    // SettingNames, TakeSettings and PutSettings all work from this list, so a control left out of
    // it is left out of the settings.
    keys.FixedList(QStringLiteral("sending/checksum"), checksum);
    keys.Check(QStringLiteral("sending/checksumSwapBytes"), checksumSwapBytes);
    keys.Field(QStringLiteral("repeat/times"), timesToRepeat);
    keys.Field(QStringLiteral("repeat/delayMs"), repeatDelay);
}

void SendPanel::Build()
{
    messageBox = Named(new QComboBox, "edtToData");
    messageBox->setEditable(true);
    // Enter would otherwise add the text to the list, which the history fills.
    messageBox->setInsertPolicy(QComboBox::NoInsert);
    // The width asked for is that of three characters, whatever the entries hold; the expanding
    // size policy below then gives the box the room there is.
    messageBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    messageBox->setMinimumContentsLength(3);
    messageBox->setEditText(QStringLiteral("This is a Test"));
    messageBox->setMaxVisibleItems(20);
    // A line edit takes 32767 characters unless told otherwise, and cuts what is longer.
    messageBox->lineEdit()->setMaxLength(SendTextLimit);
    messageBox->setItemDelegate(new ShortTextDelegate(messageBox));
    // The text sent is the text typed: earlier messages are in the list, never completed into
    // the box, and Enter does not swap the text for an entry that differs only in case (the
    // history keeps its own list free of duplicates).
    messageBox->setCompleter(nullptr);
    messageBox->setDuplicatesEnabled(true);
    messageBox->setToolTip(
        QStringLiteral("Type Text, Hex, or Decimal .  Example Hex {F3 E2 ...} or "
                       "{5A}  Decimal [243 24]  Text: ZON 1"));
    messageBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sendButton = Named(new QPushButton(QStringLiteral("Send")), "btnSend");
    sendButton->setDefault(true);
    preview = Named(new QLabel, "lblSendPreview");
    // A long message must not widen the window: the line is cut at its edge.
    preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* repeatGroup = Named(new QGroupBox(QStringLiteral("Repeat")), "GroupBox2");
    auto* repeatLabel = Named(new QLabel(QStringLiteral("#")), "lblRepeatNum");
    timesToRepeat = Named(new QLineEdit(QStringLiteral("2")), "edtTimesToRepeat");
    auto* delayLabel = Named(new QLabel(QStringLiteral("MS Delay")), "Label4");
    repeatDelay = Named(new QLineEdit(QStringLiteral("500")), "edtRepeatDelay");
    repeatButton = Named(new QPushButton(QStringLiteral("Repeat")), "btnRepeat");
    repeatButton->setDefault(true);
    stopRepeatButton = Named(new QPushButton(QStringLiteral("Stop")), "btnStopRepeat");
    stopRepeatButton->setEnabled(false);
    stopRepeatButton->setToolTip(QStringLiteral("Stop the repeat run (Esc)"));
    // Counts and delays are short: the message box, not these, takes a wider window's room.
    const int numberWidth =
        timesToRepeat->fontMetrics().horizontalAdvance(QLatin1String("0")) * 11 + 12;
    timesToRepeat->setMaximumWidth(numberWidth);
    repeatDelay->setMaximumWidth(numberWidth);
    auto* repeatLayout = new QHBoxLayout(repeatGroup);
    repeatLayout->setContentsMargins(6, 0, 6, 2);
    repeatLayout->addWidget(repeatLabel);
    repeatLayout->addWidget(timesToRepeat);
    repeatLayout->addWidget(delayLabel);
    repeatLayout->addWidget(repeatDelay);
    repeatLayout->addWidget(repeatButton);
    repeatLayout->addWidget(stopRepeatButton);
    repeatLayout->addStretch();

    auto* group = Named(new QGroupBox(QStringLiteral("Data To Send")), "gbSend");
    group->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(group);
    sendLayout = new QGridLayout(group);
    sendLayout->setContentsMargins(6, 2, 6, 2);
    sendLayout->setVerticalSpacing(2);
    sendLayout->addWidget(messageBox, 0, 0);
    sendLayout->addWidget(sendButton, 0, 1);
    // Column 2 of the first row stays free for PlaceBesideSend, so this row and the next span
    // three.
    sendLayout->addWidget(preview, 1, 0, 1, 3);
    sendLayout->addWidget(repeatGroup, 2, 0, 1, 3);
}

// The row is made without a parent and is in no layout of this panel: it gets its owner when it is
// placed. The panel goes on using its controls through the pointers kept here.
void SendPanel::BuildToolsRow()
{
    checksum = Named(new QComboBox, "cbChecksum");
    // An entry's position is the index ApplyChecksum looks up in ChecksumAlgorithms, so the list
    // must keep the array's order. The leading :: reaches the free function, which the member of
    // the same name hides.
    for (const ChecksumAlgorithm algorithm : ChecksumAlgorithms)
        checksum->addItem(QString::fromLatin1(::ChecksumName(algorithm)));
    checksum->setToolTip(QStringLiteral(
        "A check over each message's bytes, appended before the send end: Send, Repeat and the "
        "quick-send buttons"));
    checksumSwapBytes = Named(new QToolButton, "btnChecksumSwapBytes");
    checksumSwapBytes->setText(QStringLiteral("\u21C4"));
    checksumSwapBytes->setCheckable(true);
    checksumSwapBytes->setToolTip(
        QStringLiteral("Swap the check's bytes: CRC-16/MODBUS puts its low byte first, the others "
                       "their high byte first"));
    // Choices past the send box's own sit just under it, over the traffic, where they cost the
    // settings column no height.
    auto* checksumLabel = Named(new QLabel(QStringLiteral("Checksum")), "lblChecksum");
    checksumLabel->setBuddy(checksum);
    sendFileButton = Named(new QToolButton, "btnSendFile");
    sendFileButton->setText(QStringLiteral("File\u2026"));
    sendFileButton->setToolTip(QStringLiteral(
        "Send a file on the link: as it is, or line by line, each line after the device's reply"));
    // Placed over the traffic, in the window's font rather than the send box's.
    toolsRow = Named(new QWidget, "sendToolsRow");
    auto* layout = new QHBoxLayout(toolsRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(sendFileButton);
    layout->addStretch(1);
    layout->addWidget(checksumLabel);
    layout->addWidget(checksum);
    layout->addWidget(checksumSwapBytes);
}

void SendPanel::PlaceBesideSend(QWidget* widget)
{
    // Goes first: the grid gives the widget its parent, and setTabOrder needs both widgets in one
    // window.
    sendLayout->addWidget(widget, 0, 2);
    // Tab reaches it where it stands: after Send, before the repeat fields.
    setTabOrder(sendButton, widget);
    setTabOrder(widget, timesToRepeat);
}

QString SendPanel::Message() const { return messageBox->currentText(); }

QString SendPanel::ChecksumName() const { return checksum->currentText(); }

void SendPanel::ApplyFields()
{
    ApplyTimesToRepeat();
    ApplyRepeatDelay();
}

void SendPanel::ApplyTimesToRepeat()
{
    // Text such as "abc" gives 2, and the field is then rewritten to show the count in use.
    TimesToRepeat =
        ParseInteger(timesToRepeat->text().toStdString()).value_or(DefaultTimesToRepeat);
    timesToRepeat->setText(QString::number(TimesToRepeat));
}

void SendPanel::ApplyRepeatDelay()
{
    const std::int32_t value =
        ParseInteger(repeatDelay->text().toStdString()).value_or(DefaultRepeatDelay);
    scheduler->SetRepeatInterval(static_cast<std::uint32_t>(value));
    // Read back from the scheduler, so the field shows the interval in use even where that differs
    // from the one asked for.
    repeatDelay->setText(QString::number(scheduler->RepeatInterval()));
}

// The choice is remembered even when the Serial page is not in front: SetByteDelay(true, 5) then
// gives the scheduler false with 5, and FollowByteDelay(true) later turns the delay on.
void SendPanel::SetByteDelay(bool on, std::int32_t milliseconds)
{
    byteDelayOn = on;
    scheduler->SetByteDelay(serialInFront && byteDelayOn, milliseconds);
}

void SendPanel::FollowByteDelay(bool serial)
{
    serialInFront = serial;
    // The panel keeps no wait of its own, so the scheduler's is handed back to it.
    scheduler->SetByteDelay(serialInFront && byteDelayOn, scheduler->ByteDelayMs());
}

void SendPanel::SetFraming(const FramingSettings& settings)
{
    // Only the delimiter fields of end are replaced; the send end and the checksum set earlier
    // stay, so the setters can be called in any order.
    end.useDelimiter = settings.useDelimiter;
    end.delimiter = settings.delimiter;
    scheduler->SetMessageEnd(end);
    UpdatePreview();
}

void SendPanel::SetSendEnd(SendEnd choice)
{
    end.choice = choice;
    scheduler->SetMessageEnd(end);
    UpdatePreview();
}

void SendPanel::ApplyChecksum()
{
    const int index = checksum->currentIndex();
    // With nothing selected the index is -1, which gives no checksum rather than a read before the
    // array.
    end.checksum = index >= 0 && index < int(std::size(ChecksumAlgorithms))
        ? ChecksumAlgorithms[index]
        : ChecksumAlgorithm::None;
    end.checksumBytesSwapped = checksumSwapBytes->isChecked();
    scheduler->SetMessageEnd(end);
    UpdatePreview();
}

// Works from end as it stands, so each setter changes end before it calls this. With no notes the
// joined text is empty, which removes the tooltip.
void SendPanel::UpdatePreview()
{
    const SendPreview shown = MakeSendPreview(Message(), end);
    preview->setText(shown.line);
    preview->setToolTip(shown.notes.join(u'\n'));
}
