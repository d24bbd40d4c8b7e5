/*
 * Finds line ends in bytes that arrive in pieces. FirstLine keeps no state, so its caller says
 * whether more follows; LineEndCounter remembers across calls whether the last byte was a CR.
 */
#include "conversions/FileLines.h"

#include <algorithm>

namespace {

constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t LineFeed = 0x0A;

} // namespace

std::optional<LineCut> FirstLine(std::span<const std::uint8_t> bytes, bool moreFollows)
{
    const auto end = std::find_if(bytes.begin(), bytes.end(),
        [](std::uint8_t byte) { return byte == CarriageReturn || byte == LineFeed; });
    if (end == bytes.end())
        return std::nullopt;
    const std::size_t content = std::size_t(end - bytes.begin());
    if (*end == LineFeed)
        return LineCut { content, content + 1 };
    if (end + 1 == bytes.end())
        return moreFollows ? std::nullopt : std::optional(LineCut { content, content + 1 });
    // "ab\r\n" gives content 2 and length 4.
    return LineCut { content, content + (*(end + 1) == LineFeed ? 2 : 1) };
}

std::uint64_t LineEndCounter::Count(std::span<const std::uint8_t> piece)
{
    std::uint64_t ends = 0;
    for (const std::uint8_t byte : piece) {
        if (byte == CarriageReturn)
            ++ends;
        else if (byte == LineFeed && !afterCarriageReturn)
            ++ends;
        // A CR counts at once and an LF right after it doesn't: "a\r" then "\nb" count 1 and 0.
        afterCarriageReturn = byte == CarriageReturn;
    }
    total += ends;
    return ends;
}
