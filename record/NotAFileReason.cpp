#include "record/NotAFileReason.h"

#include <QFile>
#include <QStringList>
#include <sys/sysmacros.h>

namespace {

// Whether the character device belongs to a terminal driver (a serial port, a pseudo-terminal, a
// console). The kernel's list of terminal drivers says so without opening the device, which for a
// serial port would raise its DTR line.
bool IsTerminal(dev_t device)
{
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    if (!drivers.open(QIODevice::ReadOnly))
        return false;
    // Each line: name, node, major number, minor number or range ("0-1048575"), type.
    for (const QByteArray& line : drivers.readAll().split('\n')) {
        const QStringList fields =
            QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 5 || fields[2].toUInt() != ::major(device))
            continue;
        const QStringList minors = fields[3].split(QLatin1Char('-'));
        bool firstRead = false, lastRead = false;
        const unsigned first = minors.first().toUInt(&firstRead);
        const unsigned last = minors.last().toUInt(&lastRead);
        if (firstRead && lastRead && ::minor(device) >= first && ::minor(device) <= last)
            return true;
    }
    return false;
}

} // namespace

QString NotAFileReason(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
        return QString();
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("it is a directory, not a file");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("it is a pipe, not a file");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(status.st_mode))
        return IsTerminal(status.st_rdev)
            ? QStringLiteral("it is a terminal or serial port, not a file")
            : QStringLiteral("it is a device, not a file");
    if (S_ISBLK(status.st_mode))
        return QStringLiteral("it is a disk device, not a file");
    return QStringLiteral("it is not a regular file");
}
