#pragma once

#include "record/FileDescriptor.h"

#include <QByteArrayView>
#include <QString>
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
    struct stat status
    {
    }; // of what was opened, or of what was found instead of a regular file
    int errorNumber = 0; // the system's, for Missing and SystemError
    // In words for the user: "it is a pipe, not a file", "Permission denied"; empty when opened.
    QString refusal;
};

UserFileOpening OpenUserFile(const QString& path, UserFileAccess access);

// Why path may not be replaced whole by ReplaceUserFile: empty when it names a regular file or
// nothing at all.
QString UserFileReplaceRefusal(const QString& path);

// Puts contents in place of the file at path (of a link's target, so that a link stays one): a
// new file is written beside it and only then renamed over it, so a failed or interrupted write
// leaves the old file whole. Raises TesterError with notRegularFile when path names something other
// than a regular file, and "Cannot create file" with the reason when the file cannot be written.
void ReplaceUserFile(const QString& path, QByteArrayView contents, const QString& notRegularFile);
