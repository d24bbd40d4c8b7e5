#pragma once

#include <QByteArrayView>
#include <QString>

// What became of replacing a file of the user's whole.
struct UserFileReplacement
{
    // The path names something other than a regular file, a link to one, or nothing: it is left
    // as it is.
    bool notRegularFile = false;
    // Why the file could not be written, in the system's words; empty when it was.
    QString failure;

    bool Done() const { return !notRegularFile && failure.isEmpty(); }
};

// Puts contents in place of the user's file at path, or of the file its links lead to, so that a
// file kept elsewhere and linked in (a folder of dotfiles) is written where it lives and the link
// stays one. The new file is written in full beside the old one, synced, given its permissions and
// only then renamed over it: a reader or a crash meets the old file or the new one, never half of
// one. The name it is written under is short, so that a name at the file system's limit can still
// be replaced.
UserFileReplacement ReplaceUserFile(const QString& path, QByteArrayView contents);
