#pragma once

#include "conversions/TrafficLine.h"

#include <string>

struct LocalDateTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    TimeStamp time;
};

// Starts an entry of the traffic log: "YYYY-MM-DD HH:MM:SS.mmm", a space, the direction padded to
// eight characters ("sent    ", "sent-cut", "received", "note    ",
// "link    "), a space. The line follows it as shown,
// without the view's own time stamp, and a line feed ends it. The fixed columns keep the log easy
// to read, to sort and to cut apart.
void FormatLogEntryStart(const LocalDateTime& when, TrafficLineKind kind, std::string& start);
