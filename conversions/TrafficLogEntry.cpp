#include "conversions/TrafficLogEntry.h"

#include <algorithm>
#include <cstdio>

void FormatLogEntryStart(const LocalDateTime& when, TrafficLineKind kind, std::string& start)
{
    const char* direction = kind == TrafficLineKind::Sent ? "sent    "
        : kind == TrafficLineKind::SentCut                ? "sent-cut"
        : kind == TrafficLineKind::Received               ? "received"
        : kind == TrafficLineKind::Link                   ? "link    "
                                                          : "note    ";
    char text[128];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s ",
        when.year, when.month, when.day, when.time.hours, when.time.minutes, when.time.seconds,
        when.time.milliseconds, direction);
    start.assign(
        text, std::clamp<std::size_t>(std::size_t(std::max(length, 0)), 0, sizeof text - 1));
}
