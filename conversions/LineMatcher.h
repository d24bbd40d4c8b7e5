#pragma once

#include "conversions/TrafficLine.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the find bar looks for: text as the view shows a line (its display mode's tokens, without
// the view's time stamp), in ASCII letters of either case unless matchCase; or, with bytes, the
// bytes the text stands for in the send syntax, whatever the line's mode.
struct FindQuery
{
    std::string text;
    bool matchCase = false;
    bool bytes = false;
};

// Tells whether a kept line matches a query without formatting it: a line's text is one token a
// byte, so the text is matched token by token against the bytes, through tables made once for
// each display mode. Byte patterns are looked for in the bytes themselves.
class LineMatcher
{
public:
    explicit LineMatcher(const FindQuery& query);

    // Whether the query can match anything at all: empty text, or a byte pattern without a byte,
    // matches no line.
    bool CanMatch() const;
    // The bytes a byte pattern stands for (empty for a text query).
    const std::vector<std::uint8_t>& PatternBytes() const { return patternBytes; }

    bool Matches(std::span<const std::uint8_t> bytes, DisplayMode mode, TrafficLineKind kind);

private:
    // A text of up to this many characters is matched through the token tables; a longer one
    // against the formatted line.
    static constexpr std::size_t TableLimit = 64;

    // For one display mode and each byte: where the pattern stands after the byte's token, given
    // where it stood before. Positions are bits of a word: bit p, p characters matched so far.
    struct ModeTables
    {
        // Positions reached by starting the pattern within the token.
        std::array<std::uint64_t, 256> start {};
        // The whole pattern lies within the token.
        std::array<bool, 256> inside {};
        // Whether the byte starts, holds or ends a match at all: other bytes leave a matcher
        // with no position where it was.
        std::array<bool, 256> notable {};
        // Positions p from which the token ends the pattern.
        std::array<std::uint64_t, 256> completes {};
        // For each byte and position p, the position after the token, or 0 when the token does not
        // follow the pattern from p.
        std::vector<std::uint8_t> advance;
    };

    void BuildTables(DisplayMode mode);
    bool MatchTokens(std::span<const std::uint8_t> bytes, const ModeTables& tables) const;
    bool MatchFormatted(
        std::span<const std::uint8_t> bytes, DisplayMode mode, TrafficLineKind kind);
    bool MatchBytes(std::span<const std::uint8_t> bytes) const;
    bool Contains(std::string_view text) const;

    FindQuery query;
    // The text as compared: in lower case unless the case counts.
    std::string pattern;
    std::vector<std::uint8_t> patternBytes;
    bool useTables = false;
    std::array<ModeTables, 3> tables;
    std::string formatted;
};
