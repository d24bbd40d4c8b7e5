#pragma once

#include <QRect>
#include <functional>

class QWidget;

// A window that tells where the program puts it from where the user does: the program's own
// placing (keeping the window on screen) runs through PlaceByProgram.
class PlacedByProgram
{
public:
    virtual void PlaceByProgram(const std::function<void()>& place) = 0;

protected:
    ~PlacedByProgram() = default;
};

// A rectangle on the desktop, in pixels: a window's frame or a screen's available area.
struct ScreenRectangle
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRectangle&) const = default;
};

// Where a window's frame goes so that the whole of it lies within the available area: a frame that
// fits stays where it is; one that reaches past an edge is moved back in; only a frame larger than
// the area is shrunk, to the area's size.
ScreenRectangle PlaceFrameWithin(const ScreenRectangle& frame, const ScreenRectangle& available);

// Keeps the whole frame of a shown top-level window within the available area of its screen: at
// once, and again when the window is first exposed, by when the window manager has framed it.
void KeepOnScreen(QWidget& window);

// Moves the window so that its frame lies within available, and shrinks it only where the frame is
// larger than that; a window that is PlacedByProgram is told.
void KeepWithin(QWidget& window, const QRect& available);
