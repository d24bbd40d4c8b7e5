#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Lines of a text file as it is read piece by piece: a line ends at CR, LF or CR LF.

// The first line of bytes: how many bytes it holds before its end, and how many with its end.
struct LineCut
{
    std::size_t content = 0;
    std::size_t length = 0;
};

// The first line whose end lies within bytes. Nothing when no end is there yet, or when the only
// end is a CR as the last byte while more follows (it may be the first half of CR LF).
std::optional<LineCut> FirstLine(std::span<const std::uint8_t> bytes, bool moreFollows);

// Counts the line ends in bytes sent one piece after another: CR LF is one end, a CR or an LF alone
// one each, even when CR and LF fall into two pieces.
class LineEndCounter
{
public:
    // Counts the ends in the next piece; returns how many there were.
    std::uint64_t Count(std::span<const std::uint8_t> piece);
    std::uint64_t Total() const { return total; }

private:
    std::uint64_t total = 0;
    bool afterCarriageReturn = false;
};
