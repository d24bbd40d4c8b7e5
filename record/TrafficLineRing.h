#pragma once

#include "conversions/TrafficLine.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// How a line is to be shown: the display mode in force when it was shown, its time of day,
// whether the view starts it with a stamp, its colour as 0xAARRGGBB, and whose line it is. The
// time is kept whether shown or not: Copy gives every line with its time, as the log does. So are
// the times since the line before and since the last message sent, measured when the line came,
// so that the stamp column can show any of them for a million lines at once without looking
// elsewhere.
struct TrafficLineStyle
{
    DisplayMode mode = DisplayMode::Text;
    // When the line was shown; for a received line, when its first byte was read.
    TimeStamp time;
    bool timeShown = false;
    std::uint32_t colour = 0;
    TrafficLineKind kind = TrafficLineKind::Received;
    // From the time of the line before to this line's, in milliseconds, or NoElapsed.
    std::int32_t sincePreviousMs = NoElapsed;
    // For a received line, from the first byte of the last message sent before it to its own
    // first byte; NoElapsed for other lines and for a received line with no message before it.
    std::int32_t sinceSentMs = NoElapsed;

    // The stamp the view starts the line with in that mode, if any, appended with the space after
    // it.
    void AppendStamp(StampMode mode, std::string& line) const;
};

// The newest traffic lines as they were shown, numbered in the order they came, up to a number of
// lines and a budget of their bytes. Lines are kept as bytes with a 28-byte record and formatted
// only when asked, so a flood that scrolls past faster than anyone can read costs no formatting
// for the lines that are never drawn. The bytes live in large blocks released once no kept line
// uses them, so keeping a line allocates nothing of its own.
class TrafficLineRing
{
public:
    static constexpr std::size_t DefaultBlockSize = 1024 * 1024;
    static constexpr std::size_t NoByteBudget = std::numeric_limits<std::size_t>::max();

    // A capacity below one is taken as one; so is a block size. The kept lines' bytes stay within
    // the budget, but the newest line is always kept, however long.
    // Blocks are numbered from firstBlockNumber on, wrapping past 2^32; tests start near the wrap.
    explicit TrafficLineRing(std::size_t capacity, std::size_t byteBudget = NoByteBudget,
        std::size_t blockSize = DefaultBlockSize, std::uint32_t firstBlockNumber = 0);

    // Keeps a line, dropping the oldest ones while the ring is over its capacity or budget.
    void Push(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style);
    // Forgets every line; numbering carries on.
    void Clear();

    // The number of the oldest line kept, and the number the next line will get.
    std::uint64_t First() const { return first; }
    std::uint64_t End() const { return end; }
    // The bytes of the kept lines, how many blocks hold them, and how large one is at least.
    std::size_t KeptBytes() const { return keptBytes; }
    std::size_t BlockCount() const { return blocks.size(); }
    std::size_t SpareBlockCount() const { return spareBlocks.size(); }
    std::size_t BlockSize() const { return blockSize; }

    // For a kept line (First() <= number < End()):
    TrafficLineStyle Style(std::uint64_t number) const;
    TrafficLineKind Kind(std::uint64_t number) const;
    std::uint32_t Colour(std::uint64_t number) const { return At(number).colour; }
    std::span<const std::uint8_t> Bytes(std::uint64_t number) const;
    // The line as the traffic view shows it, its stamp (when it has one) showing what mode says.
    void Format(
        std::uint64_t number, std::string& line, StampMode mode = StampMode::TimeOfDay) const;
    // The line as Copy gives it: its log entry without the date (see FormatTimedEntry).
    void FormatTimedEntry(std::uint64_t number, std::string& entry) const;

private:
    // The look is packed into one word: display mode, kind, whether the time is shown, and the
    // time as milliseconds of the day, which a million kept lines would otherwise pay for many
    // times over. The times since the line before and since the last message sent follow.
    // Left uninitialised until a line is kept in it, so that the records of a million lines take
    // memory only as lines come.
    struct Line
    {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t look;
        std::uint32_t colour;
        std::int32_t sincePreviousMs;
        std::int32_t sinceSentMs;
    };
    static_assert(sizeof(Line) == 28);
    // Block numbers wrap; a kept line's block is found by its distance from the oldest block.
    struct Block
    {
        std::uint32_t number = 0;
        std::vector<std::uint8_t> bytes;
    };

    const Line& At(std::uint64_t number) const { return lines[number % capacity]; }
    void DropOldest();
    // Run when a block is started; blocks of the standard size are kept for reuse.
    void ReleaseUnusedBlocks();
    void KeepForReuse(std::vector<std::uint8_t>& bytes);

    std::size_t capacity;
    std::size_t byteBudget;
    std::size_t blockSize;
    std::unique_ptr<Line[]> lines;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::size_t keptBytes = 0;
    // Where First() and End() sit in lines, kept apace so that adding a line needs no division.
    std::size_t firstSlot = 0;
    std::size_t endSlot = 0;
    std::deque<Block> blocks;
    // Blocks no kept line uses any more, taken again before new memory is: memory once faulted in
    // stays so, and a flood after the first runs at the speed of copying. There are never more
    // blocks in all than the most the kept lines ever used, so the budget bounds them too.
    std::vector<std::vector<std::uint8_t>> spareBlocks;
    std::uint32_t nextBlock = 0;
};
