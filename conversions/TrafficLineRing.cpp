#include "conversions/TrafficLineRing.h"

#include <algorithm>

TrafficLineRing::TrafficLineRing(std::size_t capacity, std::size_t blockSize)
    : capacity(std::max<std::size_t>(capacity, 1))
    , blockSize(std::max<std::size_t>(blockSize, 1))
    , lines(this->capacity)
{
}

void TrafficLineRing::Push(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style)
{
    if (end - first == capacity) {
        ++first;
        firstSlot = firstSlot + 1 == capacity ? 0 : firstSlot + 1;
    }
    if (blocks.empty()
        || blocks.back().bytes.capacity() - blocks.back().bytes.size() < bytes.size()) {
        ReleaseUnusedBlocks();
        // A released block is taken again, so that a flood does not map fresh memory all the time.
        std::vector<std::uint8_t> storage;
        if (spare.capacity() >= bytes.size())
            storage.swap(spare);
        storage.reserve(std::max(blockSize, bytes.size()));
        blocks.push_back({ nextBlock++, std::move(storage) });
    }
    Block& block = blocks.back();
    // Filled field by field: building the record elsewhere and copying it costs more than the rest
    // of keeping a line.
    Line& line = lines[endSlot];
    line.block = block.number;
    line.offset = block.bytes.size();
    line.length = bytes.size();
    line.style = style;
    block.bytes.insert(block.bytes.end(), bytes.begin(), bytes.end());
    ++end;
    endSlot = endSlot + 1 == capacity ? 0 : endSlot + 1;
}

void TrafficLineRing::Clear()
{
    first = end;
    firstSlot = endSlot;
    blocks.clear();
}

const TrafficLineStyle& TrafficLineRing::Style(std::uint64_t number) const
{
    return At(number).style;
}

std::span<const std::uint8_t> TrafficLineRing::Bytes(std::uint64_t number) const
{
    const Line& line = At(number);
    const Block& block = blocks[line.block - blocks.front().number];
    return { block.bytes.data() + line.offset, line.length };
}

std::size_t TrafficLineRing::ShownLengthEstimate(std::uint64_t number) const
{
    const Line& line = At(number);
    const std::size_t perByte = line.style.mode == DisplayMode::Text ? 1
        : line.style.mode == DisplayMode::Hex                        ? 4
                                                                     : 5;
    return line.length * perByte + (line.style.stamp ? 13 : 0);
}

void TrafficLineRing::Format(std::uint64_t number, std::string& line) const
{
    const TrafficLineStyle& style = Style(number);
    FormatTrafficLine(Bytes(number), style.mode, style.stamp, line);
}

void TrafficLineRing::ReleaseUnusedBlocks()
{
    // With no line kept, every block may go; otherwise those before the oldest line's block.
    const std::uint64_t oldestUsed = first == end ? nextBlock : lines[firstSlot].block;
    while (!blocks.empty() && blocks.front().number < oldestUsed) {
        if (blocks.front().bytes.capacity() == blockSize) {
            spare.swap(blocks.front().bytes);
            spare.clear();
        }
        blocks.pop_front();
    }
}
