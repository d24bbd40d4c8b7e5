#pragma once

#include "FloodPeer.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Hashes what traffic lines decode back to (by DecodeTrafficLine), in the order they are given.
struct ShownBytes
{
    std::uint64_t hash = HashStart;
    qint64 count = 0;
    bool malformed = false;

    // Decodes one line, leaving out the first skip characters (a time stamp).
    void Decode(std::string_view line, std::size_t skip = 0);

private:
    // Reused from line to line: a flood decodes millions of them.
    std::vector<std::uint8_t> decoded;
};
