/*
 * Builds entries from fixed-width columns: time, direction, reply time, then content.
 * FormatLogEntryStart puts the date in front and leaves the content to its caller, while
 * FormatTimedEntry omits the date and adds the content itself.
 */
#include "conversions/TrafficLogEntry.h"

#include <algorithm>
#include <cstdio>

std::string_view EntryDirection(TrafficLineKind kind)
{
    switch (kind) {
    case TrafficLineKind::Sent:
        return "sent    ";
    case TrafficLineKind::SentCut:
        return "sent-cut";
    case TrafficLineKind::Received:
        return "received";
    case TrafficLineKind::Link:
        return "link    ";
    case TrafficLineKind::Note:
        break;
    }
    return "note    ";
}

namespace {

// "HH:MM:SS.mmm direction ", appended: the part of an entry after the date.
void AppendTimeAndDirection(const TimeStamp& time, TrafficLineKind kind, std::string& entry)
{
    AppendTimeStamp(time, entry);
    entry.append(EntryDirection(kind));
    entry.push_back(' ');
}

} // namespace

void FormatLogEntryStart(
    const LocalDateTime& when, TrafficLineKind kind, std::int32_t replyMs, std::string& start)
{
    char date[32];
    const int length =
        std::snprintf(date, sizeof date, "%04d-%02d-%02d ", when.year, when.month, when.day);
    // snprintf returns the length it wanted, which may exceed the buffer, or a negative number on
    // failure; the clamp keeps 0 to 31 characters.
    start.assign(
        date, std::clamp<std::size_t>(std::size_t(std::max(length, 0)), 0, sizeof date - 1));
    // With a four-digit year, 11 characters of date, 13 of time, 8 of direction and a space put
    // the reply column at 33, LogEntryReplyOffset.
    AppendTimeAndDirection(when.time, kind, start);
    AppendElapsedStamp(replyMs, start);
}

void FormatTimedEntry(std::span<const std::uint8_t> bytes, const TimeStamp& time,
    TrafficLineKind kind, DisplayMode mode, std::string& entry, std::int32_t replyMs)
{
    entry.clear();
    AppendTimeAndDirection(time, kind, entry);
    AppendElapsedStamp(replyMs, entry);
    if (IsTextLine(kind))
        entry.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    else
        AppendTrafficTokens(bytes, mode, entry);
}
