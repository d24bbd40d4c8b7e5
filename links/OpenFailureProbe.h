#pragma once

#include "rules/OpenFailure.h"

#include <QSerialPort>
#include <QString>
#include <optional>

// Asks the system why the device at path did not open, after QSerialPort failed with error and
// errorText: whether it is there, who owns it, whether this user may use it, and who holds it.
OpenFailureFacts ProbeOpenFailure(
    const QString& path, QSerialPort::SerialPortError error, const QString& errorText);

// Who holds the lock (flock) of the device at path, which another program holds: the process the
// system's table of locks names, else one that has the device open.
OpenFailureFacts ProbeLockHolder(const QString& path);

// Another process that has the device at path open, where /proc lets it be seen.
std::optional<OpenFailureFacts::Holder> FindPortHolder(const QString& path);
