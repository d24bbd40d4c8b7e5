#pragma once

#include "conversions/ByteBuffer.h"
#include "rules/TrafficClock.h"
#include "sending/MessageEncoding.h"
#include "sending/RepeatTimer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class MessageLink;

// Sends messages on the link in front: single sends, sends a byte at a time, and repeat runs. No
// send waits: each is handed to the link, and what became of it is told by signals once the link
// answers. A message going out a byte at a time holds back every other send until it has gone.
class SendScheduler : public QObject
{
    Q_OBJECT
public:
    // Sends are timed by clock (the system's by default), the one the record times lines by. A
    // repeat run waits between its sends on repeatWait (a RepeatTimer when none is given), which
    // becomes a child of the scheduler.
    explicit SendScheduler(QObject* parent = nullptr,
        std::shared_ptr<const TrafficClock> clock = std::make_shared<const TrafficClock>(),
        std::unique_ptr<RepeatWait> repeatWait = nullptr);

    // The link messages go to from now on; nothing for none. Whatever was still being sent on the
    // link before ends there: the part that went out is shown as cut.
    void SetLink(MessageLink* link);
    MessageLink* Link() const { return link; }
    // What ends each message from now on.
    void SetMessageEnd(const MessageEnd& end);
    const MessageEnd& MessageEndInUse() const { return messageEnd; }
    // While reason is not empty, every send and repeat run is refused with it: something else has
    // the link to itself.
    void HoldSends(const QString& reason) { holdReason = reason; }
    // Whether messages go out a byte at a time, milliseconds apart (negative counts as 0).
    void SetByteDelay(bool byteDelayed, std::int32_t milliseconds);
    std::int32_t ByteDelayMs() const { return byteDelayMs; }
    void SetRepeatInterval(std::uint32_t milliseconds);
    std::uint32_t RepeatInterval() const;

    // Sends text, as typed into the send box, as one message.
    void Send(const QString& text);
    // Sends bytes as they are, without the message end, as one message.
    void SendBytes(const QByteArray& bytes);
    // Sends text times times (at least once), the repeat interval after each send has gone.
    void StartRepeat(const QString& text, std::int32_t times);
    void StopRepeat();
    // The link closed or went away: every send under way ends, and the part of a message that went
    // out is shown as cut. Returns what to tell the user when a send was under way: the caller
    // says it once the record holds what happened to the link.
    std::optional<QString> AbandonSends(const QString& reason);

    bool ByteDelayedSendUnderWay() const { return delayed.has_value(); }
    // Whether a message was handed to the link that has not gone yet.
    bool SendsUnderWay() const { return delayed || !awaited.empty(); }
    bool RepeatRunActive() const { return repeatRun.has_value(); }
    std::int32_t RepeatCount() const { return repeatCount; }

signals:
    // The first byte of a message was handed to the link at firstByte: what comes back from now
    // on may answer it. Said before the message has gone, which may be long after.
    void FirstByteWritten(const ClockReading& firstByte, bool forRepeatRun);
    // A message has gone; text is what was typed for it. firstByte is when its first byte was
    // written.
    void MessageSent(const QByteArray& bytes, const QString& text, const ClockReading& firstByte);
    // A message failed after the part taken had gone out: total is its length, reason why.
    void MessageCut(const QByteArray& taken, qint64 total, const QString& reason,
        const ClockReading& firstByte);
    // The link is not open: the box to show.
    void NotOpen(const QString& text);
    // A send failed: the error to show.
    void Failed(const QString& message);
    // What a send under way is doing, for the status bar.
    void ActivityChanged(const QString& text);
    void RepeatRunChanged(bool active);

private:
    enum class Outcome { Sent, Started, NotSent };
    // A write the link has yet to answer: a whole message, or a byte of the byte-delayed one.
    struct Awaited
    {
        QByteArray bytes;
        QString text;
        bool forRepeatRun = false;
        bool delayedByte = false;
        // When its first byte was written: when it was handed over, or, queued behind another
        // message, when that one had gone.
        ClockReading firstByte;
    };
    struct DelayedSend
    {
        QByteArray bytes;
        qsizetype next = 0;
        QString text;
        bool forRepeatRun = false;
        // Whether a send was refused while this one went out.
        bool refusedAnother = false;
        ClockReading firstByte;
    };
    struct RepeatRun
    {
        QString text;
        std::int32_t total = 1;
    };

    // Whether a send may start now; says why not when something holds it back.
    bool MayStart();
    Outcome SendMessage(const QString& text, bool forRepeatRun);
    Outcome SendEncoded(const QByteArray& bytes, const QString& text, bool forRepeatRun);
    Outcome StartDelayed(const QByteArray& bytes, const QString& text, bool forRepeatRun);
    void SendNextDelayedByte();
    void DelayedByteGone();
    void OnWriteFinished();
    void OnWriteFailed(const QString& message, qint64 taken);
    // Ends everything under way; the part of the oldest message that went out is shown as cut.
    // Returns what to tell the user: the reason, and how much went out when a part did.
    QString EndSends(qint64 takenOfOldest, const QString& reason);
    void MessageGone(const QByteArray& bytes, const QString& text, bool forRepeatRun,
        const ClockReading& firstByte);
    void OnRepeatTick();
    // A tick of the run that came while another message went out: the run's send follows once
    // nothing is under way.
    void SendWaitingTick();
    void SendRepeated();
    void RepeatSendDone();
    void EndRepeatRun();
    void UpdateActivity();

    std::shared_ptr<const TrafficClock> clock;
    MessageLink* link = nullptr;
    MessageEnd messageEnd;
    QString holdReason;
    bool byteDelayed = false;
    std::int32_t byteDelayMs = 0;
    ByteBuffer HexBuf;
    ByteBuffer DecBuf;
    ByteBuffer SendBuf;
    std::deque<Awaited> awaited;
    std::optional<DelayedSend> delayed;
    std::optional<RepeatRun> repeatRun;
    std::int32_t repeatCount = 0;
    // A tick of the run came while another message went out: the run's send follows it.
    bool repeatTickWaiting = false;
    RepeatWait* repeatWait = nullptr;
    QTimer* tmrByteDelay = nullptr;
};
