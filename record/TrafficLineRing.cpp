/*
 * Keeps the newest traffic lines within a limit on their number and a budget for their bytes, and
 * formats them on request. Push copies a line's bytes into the last of a queue of blocks and
 * writes a record of fixed size, with block number, offset and packed style, into a circular
 * array. Lines are dropped oldest first; blocks ahead of the oldest kept line's are given up
 * later, those of the standard size being put aside for reuse. Style and Bytes rebuild a line from
 * its record, and both formatting methods rest on them.
 */
#include "record/TrafficLineRing.h"

#include "conversions/TrafficLogEntry.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Mode and kind share four bits (3 modes x 5 kinds), which leaves 27 for the milliseconds of a
// day, kept for every line whether its time is shown or not.
constexpr std::uint32_t ModeAndKindBits = 0xF;
constexpr std::uint32_t TimeShownBit = 1u << 4;
constexpr int MillisecondsShift = 5;
static_assert(3 * TrafficLineKindCount <= 16);
static_assert((86400000ull << MillisecondsShift) <= 0xFFFFFFFFull);

TrafficLineKind UnpackKind(std::uint32_t look)
{
    // Undoes the mode * 5 + kind of PackLook: mode 2 and kind 3 are packed as 13, and 13 % 5 gives
    // kind 3 while 13 / 5 gives mode 2.
    return TrafficLineKind((look & ModeAndKindBits) % TrafficLineKindCount);
}

std::uint32_t PackLook(const TrafficLineStyle& style)
{
    const TimeStamp& time = style.time;
    const std::uint32_t milliseconds = std::uint32_t(
        ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 1000 + time.milliseconds);
    return (std::uint32_t(style.mode) * TrafficLineKindCount + std::uint32_t(style.kind))
        | (style.timeShown ? TimeShownBit : 0) | milliseconds << MillisecondsShift;
}

} // namespace

void TrafficLineStyle::AppendStamp(StampMode stampMode, std::string& line) const
{
    if (!timeShown)
        return;
    switch (stampMode) {
    case StampMode::TimeOfDay:
        AppendTimeStamp(time, line);
        return;
    case StampMode::SincePreviousLine:
        AppendElapsedStamp(sincePreviousMs, line);
        return;
    case StampMode::SinceLastSent:
        AppendElapsedStamp(sinceSentMs, line);
        return;
    }
}

TrafficLineRing::TrafficLineRing(std::size_t capacity, std::size_t byteBudget,
    std::size_t blockSize, std::uint32_t firstBlockNumber)
    : capacity(std::max<std::size_t>(capacity, 1))
    , byteBudget(byteBudget)
    , blockSize(std::max<std::size_t>(blockSize, 1))
    , lines(std::make_unique_for_overwrite<Line[]>(this->capacity))
    , nextBlock(firstBlockNumber)
{
}

void TrafficLineRing::Push(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style)
{
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("A traffic line of 4 GiB or more cannot be kept");
    // When the ring is full, endSlot equals firstSlot, just as when it is empty; the running
    // counters tell the two apart.
    if (end - first == capacity)
        DropOldest();
    // A line never spans two blocks, so Bytes can return a single span; what is left of the last
    // block stays unused.
    if (blocks.empty()
        || blocks.back().bytes.capacity() - blocks.back().bytes.size() < bytes.size()) {
        // Done before a spare is sought, so that blocks emptied by dropped lines can serve at
        // once.
        ReleaseUnusedBlocks();
        std::vector<std::uint8_t> storage;
        if (!spareBlocks.empty() && bytes.size() <= blockSize) {
            storage.swap(spareBlocks.back());
            spareBlocks.pop_back();
        }
        storage.reserve(std::max(blockSize, bytes.size()));
        blocks.push_back({ nextBlock++, std::move(storage) });
    }
    Block& block = blocks.back();
    // Filled field by field: building the record elsewhere and copying it costs more than the rest
    // of keeping a line.
    Line& line = lines[endSlot];
    line.block = block.number;
    line.offset = std::uint32_t(block.bytes.size());
    line.length = std::uint32_t(bytes.size());
    line.look = PackLook(style);
    line.colour = style.colour;
    line.sincePreviousMs = style.sincePreviousMs;
    line.sinceSentMs = style.sinceSentMs;
    block.bytes.insert(block.bytes.end(), bytes.begin(), bytes.end());
    ++end;
    endSlot = endSlot + 1 == capacity ? 0 : endSlot + 1;
    keptBytes += bytes.size();
    if (keptBytes > byteBudget) {
        // The newest line stays even when it alone exceeds the budget. With a budget of 100, lines
        // of 60 and 30 and a new one of 50 make 140; dropping the 60 leaves 80 and ends the loop.
        while (keptBytes > byteBudget && end - first > 1)
            DropOldest();
        // A line far over the budget may have dropped many blocks' worth at once.
        ReleaseUnusedBlocks();
    }
}

