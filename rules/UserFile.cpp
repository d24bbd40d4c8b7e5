#include "rules/UserFile.h"

#include <cerrno>
#include <fcntl.h>

namespace {

UserFileOpening Refused(UserFileOpening::Fault fault, int errorNumber)
{
    UserFileOpening refused;
    refused.fault = fault;
    refused.errorNumber = errorNumber;
    return refused;
}

UserFileOpening NotRegular(const struct stat& status)
{
    UserFileOpening refused;
    refused.fault = UserFileOpening::Fault::NotRegularFile;
    refused.status = status;
    return refused;
}

int OpenWithoutWaiting(const std::string& path, UserFileAccess access)
{
    // O_NONBLOCK keeps a FIFO swapped in after the look from waiting; O_NOCTTY keeps a terminal
    // from becoming this process's own.
    constexpr int always = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (access == UserFileAccess::Read)
        return ::open(path.c_str(), O_RDONLY | always);
    constexpr int appending = always | O_CREAT | O_APPEND;
    const int descriptor = ::open(path.c_str(), O_RDWR | appending, 0666);
    // A file the user may write but not read is still taken; only its last byte goes unseen.
    if (descriptor < 0 && errno == EACCES)
        return ::open(path.c_str(), O_WRONLY | appending, 0666);
    return descriptor;
}

} // namespace

UserFileOpening OpenUserFile(const std::string& path, UserFileAccess access)
{
    using Fault = UserFileOpening::Fault;
    struct stat named
    {
    };
    if (!MayReplaceUserFile(path, named))
        return NotRegular(named);

    const int descriptor = OpenWithoutWaiting(path, access);
    if (descriptor < 0)
        return Refused(errno == ENOENT ? Fault::Missing : Fault::SystemError, errno);
    UserFileOpening opening;
    opening.file = FileDescriptor(descriptor);
    if (::fstat(descriptor, &opening.status) != 0)
        return Refused(Fault::SystemError, errno);
    if (!S_ISREG(opening.status.st_mode))
        return NotRegular(opening.status);
    // A regular file never waits anyway, but a writer that met EAGAIN would take it for a failure.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Refused(Fault::SystemError, errno);
    return opening;
}

bool MayReplaceUserFile(const std::string& path, struct stat& status)
{
    return ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}
