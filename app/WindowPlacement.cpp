#include "app/WindowPlacement.h"

#include "core/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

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

void KeepWithin(QWidget& window, const QRect& available)
{
    const QRect frame = window.frameGeometry();
    const ScreenRectangle placed = PlaceFrameWithin(Rectangle(frame), Rectangle(available));
    if (placed.width != frame.width() || placed.height != frame.height())
        window.resize(window.width() - (frame.width() - placed.width),
            window.height() - (frame.height() - placed.height));
    // Moving a top-level widget places its frame.
    if (placed.x != frame.x() || placed.y != frame.y())
        window.move(placed.x, placed.y);
}

void KeepOnScreen(QWidget& window)
{
    if (QScreen* screen = ScreenOf(window))
        KeepWithin(window, screen->availableGeometry());
    if (window.windowHandle() && !window.windowHandle()->isExposed())
        new FirstExposure(window);
}
