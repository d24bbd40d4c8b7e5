#include "record/LogFileOpening.h"

#include "record/NotAFileReason.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

LogFileOpening Refused(const QString& reason)
{
    LogFileOpening refused;
    refused.refusal = reason;
    return refused;
}

} // namespace

LogFileOpening OpenLogFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening: opening a pipe waits for a reader, and opening a serial port raises
    // its DTR line, which some devices take as a reset.
    struct stat existing;
    if (::stat(name.constData(), &existing) == 0 && !S_ISREG(existing.st_mode))
        return Refused(NotAFileReason(existing));

    // The path may have been swapped for something else since: O_NONBLOCK keeps a pipe from
    // waiting, O_NOCTTY keeps a terminal from becoming this process's own.
    const int flags = O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int descriptor = ::open(name.constData(), O_RDWR | flags, 0666);
    // A file the user may write but not read is still taken; only its last byte goes unseen.
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::open(name.constData(), O_WRONLY | flags, 0666);
    if (descriptor < 0)
        return Refused(qt_error_string(errno));
    LogFileOpening opening;
    opening.file = FileDescriptor(descriptor);

    struct stat opened;
    if (::fstat(descriptor, &opened) != 0)
        return Refused(qt_error_string(errno));
    if (!S_ISREG(opened.st_mode))
        return Refused(NotAFileReason(opened));
    // A regular file ignores it, but a writer that met EAGAIN would take it for a failure.
    const int status = ::fcntl(descriptor, F_GETFL);
    if (status < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0)
        return Refused(qt_error_string(errno));
    opening.device = opened.st_dev;
    opening.inode = opened.st_ino;
    return opening;
}
