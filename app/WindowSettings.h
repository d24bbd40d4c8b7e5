#pragma once

#include "app/QuickSendPanel.h"
#include "app/SettingKeys.h"
#include "app/SettingsFile.h"

#include <QStringList>
#include <functional>
#include <vector>

class FileSendPanel;
struct WindowUi;
class QMainWindow;

// Every setting the user changes in the window, read from its control and put back into it as
// text under a key of its own: the pages' own (each keeps its keys), and those the window binds
// itself: the checksum, repeat, the time stamps, the quick-send buttons, the file options, and the
// window's place and size.
class WindowSettings
{
public:
    WindowSettings(QMainWindow& window, const WindowUi& ui, QuickSendPanel& quickSend,
        FileSendPanel& fileSend);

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
    QuickSendPanel& quickSend;
    FileSendPanel& fileSend;
    // The keys the window binds itself, put before the pages'.
    SettingKeys rest;
    std::vector<SettingsOwner*> owners;
    // The buttons as Put gathers them, set together once every key has been seen.
    QuickSendPanel::Buttons pendingButtons;
    bool buttonsPending = false;
};
