#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The settings the user changes, each a key and its value as text.
using SettingValues = QMap<QString, QString>;

// $XDG_CONFIG_HOME/plimtor-tester/settings.ini (~/.config/... where it is not set), worked out
// anew at each call so that the environment at the window's start decides it.
QString SettingsFilePath();

struct SettingsRead
{
    // Only the keys asked for that the file holds as text.
    SettingValues values;
    // Why the file, or some of its values, could not be taken; empty when all was well.
    QString fault;
    // A file that is there but is no regular file (a FIFO, a device, a folder) or too big to be a
    // settings file is never written over.
    bool mayWrite = true;
};

// Reads the keys from path. A missing file is no fault: it reads as no values.
SettingsRead ReadSettingsFile(const QString& path, const QStringList& keys);

// Replaces what path holds with values, making its folder where needed; raises TesterError when
// the file cannot be written.
void WriteSettingsFile(const QString& path, const SettingValues& values);
