#pragma once

#include "rules/FileDescriptor.h"

#include <QString>
#include <sys/types.h>

// A log file opened for writing at its end, or why it was not.
struct LogFileOpening
{
    FileDescriptor file; // open on success
    dev_t device = 0; // what was opened, to tell later whether the path still leads to it
    ino_t inode = 0;
    QString refusal; // on failure, the reason: "it is a pipe, not a file", "Permission denied"
};

// Opens the regular file at path, creating it when missing, for writing at its end (also for
// reading where allowed, so that the end of what it holds can be seen), as OpenUserFile opens a
// file of the user's: anything else (a terminal, a pipe, a socket, a device, a directory) is
// refused without waiting.
LogFileOpening OpenLogFile(const QString& path);
