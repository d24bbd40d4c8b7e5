/*
 * Times one wait for a reply and reports how it ended. Start puts a ReplyMatcher in place, and its
 * presence is what makes the wait active; received data goes through it until Found, OnTimeout or
 * Cancel calls Finish, which clears it. Listening tells feeds when to connect, and elapsed times
 * count from the first byte of the send.
 */
#include "sending/ReplyWaiter.h"

#include "record/TrafficRecord.h"

#include <QTimer>

ReplyWaiter::ReplyWaiter(QObject* parent, std::shared_ptr<const TrafficClock> trafficClock)
    : QObject(parent)
    , clock(std::move(trafficClock))
    , timeout(new QTimer(this))
{
    timeout->setObjectName(QStringLiteral("tmrReplyTimeout"));
    timeout->setSingleShot(true);
    // A coarse timer may fire 5 % early; the time-out is promised to the user.
    timeout->setTimerType(Qt::PreciseTimer);
    connect(timeout, &QTimer::timeout, this, &ReplyWaiter::OnTimeout);
}

ReplyWaiter::~ReplyWaiter() = default;

void ReplyWaiter::SetTimerName(const QString& name) { timeout->setObjectName(name); }

void ReplyWaiter::ListenTo(TrafficRecord* record)
{
    // The connections follow Listening, so call this before Start: a record added during a wait is
    // not connected until the next Listening(true).
    connect(this, &ReplyWaiter::Listening, record, [this, record](bool on) {
        if (!on) {
            disconnect(
                record, &TrafficRecord::ReceivedBytes, this, &ReplyWaiter::TakeReceivedBytes);
            disconnect(record, &TrafficRecord::ReceivedLine, this, &ReplyWaiter::TakeReceivedLine);
            return;
        }
        connect(record, &TrafficRecord::ReceivedBytes, this, &ReplyWaiter::TakeReceivedBytes,
            Qt::UniqueConnection);
        connect(record, &TrafficRecord::ReceivedLine, this, &ReplyWaiter::TakeReceivedLine,
            Qt::UniqueConnection);
    });
}

void ReplyWaiter::Start(
    const QList<ReplyPattern>& patterns, int timeoutMs, const ClockReading& sendFirstByte)
{
    // Made first: patterns that cannot match leave the wait under way as it was.
    ReplyMatcher made(patterns);
    // Read before emplace, which makes the waiter active; a replaced wait keeps its feeds and
    // emits no second Listening.
    const bool wasActive = Active();
    matcher.emplace(std::move(made));
    firstByte = sendFirstByte;
    // NoTimeout is -1, so it is tested before the clamp, which turns other negative values such as
    // -5 into 0.
    if (timeoutMs == NoTimeout)
        timeout->stop();
    else
        timeout->start(std::max(timeoutMs, 0));
    if (!wasActive)
        emit Listening(true);
}

void ReplyWaiter::StartTimeout(int timeoutMs)
{
    if (Active())
        timeout->start(std::max(timeoutMs, 0));
}

void ReplyWaiter::Cancel()
{
    if (Active())
        Finish();
}

void ReplyWaiter::Finish()
{
    timeout->stop();
    matcher.reset();
    emit Listening(false);
}

void ReplyWaiter::TakeReceivedBytes(const QByteArray& bytes)
{
    if (!Active())
        return;
    if (const std::optional<ReplyFound> found = matcher->TakeBytes(bytes))
        Found(*found);
}

void ReplyWaiter::TakeReceivedLine(const QByteArray& bytes, bool whole)
{
    if (!Active())
        return;
    if (const std::optional<ReplyFound> found = matcher->TakeLine(bytes, whole))
        Found(*found);
}

void ReplyWaiter::Found(const ReplyFound& found)
{
    // The match is built before Finish and announced after it, so a handler of Matched may call
    // Start without its new wait being ended here.
    const ClockReading now = clock->Now();
    const ReplyMatch match { found.patternIndex, found.text, found.captures,
        now.steadyMs - firstByte.steadyMs, now };
    Finish();
    emit Matched(match);
}

void ReplyWaiter::OnTimeout()
{
    if (!Active())
        return;
    const qint64 elapsedMs = clock->Now().steadyMs - firstByte.steadyMs;
    Finish();
    emit TimedOut(elapsedMs);
}
