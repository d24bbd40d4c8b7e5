#pragma once

#include <QString>
#include <QStringList>

// The file behind the send box's history, read at start-up and written at shut-down. Each
// character is one byte (Latin-1; a character beyond U+00FF is written as "?"). An entry holding a
// control character is written so that it sends the same bytes ("{0A}" for a line feed, see
// EscapeHistoryEntry): it reads back as that text, one entry.
inline const QString HistoryFileName = QStringLiteral("PLT_Hist.txt");
// A history is a few dozen short lines: a file larger than this is no history of ours.
constexpr qint64 HistoryFileLimit = 1024 * 1024;

struct HistoryRead
{
    QStringList items;
    // Whether the file held a zero byte, which ends its text: what follows it is not shown, and
    // saving the list over it would lose that.
    bool endedEarly = false;
};

// Reads the file, which must be a regular file (a link to one is followed) of at most
// HistoryFileLimit bytes; it is opened without blocking, so a FIFO or device put in its place can
// neither hang nor flood the start-up. Entries are cut to longestEntry characters. Raises an error
// when the file exists but is something else or cannot be read.
HistoryRead ReadHistoryFile(const QString& path, qsizetype longestEntry);

// The bytes an entry takes in the file, its line end included.
qint64 HistoryEntryBytes(const QString& item);
// Whether an entry can be written so that the file reads back: one that cannot stays in the list
// for the session only.
inline bool HistoryEntryFits(const QString& item)
{
    return HistoryEntryBytes(item) <= HistoryFileLimit;
}

// Writes the entries that fit HistoryFileLimit, newest first, into a new file and only then puts it
// in place of the old one (of a link's target, for a link to a regular file), so a failed or
// interrupted save leaves the previous history whole. Raises an error, writing nothing, when the
// path names anything but a regular file or nothing, and when the file cannot be written.
void WriteHistoryFile(const QString& path, const QStringList& items);
