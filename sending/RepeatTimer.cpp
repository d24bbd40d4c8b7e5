#include "sending/RepeatTimer.h"

#include <algorithm>
#include <limits>

RepeatTimer::RepeatTimer(QObject* parent)
    : QTimer(parent)
{
    setSingleShot(true);
}

void RepeatTimer::Arm()
{
    constexpr std::uint32_t longest = std::numeric_limits<int>::max();
    start(static_cast<int>(std::min(intervalMs, longest)));
}

void RepeatTimer::SetInterval(std::uint32_t milliseconds)
{
    if (milliseconds == intervalMs)
        return;
    intervalMs = milliseconds;
    if (isActive())
        Arm();
}
