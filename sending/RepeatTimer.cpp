/*
 * Restarts a wait under way when its interval changes, and runs that wait on a single-shot QTimer
 * whose timeout is passed on as Ended.
 */
#include "sending/RepeatTimer.h"

#include <QTimer>
#include <algorithm>
#include <limits>

void RepeatWait::SetInterval(std::uint32_t milliseconds)
{
    if (milliseconds == intervalMs)
        return;
    intervalMs = milliseconds;
    if (Armed())
        Arm();
}

RepeatTimer::RepeatTimer(QObject* parent)
    : RepeatWait(parent)
    , tmrRepeat(new QTimer(this))
{
    tmrRepeat->setObjectName(QStringLiteral("tmrRepeat"));
    tmrRepeat->setSingleShot(true);
    tmrRepeat->setTimerType(Qt::PreciseTimer);
    connect(tmrRepeat, &QTimer::timeout, this, &RepeatWait::Ended);
}

bool RepeatTimer::Armed() const { return tmrRepeat->isActive(); }

void RepeatTimer::Start(std::uint32_t milliseconds)
{
    // QTimer takes a signed int here, so 3000000000 is cut to 2147483647 ms instead of turning
    // negative in the cast.
    constexpr std::uint32_t longest = std::numeric_limits<int>::max();
    tmrRepeat->start(static_cast<int>(std::min(milliseconds, longest)));
}

void RepeatTimer::Stop() { tmrRepeat->stop(); }
