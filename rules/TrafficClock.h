#pragma once

#include <cstdint>

// A moment read from two clocks at once: the steady one, which only ever moves forward at its
// own pace, for how far apart two moments are; and the system clock, which the user or a time
// service may set, for the time of day a line is shown with.
struct ClockReading
{
    // Milliseconds from an arbitrary start.
    std::int64_t steadyMs = 0;
    // Milliseconds since 1970-01-01 UTC.
    std::int64_t wallMs = 0;
};

// Where the record and the sender take the time from. One clock serves both, so that a reply is
// measured from its send on the same steady scale; a test gives one of its own to set the system
// clock back or forth.
class TrafficClock
{
public:
    virtual ~TrafficClock() = default;
    virtual ClockReading Now() const;
};
