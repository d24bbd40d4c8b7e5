#pragma once

#include <QString>

// Whether this process holds the file at path open, through any descriptor. A log that was stopped
// is done with its file, everything written, once it no longer holds it.
bool OpenInThisProcess(const QString& path);
