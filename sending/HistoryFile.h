#pragma once

#include <QString>
#include <QStringList>

// The file behind the send box's history, read at start-up and written at shut-down. Each
// character is one byte (Latin-1; a character beyond U+00FF is written as "?").
inline const QString HistoryFileName = QStringLiteral("PLT_Hist.txt");

// Raises an error when the file exists but cannot be read.
QStringList ReadHistoryFile(const QString& path);

// Writes a new file and only then puts it in place of the old one, so a failed or interrupted save
// leaves the previous history whole. Raises an error when the file cannot be written.
void WriteHistoryFile(const QString& path, const QStringList& items);
