#pragma once

#include "FloodPeer.h"

#include <cstdint>
#include <string_view>

// Hashes what traffic lines decode back to, in the order they are given: "[cr]", "[lf]", "{XX}"
// and "[ddd]" tokens and, in Text mode, the printable characters as they stand. Text mode shows
// "{" as a token, but "[" as it stands: with textMode set, "[" begins no decimal token, and only
// the bytes "[cr]" or "[lf]" themselves would be misread.
struct ShownBytes
{
    std::uint64_t hash = HashStart;
    qint64 count = 0;
    bool malformed = false;
    bool textMode = false;

    // Decodes one line, leaving out the first skip characters (a time stamp).
    void Decode(std::string_view line, std::size_t skip = 0);
};
