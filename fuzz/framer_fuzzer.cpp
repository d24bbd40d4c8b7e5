// The framer on arbitrary chunk sequences and settings: all lines shown plus the bytes still
// waiting are the input, in order; no line is longer than the maximum; a line ends only at the
// delimiter or at the maximum length.
#include "FuzzCheck.h"
#include "conversions/ReceiveFramer.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    FramingSettings settings;
    settings.useDelimiter = data[0] & 1;
    settings.delimiter = data[1];
    // Any maximum, including 0, negative and beyond the longest line.
    settings.maxLength = static_cast<std::int16_t>(data[2] | (data[3] << 8));
    const std::size_t limit = settings.maxLength <= 1
        ? 1
        : std::min<std::size_t>(std::size_t(settings.maxLength), ReceiveFramer::LongestLine);
    data += 4;
    size -= 4;

    ReceiveFramer framer;
    std::vector<std::uint8_t> shown;
    bool linesWellFormed = true;
    std::size_t offset = 0;
    std::size_t chunkIndex = 0;
    const auto showLine = [&](std::span<const std::uint8_t> line) {
        const bool endsAtDelimiter = settings.useDelimiter && line.back() == settings.delimiter;
        linesWellFormed &=
            !line.empty() && line.size() <= limit && (endsAtDelimiter || line.size() == limit);
        // No delimiter inside a line.
        if (settings.useDelimiter)
            for (std::size_t index = 0; index + 1 < line.size(); ++index)
                linesWellFormed &= line[index] != settings.delimiter;
        shown.insert(shown.end(), line.begin(), line.end());
    };
    while (offset < size) {
        // Chunk sizes come from the input itself so the fuzzer explores the splits.
        const std::size_t chunk =
            std::min<std::size_t>(size - offset, 1 + (data[offset] % 97) * (chunkIndex % 7 + 1));
        framer.Accumulate(std::span(data + offset, chunk), settings, showLine);
        offset += chunk;
        ++chunkIndex;
        FUZZ_CHECK(framer.PendingCount() < limit);
    }
    FUZZ_CHECK(linesWellFormed);
    const auto pending = framer.Pending();
    shown.insert(shown.end(), pending.begin(), pending.end());
    FUZZ_CHECK(shown.size() == size && std::equal(shown.begin(), shown.end(), data));
    return 0;
}
