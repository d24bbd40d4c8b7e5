#pragma once

#include "conversions/TrafficLine.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct LocalDateTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    TimeStamp time;
};

// The direction an entry names for a line of this kind, padded to eight characters: "sent    ",
// "sent-cut", "received", "note    " or "link    ".
std::string_view EntryDirection(TrafficLineKind kind);

// Starts an entry of the traffic log: "YYYY-MM-DD HH:MM:SS.mmm", a space, the direction, a space,
// the reply time as the view's stamp column shows it ("+59 ms" right-aligned in 12 characters,
// blank for none), a space. The line follows it as shown, without the view's own time stamp, and a
// line feed ends it. The fixed columns keep the log easy to read, to sort and to cut apart: the
// data always starts at LogEntryDataOffset.
void FormatLogEntryStart(
    const LocalDateTime& when, TrafficLineKind kind, std::int32_t replyMs, std::string& start);

// Where the reply time and the data start in a log entry (counted from 0).
inline constexpr std::size_t LogEntryReplyOffset = 33;
inline constexpr std::size_t LogEntryDataOffset = LogEntryReplyOffset + StampColumnWidth;

// Writes a line as its log entry holds it, less the date: "HH:MM:SS.mmm", a space, the direction,
// a space, the reply column and its space, then the traffic's tokens in its display mode, or a
// note's or link event's text as it stands (UTF-8). It is what Copy gives for each line, so that a
// pasted exchange says who sent what, when, and how soon the answer came.
void FormatTimedEntry(std::span<const std::uint8_t> bytes, const TimeStamp& time,
    TrafficLineKind kind, DisplayMode mode, std::string& entry, std::int32_t replyMs = NoElapsed);
