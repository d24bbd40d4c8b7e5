#pragma once

#include "app/SettingKeys.h"
#include "conversions/ReceiveFramer.h"
#include "sending/MessageEncoding.h"

#include <QWidget>
#include <cstdint>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class Commands;
class SendScheduler;

// The send box and its buttons, the repeat fields, and the row of send tools (the check appended
// to each message, and the file button): what the user asks of the send scheduler, and the line
// under the send box that says what Send would put on the wire. The byte delay, the send end and
// the framing are the link's and the record's fields: they are handed in as values.
class SendPanel : public QWidget, public SettingsOwner
{
    Q_OBJECT
public:
    SendPanel(SendScheduler* scheduler, Commands* commands, QWidget* parent = nullptr);

    // The send tools, a row of their own that the window places over the traffic.
    QWidget* ToolsRow() const { return toolsRow; }
    // Puts a control at the end of the send box's row, where it takes no line of its own.
    void PlaceBesideSend(QWidget* widget);
    // The box itself, for the history of messages sent that fills its list.
    QComboBox* MessageBox() const { return messageBox; }
    QString Message() const;
    // The check appended to each message, by the name its list shows.
    QString ChecksumName() const;

    // Applies the repeat fields as they stand now.
    void ApplyFields();
    // Whether messages go out a byte at a time: only on the Serial page, when its delay is on.
    void FollowByteDelay(bool serialInFront);
    // The Serial page's byte delay: whether it is on, and the wait after each byte.
    void SetByteDelay(bool on, std::int32_t milliseconds);
    void SetFraming(const FramingSettings& framing);
    void SetSendEnd(SendEnd choice);
    void UpdatePreview();

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    QStringList PutSettings(const SettingValues& values) override { return keys.Put(values); }

signals:
    // The send box's text changed, by typing or from its history.
    void MessageEdited(const QString& text);
    void SendFileRequested();

private:
    void Build();
    void BuildToolsRow();
    void ApplyTimesToRepeat();
    void ApplyRepeatDelay();
    void ApplyChecksum();

    SendScheduler* scheduler;
    Commands* commands;
    QComboBox* messageBox = nullptr;
    QPushButton* sendButton = nullptr;
    QLabel* preview = nullptr;
    QLineEdit* timesToRepeat = nullptr;
    QLineEdit* repeatDelay = nullptr;
    QPushButton* repeatButton = nullptr;
    QPushButton* stopRepeatButton = nullptr;
    QGridLayout* sendLayout = nullptr;
    QWidget* toolsRow = nullptr;
    QComboBox* checksum = nullptr;
    QToolButton* checksumSwapBytes = nullptr;
    QToolButton* sendFileButton = nullptr;
    SettingKeys keys;
    std::int32_t TimesToRepeat = 2;
    bool serialInFront = false;
    bool byteDelayOn = false;
    MessageEnd end;
};
