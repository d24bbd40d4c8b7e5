#pragma once

#include "conversions/ReceiveFramer.h"
#include "sending/MessageEncoding.h"

#include <QObject>
#include <cstdint>

struct WindowUi;
class QMainWindow;
class SendHistory;
class Commands;
class SendScheduler;

// The send box and its buttons, the repeat fields and the byte delay: what the user asks of the
// send scheduler, the check appended to each message, and the line under the send box that says
// what Send would put on the wire.
class SendPanel : public QObject
{
    Q_OBJECT
public:
    SendPanel(
        QMainWindow* window, const WindowUi& ui, SendScheduler* scheduler, Commands* commands);

    // Applies the repeat and byte delay fields as they stand now.
    void ApplyFields();
    // Whether messages go out a byte at a time: only on the Serial page, when its box is checked.
    void FollowByteDelay(bool serialInFront);
    void SetFraming(const FramingSettings& framing);
    void UpdatePreview();
    // Raises TesterError when the byte delay field holds no whole number.
    void ApplyByteDelay();

private:
    void ApplyTimesToRepeat();
    void ApplyRepeatDelay();
    void ApplySendEnd();
    void ApplyChecksum();

    QMainWindow* window;
    const WindowUi& ui;
    SendScheduler* scheduler;
    Commands* commands;
    std::int32_t TimesToRepeat = 2;
    bool serialInFront = false;
    MessageEnd end;
};
