#pragma once

#include "conversions/QuickSendFile.h"

#include <QString>

// The largest quick-send file read: far more than twelve messages typed by hand need.
constexpr qint64 QuickSendFileLimit = 1024 * 1024;

// Reads the buttons from a regular file of at most QuickSendFileLimit bytes. Raises TesterError,
// naming the file and, for a bad line, its number and what is wrong with it.
QuickSendItems ReadQuickSendFile(const QString& path);
// Replaces the file (through a link, its target) with the buttons. Raises TesterError when path is
// something other than a regular file, or cannot be written.
void WriteQuickSendFile(const QString& path, const QuickSendItems& buttons);
