#pragma once

#include "app/SettingKeys.h"
#include "app/SettingsFile.h"

#include <QStringList>
#include <functional>
#include <vector>

struct WindowUi;
class QMainWindow;
class TcpPage;

// Every setting the user changes in the window, read from its control and put back into it as
// text under a key of its own: the keys of the controls the window still binds itself (the page,
// the serial and TCP fields, framing and send end, the display mode, the window's place and size),
// then those of the pages that keep their own.
class WindowSettings
{
public:
    WindowSettings(QMainWindow& window, const WindowUi& ui, TcpPage& tcpPage);

    // Pages that keep their own settings, in the order their values are put.
    void AddOwner(SettingsOwner& owner);

    QStringList Keys() const;
    // The value of every key as the controls hold it now.
    SettingValues Take() const;
    // Puts each value into its control, as the user would set it; a key missing from values is
    // left as it is. Gives the keys whose values no control takes (a check box's "maybe"), which
    // are left as they are too.
    QStringList Put(const SettingValues& values);

private:
    QMainWindow& window;
    // The keys the window binds itself, put before the pages'.
    SettingKeys rest;
    std::vector<SettingsOwner*> owners;
};