// Frees no storage: the bytes stay in their block until ReleaseUnusedBlocks or Clear gives up the
// block whole. At least one line must be kept.
void TrafficLineRing::DropOldest()
{
    keptBytes -= lines[firstSlot].length;
    ++first;
    firstSlot = firstSlot + 1 == capacity ? 0 : firstSlot + 1;
}

void TrafficLineRing::Clear()
{
    // Line numbers go on across a clear: first catches up with end instead of both restarting at
    // 0.
    first = end;
    firstSlot = endSlot;
    keptBytes = 0;
    for (Block& block : blocks)
        KeepForReuse(block.bytes);
    blocks.clear();
}

void TrafficLineRing::KeepForReuse(std::vector<std::uint8_t>& bytes)
{
    // A block made larger for one long line is let go rather than kept.
    if (bytes.capacity() != blockSize)
        return;
    bytes.clear();
    spareBlocks.push_back(std::move(bytes));
}

TrafficLineStyle TrafficLineRing::Style(std::uint64_t number) const
{
    const Line& line = At(number);
    TrafficLineStyle style;
    style.mode = DisplayMode((line.look & ModeAndKindBits) / TrafficLineKindCount);
    style.kind = UnpackKind(line.look);
    style.colour = line.colour;
    style.timeShown = (line.look & TimeShownBit) != 0;
    style.sincePreviousMs = line.sincePreviousMs;
    style.sinceSentMs = line.sinceSentMs;
    const int milliseconds = int(line.look >> MillisecondsShift);
    style.time = TimeStamp { milliseconds / 3600000, milliseconds / 60000 % 60,
        milliseconds / 1000 % 60, milliseconds % 1000 };
    return style;
}

TrafficLineKind TrafficLineRing::Kind(std::uint64_t number) const
{
    return UnpackKind(At(number).look);
}

std::span<const std::uint8_t> TrafficLineRing::Bytes(std::uint64_t number) const
{
    const Line& line = At(number);
    // Blocks in the queue are numbered consecutively, so the difference is the index. The cast
    // keeps this true when the numbers wrap: 0 less 4294967295 gives 1.
    const Block& block = blocks[std::uint32_t(line.block - blocks.front().number)];
    return { block.bytes.data() + line.offset, line.length };
}

void TrafficLineRing::Format(std::uint64_t number, std::string& line, StampMode stampMode) const
{
    const TrafficLineStyle style = Style(number);
    const std::span<const std::uint8_t> bytes = Bytes(number);
    line.clear();
    style.AppendStamp(stampMode, line);
    if (IsTextLine(style.kind)) {
        line.append(style.kind == TrafficLineKind::Link ? LinkMarker : NoteMarker);
        line.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else {
        AppendTrafficTokens(bytes, style.mode, line);
    }
}

// Hands the kept bytes and style to the free function of the same name, which needs the leading ::
// because this member hides it.
void TrafficLineRing::FormatTimedEntry(std::uint64_t number, std::string& entry) const
{
    const TrafficLineStyle style = Style(number);
    ::FormatTimedEntry(Bytes(number), style.time, style.kind, style.mode, entry, style.sinceSentMs);
}

void TrafficLineRing::ReleaseUnusedBlocks()
{
    // With no line kept, every block may go; otherwise those before the oldest line's block.
    const bool noneKept = first == end;
    const std::uint32_t oldestUsed = lines[firstSlot].block;
    // Numbers are compared for inequality, since an order between them would fail once they wrap.
    while (!blocks.empty() && (noneKept || blocks.front().number != oldestUsed)) {
        KeepForReuse(blocks.front().bytes);
        blocks.pop_front();
    }
}
