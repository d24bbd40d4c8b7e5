#pragma once

#include "conversions/ByteBuffer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A reply pattern given in the send box's syntax ("{0D}{0A}", "OK[13]"), encoded as the send box
// encodes it; problem says, in words, why it cannot be looked for as typed: it stands for no byte,
// leaves a group open (which drops the rest of it) or holds a group without a number ("[cr]").
struct ReplyPatternBytes
{
    ByteBuffer bytes;
    std::string problem;
};

ReplyPatternBytes EncodeReplyPatternBytes(std::string_view text);

// Where a match lies in the bytes fed to a search since it began: from start up to end.
struct StreamSpan
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Looks for a fixed run of bytes in bytes that come in pieces of any size, so a match split over
// two pieces is found as well as one within a piece. Only the newest bytes that a match could
// still begin in are kept (one fewer than the pattern has), whatever is fed.
class StreamByteSearch
{
public:
    // pattern holds at least one byte.
    explicit StreamByteSearch(ByteBuffer pattern);

    // The first match that ends within data, or none. All of data counts as seen: a later feed
    // finds only matches that end in it.
    std::optional<StreamSpan> Feed(std::span<const std::uint8_t> data);

    const ByteBuffer& Pattern() const { return pattern; }
    // Bytes fed so far.
    std::uint64_t Fed() const { return fed; }
    // Bytes held from earlier feeds.
    std::size_t KeptBytes() const { return tail.size(); }

private:
    ByteBuffer pattern;
    ByteBuffer tail;
    ByteBuffer joined;
    std::uint64_t fed = 0;
};
