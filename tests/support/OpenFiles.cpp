/*
 * Walks /proc/self/fd to find which of this process's descriptors refer to a given file or device.
 * Regular files are matched by device and inode number, character devices by the device number
 * they stand for, so a different name for the same one matches too.
 */
#include "OpenFiles.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

bool OpenInThisProcess(const QString& path)
{
    struct stat file;
    // A path that no longer exists gives false, even if a descriptor still holds the deleted file.
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    // Each descriptor is a link to what it holds open; stat follows it to that file itself.
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& descriptor : descriptors.entryList(QDir::AllEntries | QDir::System)) {
        struct stat held;
        if (::stat(QFile::encodeName(descriptors.filePath(descriptor)).constData(), &held) == 0
            && S_ISREG(held.st_mode) && held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            return true;
    }
    return false;
}

int DescriptorsOnDevice(const QString& path)
{
    struct stat device;
    // Anything but a character device counts as 0, the same answer as for a device nobody here
    // holds.
    if (::stat(QFile::encodeName(path).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return 0;
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& descriptor : descriptors.entryList(QDir::AllEntries | QDir::System)) {
        struct stat held;
        if (::stat(QFile::encodeName(descriptors.filePath(descriptor)).constData(), &held) == 0
            && S_ISCHR(held.st_mode) && held.st_rdev == device.st_rdev)
            ++count;
    }
    return count;
}
