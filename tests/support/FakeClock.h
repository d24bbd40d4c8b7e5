#pragma once

#include "rules/TrafficClock.h"

// A clock that moves only when the test moves it, and whose system time the test may set apart
// from its steady time.
class FakeClock : public TrafficClock
{
public:
    ClockReading Now() const override { return now; }
    void Advance(std::int64_t milliseconds)
    {
        now.steadyMs += milliseconds;
        now.wallMs += milliseconds;
    }
    void SetSystemClockBy(std::int64_t milliseconds) { now.wallMs += milliseconds; }

    // 2026-12-17 10:00:00.000 UTC.
    ClockReading now { 5'000'000, 1'797'501'600'000 };
};
