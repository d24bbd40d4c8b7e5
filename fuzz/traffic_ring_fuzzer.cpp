// The line ring and the rows a view shows of it, on arbitrary sequences of lines, clears and
// publications, with small blocks so that lines cross block boundaries often. The ring must give
// back exactly the newest lines a plain list would keep within its capacity and byte budget, hold
// no more blocks than those lines need, and the rows, changed only as the plan says, must show
// exactly the kept lines after each publication and never a different line in between. Each
// line's look (mode, kind, time of day, whether it is shown, colour) comes back as it went in, and
// what Copy gives of it is its time, direction and the view's text less the stamp. Block numbers
// start just short of their wrap, and the blocks kept for reuse never outnumber the most the lines
// needed.
#include "FuzzCheck.h"
#include "record/TrafficLineRing.h"
#include "conversions/TrafficLogEntry.h"
#include "conversions/TrafficRows.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct KeptLine
{
    Bytes bytes;
    TrafficLineStyle style;
};

// A look made from the line's first bytes, so that every field varies.
TrafficLineStyle StyleOf(std::uint8_t command, const Bytes& line)
{
    TrafficLineStyle style;
    style.mode = DisplayMode(command % 3);
    style.kind = TrafficLineKind(command / 3 % TrafficLineKindCount);
    style.colour = 0xFF000000u | std::uint32_t(command) << 8 | (line.empty() ? 0 : line[0]);
    // Every line has its time, shown or not.
    const std::uint32_t seed = line.size() < 2 ? command : line[0] * 256u + line[1];
    style.time =
        TimeStamp { int(seed % 24), int(seed % 60), int(seed / 60 % 60), int(seed * 7 % 1000) };
    style.timeShown = (command & 0x10) != 0;
    style.sincePreviousMs = (command & 0x20) ? NoElapsed : std::int32_t(seed) - 30000;
    style.sinceSentMs = (command & 0x40) ? NoElapsed : std::int32_t(seed * 40503u);
    return style;
}

bool SameStyle(const TrafficLineStyle& kept, const TrafficLineStyle& expected)
{
    return kept.mode == expected.mode && kept.kind == expected.kind
        && kept.colour == expected.colour && kept.timeShown == expected.timeShown
        && kept.time.hours == expected.time.hours && kept.time.minutes == expected.time.minutes
        && kept.time.seconds == expected.time.seconds
        && kept.time.milliseconds == expected.time.milliseconds
        && kept.sincePreviousMs == expected.sincePreviousMs
        && kept.sinceSentMs == expected.sinceSentMs;
}

// Whatever the stamp column shows, it is as wide and the data after it is the same.
bool AllModesAlike(
    const TrafficLineRing& ring, std::uint64_t number, const std::string& shown, std::size_t data)
{
    std::string other;
    for (const StampMode mode : { StampMode::SincePreviousLine, StampMode::SinceLastSent }) {
        ring.Format(number, other, mode);
        if (other.size() != shown.size()
            || other.compare(data, std::string::npos, shown, data) != 0)
            return false;
    }
    return true;
}

// What Copy gives is the line's time, its direction and a space, and then what the view shows
// after its stamp (and, for a note or link event, after its marker).
bool CopyAgreesWithView(const TrafficLineRing& ring, std::uint64_t number)
{
    const TrafficLineStyle style = ring.Style(number);
    std::string start, shown, entry;
    AppendTimeStamp(style.time, start);
    start.append(EntryDirection(style.kind));
    start.push_back(' ');
    AppendElapsedStamp(style.sinceSentMs, start);
    ring.Format(number, shown);
    ring.FormatTimedEntry(number, entry);
    const std::size_t shownData =
        (style.timeShown ? 13 : 0) + (IsTextLine(style.kind) ? NoteMarker.size() : 0);
    return entry.starts_with(start) && shown.size() >= shownData
        && entry.compare(start.size(), std::string::npos, shown, shownData) == 0
        && (!style.timeShown || shown.starts_with(start.substr(0, 13)))
        && AllModesAlike(ring, number, shown, shownData);
}

