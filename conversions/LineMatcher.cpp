/*
 * Tests one line at a time against a find query. The constructor prepares the search: a byte query
 * becomes patternBytes, and a text query short enough gets one table set for each display mode.
 * Matches then picks the way for each line: raw bytes, the tables for traffic, or formatting the
 * line and searching its text. Formatting reuses a member buffer, so two threads must not call
 * Matches on one matcher at the same time.
 */
#include "conversions/LineMatcher.h"

#include "conversions/ByteBuffer.h"
#include "conversions/SendTextEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Changes A to Z only, whatever the locale; other bytes and the length stay as they are.
void ToLower(std::string& text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? char(character - 'A' + 'a') : character;
    });
}

bool IsTraffic(TrafficLineKind kind) { return !IsTextLine(kind); }

} // namespace

LineMatcher::LineMatcher(const FindQuery& findQuery)
    : query(findQuery)
    , pattern(findQuery.text)
{
    if (query.bytes) {
        // Only patternBytes is used afterwards; the two buffers are there because ParseSendText
        // asks for them.
        ByteBuffer hexBuf, decBuf;
        ParseSendText(query.text, patternBytes, hexBuf, decBuf);
        return;
    }
    if (!query.matchCase)
        ToLower(pattern);
    // At most 64 characters means that unfinished matches stand at positions 1 to 63, which fit
    // the bits of one 64-bit word.
    useTables = !pattern.empty() && pattern.size() <= TableLimit;
    if (useTables)
        for (const DisplayMode mode : { DisplayMode::Text, DisplayMode::Hex, DisplayMode::Decimal })
            BuildTables(mode);
}

bool LineMatcher::CanMatch() const
{
    return query.bytes ? !patternBytes.empty() : !pattern.empty();
}

void LineMatcher::BuildTables(DisplayMode mode)
{
    ModeTables& table = tables[std::size_t(mode)];
    const std::size_t length = pattern.size();
    const std::string_view whole(pattern);
    // One row of TableLimit entries for each byte. 0 can mean "no match" because a position being
    // advanced starts at 1 or more.
    table.advance.assign(256 * TableLimit, 0);
    std::string token;
    for (int byte = 0; byte < 256; ++byte) {
        token.clear();
        const std::uint8_t value = std::uint8_t(byte);
        // The formatter's own tokens, so that matching can never disagree with what is shown.
        AppendTrafficTokens(std::span(&value, 1), mode, token);
        if (!query.matchCase)
            ToLower(token);
        const std::string_view shown(token);
        table.inside[byte] = shown.find(whole) != std::string_view::npos;
        // Notes each tail of the token that begins the pattern. If a token reads "41 " and the
        // pattern is "1 4", the tail "1 " sets bit 2.
        for (std::size_t from = 0; from < shown.size(); ++from) {
            const std::string_view tail = shown.substr(from);
            if (tail.size() < length && whole.starts_with(tail))
                table.start[byte] |= std::uint64_t(1) << tail.size();
        }
        // Position 0 is left out, as inside and start cover it. A remainder no longer than the
        // token can end in it; a longer one must take in the whole token. In the example above,
        // "4" remains at position 2, so a next token "42 " completes the match.
        for (std::size_t position = 1; position < length; ++position) {
            const std::string_view rest = whole.substr(position);
            if (rest.size() <= shown.size()) {
                if (shown.starts_with(rest))
                    table.completes[byte] |= std::uint64_t(1) << position;
            } else if (rest.starts_with(shown)) {
                table.advance[std::size_t(byte) * TableLimit + position] =
                    std::uint8_t(position + shown.size());
            }
        }
        table.notable[byte] = table.inside[byte] || table.start[byte] != 0;
    }
}

// Follows all partial matches at once as a set of bits, so no byte is read twice. The table must
// be that of the line's display mode.
bool LineMatcher::MatchTokens(std::span<const std::uint8_t> bytes, const ModeTables& table) const
{
    std::uint64_t positions = 0;
    const std::uint8_t* next = bytes.data();
    const std::uint8_t* const end = next + bytes.size();
    while (next != end) {
        if (positions == 0) {
            // Most bytes neither start nor hold the pattern: they pass with one look-up each.
            while (next != end && !table.notable[*next])
                ++next;
            if (next == end)
                break;
        }
        const std::uint8_t byte = *next++;
        if (table.inside[byte] || (positions & table.completes[byte]) != 0)
            return true;
        // Positions are not carried over by themselves: one that the token doesn't continue is
        // dropped here.
        std::uint64_t after = table.start[byte];
        const std::uint8_t* advance = table.advance.data() + std::size_t(byte) * TableLimit;
        // Takes the set bits from the lowest up; left & (left - 1) clears the one just handled.
        for (std::uint64_t left = positions; left != 0; left &= left - 1)
            if (const std::uint8_t to = advance[std::countr_zero(left)]; to != 0)
                after |= std::uint64_t(1) << to;
        positions = after;
    }
    return false;
}

bool LineMatcher::Contains(std::string_view text) const
{
    return text.find(pattern) != std::string_view::npos;
}

bool LineMatcher::MatchFormatted(
    std::span<const std::uint8_t> bytes, DisplayMode mode, TrafficLineKind kind)
{
    if (IsTextLine(kind)) {
        FormatNoteLine(bytes, std::nullopt, formatted, kind);
    } else {
        // AppendTrafficTokens adds to the string, so the previous line's text must go first.
        formatted.clear();
        AppendTrafficTokens(bytes, mode, formatted);
    }
    if (!query.matchCase)
        ToLower(formatted);
    return Contains(formatted);
}

bool LineMatcher::MatchBytes(std::span<const std::uint8_t> bytes) const
{
    const std::size_t length = patternBytes.size();
    // Without this, front() would read an empty vector and last would lie before the data.
    if (length == 0 || bytes.size() < length)
        return false;
    const std::uint8_t first = patternBytes.front();
    const std::uint8_t* from = bytes.data();
    const std::uint8_t* const last = bytes.data() + (bytes.size() - length);
    while (from <= last) {
        const auto* found = static_cast<const std::uint8_t*>(
            std::memchr(from, first, std::size_t(last - from) + 1));
        if (!found)
            return false;
        // memchr has already matched the first byte. For a one-byte pattern, zero bytes are
        // compared, which counts as equal.
        if (std::memcmp(found + 1, patternBytes.data() + 1, length - 1) == 0)
            return true;
        from = found + 1;
    }
    return false;
}

bool LineMatcher::Matches(
    std::span<const std::uint8_t> bytes, DisplayMode mode, TrafficLineKind kind)
{
    if (!CanMatch())
        return false;
    // Byte patterns are for traffic alone; a text line never matches one.
    if (query.bytes)
        return IsTraffic(kind) && MatchBytes(bytes);
    if (useTables && IsTraffic(kind))
        return MatchTokens(bytes, tables[std::size_t(mode)]);
    return MatchFormatted(bytes, mode, kind);
}
