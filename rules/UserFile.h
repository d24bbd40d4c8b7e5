#pragma once

#include "rules/FileDescriptor.h"

#include <string>
#include <sys/stat.h>

// The one way into a file of the user's: a history, a set of buttons, the settings, a log, a file
// to send. Only a regular file (a link to one is followed) is taken. What the path names is looked
// at before it is opened, since opening a FIFO waits for a writer and opening a serial port raises
// its DTR line; the open itself never waits, and what was opened is checked again, so nothing
// swapped in between gets through.
enum class UserFileAccess {
    Read,
    // Made when missing, written at its end; read as well where the user may, so that the end of
    // what it holds can be seen.
    AppendOrCreate,
};

struct UserFileOpening
{
    enum class Fault { None, Missing, NotRegularFile, SystemError };
    Fault fault = Fault::None;
    FileDescriptor file; // open when fault is None
    // Of what was opened, or of what was found in place of a regular file.
    struct stat status
    {
    };
    int errorNumber = 0; // the system's, for Missing and SystemError
};

// path is in the file system's encoding.
UserFileOpening OpenUserFile(const std::string& path, UserFileAccess access);

// Whether path may be replaced whole by a new file (never opened, so nothing can wait): it names a
// regular file, a link to one, or nothing. When not, status says what it names.
bool MayReplaceUserFile(const std::string& path, struct stat& status);
