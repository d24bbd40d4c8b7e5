// The line ring on arbitrary sequences of lines and clears, with small blocks so that lines cross
// block boundaries often: it must give back exactly the newest lines a plain list would keep, and
// hold no more blocks than those lines need.
#include "FuzzCheck.h"
#include "conversions/TrafficLineRing.h"

#include <algorithm>
#include <deque>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t capacity = 1 + data[0] % 16;
    const std::size_t blockSize = 1 + data[1] % 64;
    data += 2;
    size -= 2;

    TrafficLineRing ring(capacity, blockSize);
    std::deque<std::vector<std::uint8_t>> model;
    std::uint64_t numbered = 0;
    std::size_t offset = 0;
    while (offset < size) {
        const std::uint8_t command = data[offset++];
        if (command == 0xFF) {
            ring.Clear();
            model.clear();
            continue;
        }
        // The line's bytes come from the input; its length may exceed a block.
        const std::size_t length = std::min<std::size_t>(command % 80, size - offset);
        const std::vector<std::uint8_t> line(data + offset, data + offset + length);
        offset += length;
        ring.Push(line, TrafficLineStyle { DisplayMode::Text, std::nullopt, command });
        model.push_back(line);
        ++numbered;
        if (model.size() > capacity)
            model.pop_front();

        FUZZ_CHECK(ring.End() == numbered);
        FUZZ_CHECK(ring.End() - ring.First() == model.size());
        std::size_t blocksNeeded = 0;
        for (std::size_t index = 0; index < model.size(); ++index) {
            const auto kept = ring.Bytes(ring.First() + index);
            FUZZ_CHECK(
                std::equal(kept.begin(), kept.end(), model[index].begin(), model[index].end()));
            blocksNeeded += model[index].size() / blockSize + 1;
        }
        FUZZ_CHECK(ring.BlockCount() <= blocksNeeded + 1);
    }
    return 0;
}
