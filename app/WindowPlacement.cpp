#include "app/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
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

ScreenRectangle Rectangle(const QRect& rect)
{
    return { rect.x(), rect.y(), rect.width(), rect.height() };
}

QScreen* ScreenOf(const QWidget& window)
{
    QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
    return screen ? screen : window.screen();
}

// Places the window once more at its first exposure, then goes.
class FirstExposure : public QObject
{
public:
    FirstExposure(QWidget& window)
        : QObject(window.windowHandle())
        , window(&window)
    {
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window && window->windowHandle()->isExposed()) {
            if (QScreen* screen = ScreenOf(*window))
                KeepWithin(*window, screen->availableGeometry());
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window;
};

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

void KeepWithin(QWidget& window, const QRect& available)
{
    // A maximized window is where the window system puts it; moving it would restore it.
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect frame = window.frameGeometry();
    const ScreenRectangle placed = PlaceFrameWithin(Rectangle(frame), Rectangle(available));
    if (placed == Rectangle(frame))
        return;
    const auto place = [&] {
        if (placed.width != frame.width() || placed.height != frame.height())
            window.resize(window.width() - (frame.width() - placed.width),
                window.height() - (frame.height() - placed.height));
        // Moving a top-level widget places its frame.
        if (placed.x != frame.x() || placed.y != frame.y())
            window.move(placed.x, placed.y);
    };
    if (auto* told = dynamic_cast<PlacedByProgram*>(&window))
        told->PlaceByProgram(place);
    else
        place();
}

void KeepOnScreen(QWidget& window)
{
    if (QScreen* screen = ScreenOf(window))
        KeepWithin(window, screen->availableGeometry());
    if (window.windowHandle() && !window.windowHandle()->isExposed())
        new FirstExposure(window);
}
