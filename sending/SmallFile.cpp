/*
 * Reads a whole regular file into memory, up to a given limit, and reports each failure as an
 * outcome instead of raising it. The size is checked before reading and again by what was really
 * read.
 */
#include "sending/SmallFile.h"

#include "rules/UserFile.h"

#include <cerrno>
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
    const UserFileOpening opened = OpenUserFile(path, UserFileAccess::Read);
    switch (opened.fault) {
    case UserFileOpening::Fault::None:
        break;
    case UserFileOpening::Fault::NotRegularFile:
        return Failed(Outcome::NotRegularFile);
    case UserFileOpening::Fault::Missing:
    case UserFileOpening::Fault::SystemError:
        return Failed(Outcome::CannotOpen, opened.errorNumber);
    }
    // Refuses before anything is allocated or read; the count after the loop catches later growth.
    if (std::size_t(opened.status.st_size) > limit)
        return Failed(Outcome::TooLarge);
    // One byte beyond the limit tells a file that grew while it was read.
    SmallFileRead read;
    read.contents.resize(limit + 1);
    std::size_t filled = 0;
    // With a limit of 10 the buffer holds 11: a file of 10 bytes stops at end of file with filled
    // at 10 and is accepted, while an eleventh byte makes it too large.
    while (filled < read.contents.size()) {
        const ssize_t count =
            ::read(opened.file.Get(), read.contents.data() + filled, read.contents.size() - filled);
        if (count == 0)
            break;
        // A signal interrupted the call before it read anything, so the same read is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Failed(Outcome::CannotRead, errno);
        filled += std::size_t(count);
    }
    if (filled > limit)
        return Failed(Outcome::TooLarge);
    // Cuts off the unused rest of the buffer, which resize had filled with zero bytes.
    read.contents.resize(filled);
    return read;
}
