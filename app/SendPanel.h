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

// The send box and its buttons, the repeat fields, and the byte delay it is given: what the user
// asks of the send scheduler, the check appended to each message, and the line under the send box
// that says what Send would put on the wire.
class SendPanel : public QObject
{
    Q_OBJECT
public:
    SendPanel(
        QMainWindow* window, const WindowUi& ui, SendScheduler* scheduler, Commands* commands);

    // Applies the repeat fields as they stand now.
    void ApplyFields();
    // Whether messages go out a byte at a time: only on the Serial page, when its delay is on.
    void FollowByteDelay(bool serialInFront);
    // The Serial page's byte delay: whether it is on, and the wait after each byte.
    void SetByteDelay(bool on, std::int32_t milliseconds);
    void SetFraming(const FramingSettings& framing);
    void SetSendEnd(SendEnd choice);
    void UpdatePreview();

private:
    void ApplyTimesToRepeat();
    void ApplyRepeatDelay();
    void ApplyChecksum();

    QMainWindow* window;
    const WindowUi& ui;
    SendScheduler* scheduler;
    Commands* commands;
    std::int32_t TimesToRepeat = 2;
    bool serialInFront = false;
    bool byteDelayOn = false;
    MessageEnd end;
};
