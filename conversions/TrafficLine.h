#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class DisplayMode { Text, Hex, Decimal };

// Whose line it is: a message sent, a line received, a note of the user's, or something that
// happened to the link (opened, closed, lost). A cut sent line is the part of a message that went
// out before its send failed.
enum class TrafficLineKind : std::uint8_t { Sent, Received, Note, SentCut, Link };
inline constexpr int TrafficLineKindCount = 5;

struct TimeStamp
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
};

// What the view's stamp column shows: the time of day a line came, the time since the line before
// it, or the time since the first byte of the last message sent (how long the device took to
// answer).
enum class StampMode : std::uint8_t { TimeOfDay, SincePreviousLine, SinceLastSent };

// A time between two lines in milliseconds, or none (the first line, or a line with no message
// sent before it).
inline constexpr std::int32_t NoElapsed = std::numeric_limits<std::int32_t>::min();
// How wide the view's stamp column is, with the space after it, whatever it shows: switching what
// it shows never moves the data.
inline constexpr std::size_t StampColumnWidth = 13;

// Appends a time between two lines as the stamp column shows it: "+59 ms" (or "-3 ms" for a line
// that came before the one it is measured from), in whole seconds ("+10800 s") from 10,000 s on,
// right-aligned in the column's 12 characters, then a space. None appends the column blank.
void AppendElapsedStamp(std::int32_t milliseconds, std::string& line);

// Writes one traffic line into line (replacing its contents, reusing its capacity): the optional
// "HH:MM:SS.mmm " stamp, then every byte as a token of the display mode. CR and LF are always
// "[cr]" and "[lf]"; Text shows 0x20 to 0x7A as characters, but "[" as "{5B}", so that "[" and "{"
// only ever begin a token and every line reads back to its bytes whatever its mode. The result is
// plain ASCII.
void FormatTrafficLine(std::span<const std::uint8_t> bytes, DisplayMode mode,
    const std::optional<TimeStamp>& stamp, std::string& line);

// Appends a time of day as the view's stamp shows it: "HH:MM:SS.mmm ".
void AppendTimeStamp(const TimeStamp& time, std::string& line);

// Appends the tokens of the bytes alone, as FormatTrafficLine writes them after the stamp.
void AppendTrafficTokens(std::span<const std::uint8_t> bytes, DisplayMode mode, std::string& line);

// What marks a note, the user's own line among the traffic, and a link event.
inline constexpr std::string_view NoteMarker = "[note] ";
inline constexpr std::string_view LinkMarker = "[link] ";

// Writes a note or a link event (by kind) as the traffic view shows it: the optional stamp, the
// marker, then its text as it stands (UTF-8).
void FormatNoteLine(std::span<const std::uint8_t> text, const std::optional<TimeStamp>& stamp,
    std::string& line, TrafficLineKind kind = TrafficLineKind::Note);

// Whether a line of this kind is text of the program's or the user's rather than traffic bytes.
constexpr bool IsTextLine(TrafficLineKind kind)
{
    return kind == TrafficLineKind::Note || kind == TrafficLineKind::Link;
}
