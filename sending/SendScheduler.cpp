/*
 * Turns texts and raw bytes into writes on one link and follows each until the link has answered.
 * A whole message the link does not finish at once waits in awaited, whose order must match the
 * order of the writes, since each WriteFinished takes the front entry. A byte-delayed message
 * lives in delayed and goes round between SendNextDelayedByte, the link's answer and a timer. Both
 * ways end in MessageGone, which also drives the repeat run: it arms the wait for the next send or
 * ends the run. Failures and abandoned sends meet in EndSends, which clears all of this state
 * together.
 */
#include "sending/SendScheduler.h"

#include "rules/TesterError.h"
#include "links/MessageLink.h"
#include "sending/MessageEncoding.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <utility>

SendScheduler::SendScheduler(QObject* parent, std::shared_ptr<const TrafficClock> trafficClock,
    std::unique_ptr<RepeatWait> givenRepeatWait)
    : QObject(parent)
    , clock(std::move(trafficClock))
    , repeatWait(givenRepeatWait ? givenRepeatWait.release() : new RepeatTimer)
    , tmrByteDelay(new QTimer(this))
{
    setObjectName(QStringLiteral("sendScheduler"));
    // The pointer released in the initialiser list has no owner until this line; from here the
    // scheduler deletes it as its child.
    repeatWait->setParent(this);
    connect(repeatWait, &RepeatWait::Ended, this, &SendScheduler::OnRepeatTick);
    tmrByteDelay->setObjectName(QStringLiteral("tmrByteDelay"));
    tmrByteDelay->setSingleShot(true);
    tmrByteDelay->setTimerType(Qt::PreciseTimer);
    connect(tmrByteDelay, &QTimer::timeout, this, [this] {
        if (delayed)
            SendNextDelayedByte();
    });
}

void SendScheduler::SetLink(MessageLink* newLink)
{
    if (newLink == link)
        return;
    // A message half written to one link must not finish on another, nor wait for an answer that
    // link will never give.
    if (link && SendsUnderWay())
        AbandonSends(QStringLiteral("another link is in use"));
    // A late answer from the old link would otherwise take an entry of awaited that belongs to the
    // new one. The sends are abandoned before this, while link still names the one whose writes
    // must be cancelled.
    if (link)
        link->disconnect(this);
    link = newLink;
    if (!link)
        return;
    connect(link, &MessageLink::WriteFinished, this, &SendScheduler::OnWriteFinished);
    connect(link, &MessageLink::WriteFailed, this, &SendScheduler::OnWriteFailed);
}

void SendScheduler::SetMessageEnd(const MessageEnd& end) { messageEnd = end; }

// The mode is looked at when a message starts, so one under way keeps its own; the delay is read
// at each timer start, so a new value counts from the next gap.
void SendScheduler::SetByteDelay(bool on, std::int32_t milliseconds)
{
    byteDelayed = on;
    byteDelayMs = std::max(milliseconds, 0);
}

void SendScheduler::SetRepeatInterval(std::uint32_t milliseconds)
{
    repeatWait->SetInterval(milliseconds);
}

std::uint32_t SendScheduler::RepeatInterval() const { return repeatWait->Interval(); }

void SendScheduler::Send(const QString& text) { SendMessage(text, false); }

void SendScheduler::SendBytes(const QByteArray& bytes)
{
    if (MayStart() && link)
        SendEncoded(bytes, QString(), false);
}

// A hold is reported through Failed, a busy byte-delayed send only through the activity text.
// Whole messages still in awaited refuse nothing: the next one is queued behind them.
bool SendScheduler::MayStart()
{
    if (!holdReason.isEmpty()) {
        emit Failed(holdReason);
        return false;
    }
    if (delayed) {
        delayed->refusedAnother = true;
        UpdateActivity();
        return false;
    }
    return true;
}

