#include "sending/SmallFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SmallFileRead Failed(SmallFileRead::Outcome outcome, int errorNumber = 0)
{
    SmallFileRead read;
    read.outcome = outcome;
    read.errorNumber = errorNumber;
    return read;
}

} // namespace

SmallFileRead ReadSmallRegularFile(const std::string& path, std::size_t limit)
{
    using Outcome = SmallFileRead::Outcome;
    struct stat named
    {
    };
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
        return Failed(Outcome::NotRegularFile);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Failed(Outcome::CannotOpen, errno);
    SmallFileRead read;
    struct stat opened
    {
    };
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode))
        read.outcome = Outcome::NotRegularFile;
    else if (std::size_t(opened.st_size) > limit)
        read.outcome = Outcome::TooLarge;
    // One byte beyond the limit tells a file that grew while it was read.
    std::size_t filled = 0;
    if (read.outcome == Outcome::Read)
        read.contents.resize(limit + 1);
    while (read.outcome == Outcome::Read && filled < read.contents.size()) {
        const ssize_t count =
            ::read(descriptor, read.contents.data() + filled, read.contents.size() - filled);
        if (count == 0)
            break;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            read.outcome = Outcome::CannotRead;
            read.errorNumber = errno;
        } else {
            filled += std::size_t(count);
        }
    }
    ::close(descriptor);
    if (read.outcome != Outcome::Read)
        return Failed(read.outcome, read.errorNumber);
    if (filled > limit)
        return Failed(Outcome::TooLarge);
    read.contents.resize(filled);
    return read;
}
