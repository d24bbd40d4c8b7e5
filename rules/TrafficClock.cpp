/*
 * Reads the steady and the system clock one right after the other, in whole milliseconds, into one
 * ClockReading.
 */
#include "rules/TrafficClock.h"

#include <chrono>

ClockReading TrafficClock::Now() const
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return {
        duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(),
        duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count()
    };
}
