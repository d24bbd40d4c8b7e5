#include "sending/RepeatTimer.h"

#include <algorithm>
#include <limits>

void RepeatTimer::SetEnabled(bool enable)
{
    if (enable == enabled)
        return;
    enabled = enable;
    Apply();
}

void RepeatTimer::SetInterval(std::uint32_t milliseconds)
{
    if (milliseconds == intervalMs)
        return;
    intervalMs = milliseconds;
    Apply();
}

void RepeatTimer::Apply()
{
    if (!enabled || intervalMs == 0) {
        stop();
        return;
    }
    constexpr std::uint32_t longest = std::numeric_limits<int>::max();
    start(static_cast<int>(std::min(intervalMs, longest)));
}
