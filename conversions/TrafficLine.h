#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

enum class DisplayMode { Text, Hex, Decimal };

struct TimeStamp
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
};

// Writes one traffic line into line (replacing its contents, reusing its capacity): the optional
// "HH:MM:SS.mmm " stamp, then every byte as a token of the display mode. CR and LF are always
// "[cr]" and "[lf]". The result is plain ASCII.
void FormatTrafficLine(std::span<const std::uint8_t> bytes, DisplayMode mode,
    const std::optional<TimeStamp>& stamp, std::string& line);
