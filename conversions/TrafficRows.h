#pragma once

#include <cstddef>
#include <cstdint>

// The rows a view shows of the lines a store keeps: a run of line numbers [First, End), one row
// each, oldest first. It follows the store only when told to, so that a view takes the lines of a
// whole flood in one change, and says what that change is: rows dropped at the top, rows added at
// the bottom, or a new start when none of the rows shown is kept any more.
class TrafficRows
{
public:
    struct Change
    {
        bool restart = false;
        std::uint64_t droppedAtTop = 0;
        std::uint64_t addedAtBottom = 0;
    };

    std::uint64_t First() const { return first; }
    std::uint64_t End() const { return end; }
    std::size_t Count() const { return std::size_t(end - first); }
    std::uint64_t LineOf(std::size_t row) const { return first + row; }

    // What it takes to show the kept lines [keptFirst, keptEnd); the store only ever drops its
    // oldest lines and adds new ones, so keptFirst >= First() and keptEnd >= End().
    Change Plan(std::uint64_t keptFirst, std::uint64_t keptEnd) const
    {
        if (keptFirst > end || (keptFirst == end && first != end))
            return { true, 0, 0 };
        return { false, keptFirst - first, keptEnd - end };
    }
    void DropAtTop(std::uint64_t count) { first += count; }
    void AddAtBottom(std::uint64_t count) { end += count; }
    void Restart(std::uint64_t keptFirst, std::uint64_t keptEnd)
    {
        first = keptFirst;
        end = keptEnd;
    }

private:
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};
