/*
 * Turns a typed reply pattern into bytes and looks for a run of bytes in a stream that arrives in
 * pieces. EncodeReplyPatternBytes runs the send box's parser and reports a problem when its notes
 * show a group that gave nothing. StreamByteSearch keeps the newest bytes of earlier feeds in
 * tail, searches them joined to the start of the new data, then the new data alone, and gives
 * positions counted from the first byte ever fed.
 */
#include "conversions/ReplyByteSearch.h"

#include "conversions/SendTextEncoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Where pattern first lies within bytes.
std::optional<std::size_t> Find(std::span<const std::uint8_t> bytes, const ByteBuffer& pattern)
{
    // Also keeps the subtraction below from wrapping around. pattern must not be empty, since its
    // front() is read.
    if (bytes.size() < pattern.size())
        return std::nullopt;
    const std::uint8_t* const first = bytes.data();
    const std::uint8_t* const lastStart = first + (bytes.size() - pattern.size());
    const std::uint8_t* next = first;
    while (next <= lastStart) {
        const void* found = std::memchr(next, pattern.front(), std::size_t(lastStart - next) + 1);
        if (!found)
            return std::nullopt;
        const auto* at = static_cast<const std::uint8_t*>(found);
        if (std::memcmp(at, pattern.data(), pattern.size()) == 0)
            return std::size_t(at - first);
        next = at + 1;
    }
    return std::nullopt;
}

} // namespace

ReplyPatternBytes EncodeReplyPatternBytes(std::string_view text)
{
    ReplyPatternBytes encoded;
    ByteBuffer hexScratch;
    ByteBuffer decimalScratch;
    SendTextNotes notes;
    ParseSendText(text, encoded.bytes, hexScratch, decimalScratch, &notes);
    // A group that stands for nothing is a typing slip in a pattern: what is left would match
    // where the pattern was not meant to.
    for (const SendTextNote& note : notes.Kept()) {
        const std::string where = "'" + note.text + "' at " + std::to_string(note.position);
        if (note.kind == SendTextNote::Kind::UnclosedGroup) {
            encoded.problem = "it leaves the " + where + " unclosed";
            return encoded;
        }
        if (note.kind == SendTextNote::Kind::GroupWithoutNumber) {
            encoded.problem = where + " holds no number (CR is {0D} or [13], LF {0A} or [10])";
            return encoded;
        }
    }
    if (encoded.bytes.empty())
        encoded.problem = "it stands for no byte";
    return encoded;
}

StreamByteSearch::StreamByteSearch(ByteBuffer searched)
    : pattern(std::move(searched))
{
    tail.reserve(pattern.size());
}

std::optional<StreamSpan> StreamByteSearch::Feed(std::span<const std::uint8_t> data)
{
    // With the pattern "OK" and CR, keep is 2: after "xO" the tail is "xO" and fed is 2; feeding
    // "K" and CR then finds the pattern at 1 in joined, so the span is 1 to 4.
    const std::size_t keep = pattern.size() - 1;
    const std::uint64_t tailStart = fed - tail.size();
    std::optional<StreamSpan> match;
    // A match that begins in the kept bytes ends within the first keep bytes of data.
    if (!tail.empty()) {
        joined.assign(tail.begin(), tail.end());
        joined.insert(joined.end(), data.begin(), data.begin() + std::min(keep, data.size()));
        if (const auto at = Find(joined, pattern))
            match = StreamSpan { tailStart + *at, tailStart + *at + pattern.size() };
    }
    // Tried second because a match in the joined bytes starts earlier.
    if (!match)
        if (const auto at = Find(data, pattern))
            match = StreamSpan { fed + *at, fed + *at + pattern.size() };
    // Moved on only after the spans are computed, which take fed as the position of data's first
    // byte.
    fed += data.size();
    if (data.size() >= keep) {
        tail.assign(data.end() - std::ptrdiff_t(keep), data.end());
    } else {
        tail.insert(tail.end(), data.begin(), data.end());
        if (tail.size() > keep)
            tail.erase(tail.begin(), tail.begin() + std::ptrdiff_t(tail.size() - keep));
    }
    return match;
}
