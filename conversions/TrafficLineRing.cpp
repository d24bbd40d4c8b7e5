#include "conversions/TrafficLineRing.h"

#include <algorithm>

TrafficLineRing::TrafficLineRing(std::size_t capacity)
    : capacity(std::max<std::size_t>(capacity, 1))
    , lines(this->capacity)
{
}

void TrafficLineRing::Push(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style)
{
    if (end - first == capacity)
        ++first;
    if (blocks.empty()
        || blocks.back().bytes.capacity() - blocks.back().bytes.size() < bytes.size()) {
        blocks.push_back({ nextBlock++, {} });
        blocks.back().bytes.reserve(std::max(BlockSize, bytes.size()));
    }
    Block& block = blocks.back();
    lines[end % capacity] = { block.number, block.bytes.size(), bytes.size(), style };
    block.bytes.insert(block.bytes.end(), bytes.begin(), bytes.end());
    ++end;
    ReleaseUnusedBlocks();
}

void TrafficLineRing::Clear()
{
    first = end;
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
    const std::uint64_t oldestUsed = At(first).block;
    while (blocks.front().number < oldestUsed)
        blocks.pop_front();
}
