#pragma once

#include "conversions/TrafficLogEntry.h"

#include <QDate>
#include <QtGlobal>

// The local date and time for time stamps and the log. Asking the time zone costs more than
// formatting a whole line, so the local offset and date are looked up at most once a second and
// applied to the system clock.
class LocalClock
{
public:
    LocalDateTime Now();
    // The local date and time at msSinceEpoch.
    LocalDateTime At(qint64 msSinceEpoch);

private:
    qint64 localMidnightMs = 0;
    qint64 lookedUpAtMs = 0;
    QDate localDate;
    bool lookedUp = false;
};
