#pragma once

#include "conversions/QuickSendFile.h"

#include <QString>

// The largest quick-send file read. What Export writes always reads back: a character of a name or
// a message takes at most three bytes in the file (a character beyond U+FFFF is two code units in
// four bytes, an escape two bytes), and a line adds its key, two tabs and its end.
constexpr qint64 QuickSendFileLimit = 4 * 1024 * 1024;
static_assert(
    qint64(QuickSendButtonCount * ((QuickSendMessageLimit + QuickSendNameLimit) * 3 + 6)) + 1024
    <= QuickSendFileLimit);

// Reads the buttons from a regular file of at most QuickSendFileLimit bytes. Raises TesterError,
// naming the file and, for a bad line, its number and what is wrong with it.
QuickSendItems ReadQuickSendFile(const QString& path);
// Replaces the file (through a link, its target) with the buttons. Raises TesterError when path is
// something other than a regular file, or cannot be written.
void WriteQuickSendFile(const QString& path, const QuickSendItems& buttons);
