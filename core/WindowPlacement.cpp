#include "core/WindowPlacement.h"

#include <algorithm>

namespace {

// One axis: the extent shrunk to the room there is, the start moved so that it ends within it.
void PlaceAlong(int& start, int& extent, int roomStart, int room)
{
    extent = std::min(extent, room);
    // In 64 bits: a start near the limits of int must not overflow when the extent is added.
    const long long end = static_cast<long long>(start) + extent;
    if (end > static_cast<long long>(roomStart) + room)
        start = roomStart + room - extent;
    start = std::max(start, roomStart);
}

} // namespace

ScreenRectangle PlaceFrameWithin(const ScreenRectangle& frame, const ScreenRectangle& available)
{
    // An area with no room is no place to go: the frame stays as it is.
    if (available.width <= 0 || available.height <= 0)
        return frame;
    ScreenRectangle placed = frame;
    PlaceAlong(placed.x, placed.width, available.x, available.width);
    PlaceAlong(placed.y, placed.height, available.y, available.height);
    return placed;
}
