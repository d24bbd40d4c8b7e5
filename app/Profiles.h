#pragma once

#include <QString>
#include <QStringList>

// A profile is a named copy of every saved setting, in the settings file's own format, kept in
// the profiles folder beside the settings file.
QString ProfilesFolder();

// Why name cannot be a profile's name; empty when it can. A name comes from the user or the
// command line and becomes a file name: only letters, digits, spaces, '-', '_' and '.' (not
// first) are taken, so that no name reaches outside the profiles folder.
QString ProfileNameFault(const QString& name);

// The file of a profile whose name has no fault.
QString ProfilePath(const QString& name);

// Whether a profile of that name has been saved.
bool ProfileExists(const QString& name);

// The names of the saved profiles, sorted; files whose names no profile could have are left out.
QStringList SavedProfileNames();
