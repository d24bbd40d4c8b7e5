#pragma once

#include "conversions/TrafficLine.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

// How a line is to be shown: the display mode and time stamp in force when it was shown, and its
// colour as 0xAARRGGBB.
struct TrafficLineStyle
{
    DisplayMode mode = DisplayMode::Text;
    std::optional<TimeStamp> stamp;
    std::uint32_t colour = 0;
};

// The newest traffic lines as they were shown, up to a capacity, numbered in the order they came.
// Lines are kept as bytes and formatted only when asked, so a flood that scrolls past faster than
// anyone can read costs no formatting for the lines that are never drawn. The bytes live in large
// blocks released once no kept line uses them, so keeping a line allocates nothing of its own.
class TrafficLineRing
{
public:
    static constexpr std::size_t DefaultBlockSize = 1024 * 1024;

    // A capacity below one is taken as one; so is a block size.
    explicit TrafficLineRing(std::size_t capacity, std::size_t blockSize = DefaultBlockSize);

    // Keeps a line, dropping the oldest one when the ring is full.
    void Push(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style);
    // Forgets every line; numbering carries on.
    void Clear();

    // The number of the oldest line kept, and the number the next line will get.
    std::uint64_t First() const { return first; }
    std::uint64_t End() const { return end; }
    // How many blocks of bytes are held, and how large one is at least.
    std::size_t BlockCount() const { return blocks.size(); }
    std::size_t BlockSize() const { return blockSize; }

    // For a kept line (First() <= number < End()):
    const TrafficLineStyle& Style(std::uint64_t number) const;
    std::span<const std::uint8_t> Bytes(std::uint64_t number) const;
    // The length of the formatted line, or close to it (a Text line with CR or LF is longer).
    std::size_t ShownLengthEstimate(std::uint64_t number) const;
    void Format(std::uint64_t number, std::string& line) const;

private:
    struct Line
    {
        std::uint64_t block = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
        TrafficLineStyle style;
    };
    struct Block
    {
        std::uint64_t number = 0;
        std::vector<std::uint8_t> bytes;
    };

    const Line& At(std::uint64_t number) const { return lines[number % capacity]; }
    // Run when a block is started, which keeps at most one block beyond those the kept lines use.
    void ReleaseUnusedBlocks();

    std::size_t capacity;
    std::size_t blockSize;
    std::vector<Line> lines;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    // Where First() and End() sit in lines, kept apace so that adding a line needs no division.
    std::size_t firstSlot = 0;
    std::size_t endSlot = 0;
    std::deque<Block> blocks;
    std::vector<std::uint8_t> spare;
    std::uint64_t nextBlock = 0;
};
