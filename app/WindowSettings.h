#pragma once

#include "app/SettingKeys.h"
#include "app/SettingsFile.h"

#include <QStringList>
#include <vector>

class QMainWindow;

// Every setting the user changes in the window, as text under a key of its own: the pages' (each
// keeps its own keys), then the window's place and size.
class WindowSettings
{
public:
    explicit WindowSettings(QMainWindow& window);

    // Pages that keep their own settings, in the order their values are put.
    void AddOwner(SettingsOwner& owner);

    QStringList Keys() const;
    // The keys of the window's place, size and state, part of Keys().
    QStringList PlacementKeys() const;
    // The value of every key as the pages hold it now.
    SettingValues Take() const;
    // Puts each value into its page, as the user would set it; a key missing from values is left
    // as it is. Gives the keys whose values no page takes (a check box's "maybe"), which are left
    // as they are too.
    QStringList Put(const SettingValues& values);

private:
    QMainWindow& window;
    std::vector<SettingsOwner*> owners;
    // The window's place and size, put once the pages have theirs.
    SettingKeys placement;
};