SendScheduler::Outcome SendScheduler::SendMessage(const QString& text, bool forRepeatRun)
{
    if (!MayStart())
        return Outcome::NotSent;
    // Each character is sent as one byte: one that has no byte of its own would go out as "?".
    if (const auto beyond = FindCharacterBeyondLatin1(text)) {
        emit Failed(QStringLiteral("\"%1\" (%2) at position %3 is no Latin-1 character: it cannot "
                                   "be sent as a byte. Nothing was sent.")
                        .arg(beyond->Character(), beyond->CodePoint())
                        .arg(beyond->position));
        return Outcome::NotSent;
    }
    if (!link)
        return Outcome::NotSent;
    // The three buffers are reused by the next message, so the bytes are copied into a QByteArray
    // that awaited or delayed can keep.
    EncodeMessage(text, messageEnd, SendBuf, HexBuf, DecBuf);
    return SendEncoded(
        QByteArray(reinterpret_cast<const char*>(SendBuf.data()), qsizetype(SendBuf.size())), text,
        forRepeatRun);
}

// Needs a link: both callers check for one first. Sent means that nothing is left to wait for,
// Started that the link's answer will finish the message later.
SendScheduler::Outcome SendScheduler::SendEncoded(
    const QByteArray& bytes, const QString& text, bool forRepeatRun)
{
    // A byte-delayed send does not ask whether the port is open: its first byte's write error
    // says so.
    if (byteDelayed)
        return StartDelayed(bytes, text, forRepeatRun);
    if (!link->IsOpen()) {
        emit NotOpen(link->NotOpenText());
        return Outcome::NotSent;
    }
    // There is nothing for the link to answer, so an empty message counts as sent at once, without
    // FirstByteWritten; a repeat run of empty messages still advances.
    if (bytes.isEmpty()) {
        MessageGone(bytes, text, forRepeatRun, clock->Now());
        return Outcome::Sent;
    }
    // Read before the write, so that the time Write itself takes does not make the stamp late.
    const ClockReading handed = clock->Now();
    MessageLink::WriteStart start = MessageLink::WriteStart::Done;
    try {
        start = link->Write(std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    } catch (const TesterError& error) {
        emit Failed(QString::fromStdString(error.what()));
        return Outcome::NotSent;
    }
    // Queued behind another message, its first byte goes when that one has gone.
    if (awaited.empty())
        emit FirstByteWritten(handed, forRepeatRun);
    if (start == MessageLink::WriteStart::Done) {
        MessageGone(bytes, text, forRepeatRun, handed);
        return Outcome::Sent;
    }
    awaited.push_back({ bytes, text, forRepeatRun, false, handed });
    return Outcome::Started;
}

SendScheduler::Outcome SendScheduler::StartDelayed(
    const QByteArray& bytes, const QString& text, bool forRepeatRun)
{
    if (bytes.isEmpty()) {
        MessageGone(bytes, text, forRepeatRun, clock->Now());
        return Outcome::Sent;
    }
    delayed = DelayedSend { bytes, 0, text, forRepeatRun };
    SendNextDelayedByte();
    // A send that ended at its first byte has gone, or has failed and said so, ending its run.
    return delayed ? Outcome::Started : Outcome::Sent;
}

// Needs delayed to be set. Writes the single byte at next; DelayedByteGone moves next on, either
// straight away or from OnWriteFinished when the link answers later.
void SendScheduler::SendNextDelayedByte()
{
    DelayedSend& send = *delayed;
    const auto byte =
        std::span(reinterpret_cast<const std::uint8_t*>(send.bytes.constData()) + send.next, 1);
    // The line is stamped with its first byte, not with the last that completes it.
    if (send.next == 0)
        send.firstByte = clock->Now();
    MessageLink::WriteStart start = MessageLink::WriteStart::Done;
    try {
        if (!link)
            throw TesterError(std::string("No link to send on"));
        start = link->Write(byte);
    } catch (const TesterError& error) {
        // The byte that raised the error has not gone, hence 0: failing with next at 2 in a
        // message of 5 reports 2 of 5 bytes sent.
        emit Failed(EndSends(0, QString::fromStdString(error.what())));
        return;
    }
    if (send.next == 0)
        emit FirstByteWritten(send.firstByte, send.forRepeatRun);
    if (start == MessageLink::WriteStart::Done)
        DelayedByteGone();
    else
        awaited.push_back({ {}, {}, false, true });
}

void SendScheduler::DelayedByteGone()
{
    DelayedSend& send = *delayed;
    // For 3 bytes, next becomes 1 and then 2, each starting the timer; at 3 the message is
    // complete.
    if (++send.next < send.bytes.size()) {
        tmrByteDelay->start(byteDelayMs);
        UpdateActivity();
        return;
    }
    // Moved out and cleared before MessageSent is emitted, so that a send started by a listener is
    // not refused as busy.
    const DelayedSend sent = std::move(send);
    delayed.reset();
    UpdateActivity();
    MessageGone(sent.bytes, sent.text, sent.forRepeatRun, sent.firstByte);
    SendWaitingTick();
}

void SendScheduler::OnWriteFinished()
{
    if (awaited.empty())
        return;
    const Awaited done = std::move(awaited.front());
    awaited.pop_front();
    // The link sends in order: the next message's first byte could not go before this one's last.
    if (!awaited.empty() && !awaited.front().delayedByte) {
        Awaited& next = awaited.front();
        const ClockReading now = clock->Now();
        // Handed over at 100 ms while the message before it finished at 250 ms, the next one is
        // stamped 250; the stamp never moves back. A delayed byte is left out above because its
        // first byte was announced when written.
        if (now.steadyMs > next.firstByte.steadyMs)
            next.firstByte = now;
        emit FirstByteWritten(next.firstByte, next.forRepeatRun);
    }
    if (done.delayedByte) {
        if (delayed)
            DelayedByteGone();
        return;
    }
    MessageGone(done.bytes, done.text, done.forRepeatRun, done.firstByte);
    SendWaitingTick();
}

void SendScheduler::OnWriteFailed(const QString& message, qint64 taken)
{
    if (awaited.empty())
        return;
    // EndSends runs before the signal is emitted, so MessageCut comes before Failed and the state
    // is already clear when listeners hear of the error.
    emit Failed(EndSends(taken, message));
}

std::optional<QString> SendScheduler::AbandonSends(const QString& reason)
{
    if (!SendsUnderWay())
        return std::nullopt;
    const qint64 taken = link ? link->CancelWrites() : 0;
    return EndSends(taken, reason);
}

QString SendScheduler::EndSends(qint64 takenOfOldest, const QString& reason)
{
    // Only the oldest message can have gone out in part: the link drops those after it whole.
    QByteArray taken;
    qint64 total = 0;
    ClockReading firstByte;
    if (delayed) {
        const bool byteAwaited = !awaited.empty() && awaited.front().delayedByte;
        // next counts the bytes already confirmed. With next at 3 and the awaited byte reported as
        // taken, 4 bytes have gone; between two bytes, while the timer runs, it is just next.
        const qsizetype gone =
            delayed->next + (byteAwaited ? std::min<qint64>(takenOfOldest, 1) : 0);
        taken = delayed->bytes.left(gone);
        total = delayed->bytes.size();
        firstByte = delayed->firstByte;
    } else if (!awaited.empty()) {
        taken = awaited.front().bytes.left(takenOfOldest);
        total = awaited.front().bytes.size();
        firstByte = awaited.front().firstByte;
    }
    awaited.clear();
    delayed.reset();
    tmrByteDelay->stop();
    // The run ends even when the message that failed was not one of its own.
    EndRepeatRun();
    if (taken.isEmpty())
        return reason;
    emit MessageCut(taken, total, reason, firstByte);
    return QStringLiteral("%1 of %2 bytes of the message were sent, then the send failed: %3")
        .arg(taken.size())
        .arg(total)
        .arg(reason);
}

// Listeners hear of the message before the run moves on, so RepeatRunChanged(false) follows the
// MessageSent of the last send.
void SendScheduler::MessageGone(
    const QByteArray& bytes, const QString& text, bool forRepeatRun, const ClockReading& firstByte)
{
    emit MessageSent(bytes, text, firstByte);
    if (forRepeatRun)
        RepeatSendDone();
}

void SendScheduler::StartRepeat(const QString& text, std::int32_t times)
{
    if (!holdReason.isEmpty()) {
        emit Failed(holdReason);
        return;
    }
    // The message going out byte by byte is not cut into: the click starts nothing.
    if (delayed) {
        delayed->refusedAnother = true;
        UpdateActivity();
        return;
    }
    // The run sends what the box holds now; what is typed meanwhile is for the next run.
    repeatRun = RepeatRun { text, std::max(times, 1) };
    // Starting over a run still active replaces it: its waiting tick and armed wait are dropped,
    // so neither can set off a send of the new run early.
    repeatTickWaiting = false;
    repeatWait->Disarm();
    repeatCount = 0;
    // Announced before the first send, which may already end the run: the other way round,
    // listeners would hear true last.
    emit RepeatRunChanged(true);
    SendRepeated();
}

void SendScheduler::StopRepeat() { EndRepeatRun(); }

void SendScheduler::OnRepeatTick()
{
    if (!repeatRun)
        return;
    if (delayed || !awaited.empty()) {
        repeatTickWaiting = true;
        return;
    }
    SendRepeated();
}

void SendScheduler::SendWaitingTick()
{
    // The exchange stands last so that the flag is cleared only when the send really follows;
    // while something is still under way the tick stays remembered.
    if (repeatRun && !delayed && awaited.empty() && std::exchange(repeatTickWaiting, false))
        SendRepeated();
}

void SendScheduler::SendRepeated()
{
    // Counted before sending, because a write that is done at once reaches RepeatSendDone inside
    // SendMessage and compares this count with the total.
    ++repeatCount;
    UpdateActivity();
    const Outcome outcome = SendMessage(repeatRun->text, true);
    if (outcome == Outcome::NotSent)
        EndRepeatRun();
}

// With a total of 3, the first and second sends arm the wait and the third ends the run. A message
// that outlives its stopped run finds no run here and arms nothing.
void SendScheduler::RepeatSendDone()
{
    if (!repeatRun)
        return;
    if (repeatCount >= repeatRun->total)
        EndRepeatRun();
    else
        repeatWait->Arm();
}

// May be called with no run active: RepeatRunChanged(false) is emitted only when there was one. A
// message already handed to the link is not cancelled and still goes out.
void SendScheduler::EndRepeatRun()
{
    const bool wasActive = repeatRun.has_value();
    repeatRun.reset();
    repeatTickWaiting = false;
    repeatWait->Disarm();
    UpdateActivity();
    if (wasActive)
        emit RepeatRunChanged(false);
}

// Rebuilds the whole text from the current state, so it must be called after the state has
// changed; idle gives an empty text. next counts from 0, hence the 1 added: with next at 2 of 8 it
// says "Sending byte 3 of 8".
void SendScheduler::UpdateActivity()
{
    QStringList activity;
    if (repeatRun)
        activity << QStringLiteral("Repeat %1 of %2").arg(repeatCount).arg(repeatRun->total);
    if (delayed) {
        activity << QStringLiteral("Sending byte %1 of %2")
                        .arg(delayed->next + 1)
                        .arg(delayed->bytes.size());
        if (delayed->refusedAnother)
            activity << QStringLiteral("Busy: nothing more is sent until this message has gone");
    }
    emit ActivityChanged(activity.join(QStringLiteral("  ·  ")));
}
