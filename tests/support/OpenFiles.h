#pragma once

#include <QString>

// Whether this process holds the file at path open, through any descriptor. A log that was stopped
// is done with its file, everything written, once it no longer holds it.
bool OpenInThisProcess(const QString& path);

// How many descriptors of this process hold the device at path open: a port closed leaves none
// of its own behind.
int DescriptorsOnDevice(const QString& path);
