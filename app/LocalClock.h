#pragma once

#include "conversions/TrafficLine.h"

#include <QtGlobal>

// The local time of day for time stamps. Asking the time zone costs more than formatting a whole
// line, so the local offset is looked up at most once a second and applied to the system clock.
class LocalClock
{
public:
    TimeStamp Now();

private:
    qint64 localMidnightMs = 0;
    qint64 lookedUpAtMs = 0;
    bool lookedUp = false;
};
