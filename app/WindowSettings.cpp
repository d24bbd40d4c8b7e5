/*
 * Keeps the window's place, size and maximized state as text settings, and joins them with the
 * settings that the added owners keep themselves. The constructor gives placement a reader and a
 * writer for each of five keys; the other methods walk the owners in the order they were added and
 * then placement. Owners are held as plain pointers and the window by reference, so all of them
 * must outlive this object.
 */
#include "app/WindowSettings.h"

#include <QMainWindow>

// The functions handed to placement capture this, so the object must not be copied or moved away
// from under them. They capture normal by value, since the local is gone once the constructor
// returns.
WindowSettings::WindowSettings(QMainWindow& mainWindow)
    : window(mainWindow)
{
    // The place is the frame's, as a move sets it; a maximized window keeps the place and size it
    // comes back to.
    const auto normal = [this] {
        // pos() counts the frame and size() does not, just as move() and resize() take them, so a
        // saved place comes back unshifted.
        if (!window.isMaximized())
            return QRect(window.pos(), window.size());
        // The normal geometry is the inside's; the place saved is the frame's, whose margins are
        // the same as the maximized window's.
        const QPoint margin = window.geometry().topLeft() - window.pos();
        // With the inside at (0, 30) and the frame at (0, 0) the margin is (0, 30): a normal
        // geometry at (100, 130) is saved as (100, 100), its size unchanged.
        return window.normalGeometry().translated(-margin);
    };
    const auto coordinate = [this, normal](const char* key, int (QRect::*part)() const,
                                void (*apply)(QWidget&, int)) {
        placement.Add(
            QLatin1String(key), [normal, part] { return QString::number((normal().*part)()); },
            [this, apply](const QString& text) {
                // Negative numbers pass, as a screen left of or above the main one has them; text
                // that is no number is refused and the window stays.
                const std::optional<int> value = IntOf(text);
                if (value)
                    apply(window, *value);
                return value.has_value();
            });
    };
    coordinate("window/x", &QRect::x, [](QWidget& w, int x) { w.move(x, w.y()); });
    coordinate("window/y", &QRect::y, [](QWidget& w, int y) { w.move(w.x(), y); });
    const auto extent = [this, normal](const char* key, int (QRect::*part)() const,
                            void (*apply)(QWidget&, int)) {
        placement.Add(
            QLatin1String(key), [normal, part] { return QString::number((normal().*part)()); },
            [this, apply](const QString& text) {
                const std::optional<int> value = IntOf(text);
                // Unlike a coordinate, a width or height of zero or less is refused too.
                if (!value || *value <= 0)
                    return false;
                apply(window, *value);
                return true;
            });
    };
    extent(
        "window/width", &QRect::width, [](QWidget& w, int width) { w.resize(width, w.height()); });
    extent("window/height", &QRect::height,
        [](QWidget& w, int height) { w.resize(w.width(), height); });
    placement.Add(
        "window/maximized", [this] { return BoolText(window.isMaximized()); },
        [this](const QString& text) {
            // The maximized bit alone is changed, so other state bits, such as full screen, stay
            // as they are.
            const std::optional<bool> on = BoolOf(text);
            if (on)
                window.setWindowState(*on ? window.windowState() | Qt::WindowMaximized
                                          : window.windowState() & ~Qt::WindowMaximized);
            return on.has_value();
        });
}

void WindowSettings::AddOwner(SettingsOwner& owner) { owners.push_back(&owner); }

QStringList WindowSettings::Keys() const
{
    QStringList keys;
    for (const SettingsOwner* owner : owners)
        keys << owner->SettingNames();
    return keys << placement.Keys();
}

QStringList WindowSettings::PlacementKeys() const { return placement.Keys(); }

SettingValues WindowSettings::Take() const
{
    SettingValues values;
    for (const SettingsOwner* owner : owners)
        owner->TakeSettings(values);
    placement.TakeInto(values);
    return values;
}

QStringList WindowSettings::Put(const SettingValues& values)
{
    QStringList refused;
    for (SettingsOwner* owner : owners)
        refused << owner->PutSettings(values);
    return refused << placement.Put(values);
}
