#pragma once

#include <QByteArrayView>
#include <QString>

// Puts contents in place of the user's file at path (of a link's target, so that a link stays
// one): a new file is written beside it and only then renamed over it, so a failed or interrupted
// write leaves the old file whole. Raises TesterError with notRegularFile when path names something
// other than a regular file or nothing, and "Cannot create file" with the reason when the file
// cannot be written.
void ReplaceUserFile(const QString& path, QByteArrayView contents, const QString& notRegularFile);