bool Same(std::span<const std::uint8_t> kept, const Bytes& expected)
{
    return std::equal(kept.begin(), kept.end(), expected.begin(), expected.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t capacity = 1 + data[0] % 16;
    const std::size_t blockSize = 1 + data[1] % 64;
    const std::size_t byteBudget = data[2] < 16 ? TrafficLineRing::NoByteBudget : data[2];
    data += 3;
    size -= 3;

    // A few hundred blocks at most are started in one run: begin close enough to see the wrap.
    TrafficLineRing ring(capacity, byteBudget, blockSize, 0xFFFFFFFFu - 40);
    TrafficRows rows;
    std::deque<KeptLine> kept;
    std::size_t mostBlocksNeeded = 0;
    std::size_t keptBytes = 0;
    // What the rows show, as a view that applied each change would hold it.
    std::deque<KeptLine> shown;
    std::uint64_t numbered = 0;
    std::size_t offset = 0;
    while (offset < size) {
        const std::uint8_t command = data[offset++];
        if (command == 0xFF) {
            ring.Clear();
            kept.clear();
            keptBytes = 0;
        } else if (command >= 0xF0) {
            const TrafficRows::Change change = rows.Plan(ring.First(), ring.End());
            if (change.restart) {
                rows.Restart(ring.First(), ring.End());
                shown = kept;
            } else {
                FUZZ_CHECK(change.droppedAtTop <= shown.size());
                shown.erase(shown.begin(), shown.begin() + std::ptrdiff_t(change.droppedAtTop));
                rows.DropAtTop(change.droppedAtTop);
                const std::size_t oldRows = shown.size();
                shown.insert(
                    shown.end(), kept.end() - std::ptrdiff_t(change.addedAtBottom), kept.end());
                FUZZ_CHECK(shown.size() == oldRows + change.addedAtBottom);
                rows.AddAtBottom(change.addedAtBottom);
            }
            FUZZ_CHECK(rows.First() == ring.First() && rows.End() == ring.End());
            FUZZ_CHECK(shown.size() == kept.size());
            for (std::size_t index = 0; index < kept.size(); ++index)
                FUZZ_CHECK(shown[index].bytes == kept[index].bytes);
        } else {
            // The line's bytes come from the input; its length may exceed a block or the budget.
            const std::size_t length = std::min<std::size_t>(command % 80, size - offset);
            const Bytes line(data + offset, data + offset + length);
            offset += length;
            const TrafficLineStyle style = StyleOf(command, line);
            ring.Push(line, style);
            kept.push_back({ line, style });
            keptBytes += line.size();
            ++numbered;
            while (kept.size() > capacity || (keptBytes > byteBudget && kept.size() > 1)) {
                keptBytes -= kept.front().bytes.size();
                kept.pop_front();
            }
        }

        FUZZ_CHECK(ring.End() == numbered);
        FUZZ_CHECK(ring.End() - ring.First() == kept.size());
        FUZZ_CHECK(ring.KeptBytes() == keptBytes);
        std::size_t blocksNeeded = 0;
        for (std::size_t index = 0; index < kept.size(); ++index) {
            const std::uint64_t number = ring.First() + index;
            FUZZ_CHECK(Same(ring.Bytes(number), kept[index].bytes));
            FUZZ_CHECK(SameStyle(ring.Style(number), kept[index].style));
            FUZZ_CHECK(ring.Kind(number) == kept[index].style.kind);
            FUZZ_CHECK(ring.Colour(number) == kept[index].style.colour);
            FUZZ_CHECK(CopyAgreesWithView(ring, number));
            blocksNeeded += kept[index].bytes.size() / blockSize + 1;
        }
        FUZZ_CHECK(ring.BlockCount() <= blocksNeeded + 1);
        mostBlocksNeeded = std::max(mostBlocksNeeded, blocksNeeded + 1);
        FUZZ_CHECK(ring.BlockCount() + ring.SpareBlockCount() <= mostBlocksNeeded + 1);
        // Between publications a row shows its own line while the ring keeps it.
        FUZZ_CHECK(rows.Count() == shown.size());
        for (std::size_t row = 0; row < rows.Count(); ++row) {
            const std::uint64_t line = rows.LineOf(row);
            if (line >= ring.First() && line < ring.End())
                FUZZ_CHECK(Same(ring.Bytes(line), shown[row].bytes));
        }
    }
    return 0;
}
