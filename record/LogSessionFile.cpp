#include "record/LogSessionFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most one write call is given: a slow disk then still shows progress every so often, and
// waiting at exit does not take it for a stalled one.
constexpr std::size_t WriteCallBytes = 64 * 1024;

LogFileProblem SystemError(int error) { return { LogFailureKind::SystemError, error }; }

} // namespace

LogSessionFile::LogSessionFile(LogFileOpening opened, const QByteArray& absolutePath)
    : file(std::move(opened.file))
    , absolutePath(absolutePath)
    , device(opened.device)
    , inode(opened.inode)
{
}

std::optional<LogFileProblem> LogSessionFile::Prepare(
    bool append, std::atomic<std::uint64_t>& progress)
{
    // Emptied here rather than when opened: entries of an earlier session logging to the same file
    // may still have been waiting then.
    if (!append) {
        if (::ftruncate(file.Get(), 0) != 0)
            return SystemError(errno);
        return std::nullopt;
    }
    struct stat status;
    if (::fstat(file.Get(), &status) != 0)
        return SystemError(errno);
    if (status.st_size == 0)
        return std::nullopt;
    char last = '\n';
    // EBADF: the file may be written but not read, and its end stays unseen.
    const ssize_t read = ::pread(file.Get(), &last, 1, status.st_size - 1);
    if (read < 0 && errno != EBADF)
        return SystemError(errno);
    // An earlier run that stopped half-way through an entry must not have the first new entry
    // glued to it.
    if (read == 1 && last != '\n')
        return Write("\n", progress);
    return std::nullopt;
}

std::optional<LogFileProblem> LogSessionFile::Write(
    std::string_view entries, std::atomic<std::uint64_t>& progress)
{
    std::size_t done = 0;
    while (done < entries.size()) {
        const ssize_t result = ::write(
            file.Get(), entries.data() + done, std::min(entries.size() - done, WriteCallBytes));
        if (result > 0) {
            done += std::size_t(result);
            ++progress;
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        // A write cut short takes what fits and says nothing; trying the rest once more, as here,
        // brings out the system's reason.
        const LogFileProblem problem =
            result == 0 ? LogFileProblem { LogFailureKind::CutShort, 0 } : SystemError(errno);
        KeepWholeEntries(entries.substr(0, done));
        return problem;
    }
    return std::nullopt;
}

// Should the file refuse even being cut, the half entry stays, and the next session appending to
// the file starts with a line feed.
void LogSessionFile::KeepWholeEntries(std::string_view written) const
{
    const std::size_t lastLineFeed = written.rfind('\n');
    const std::size_t whole = lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1;
    const auto partial = off_t(written.size() - whole);
    struct stat status;
    if (partial > 0 && ::fstat(file.Get(), &status) == 0 && status.st_size >= partial)
        (void)::ftruncate(file.Get(), status.st_size - partial);
}

std::optional<LogFileProblem> LogSessionFile::CheckStillThere() const
{
    // Someone rotating or deleting the log would otherwise have the traffic go on into a file
    // nobody can open any more.
    struct stat current;
    if (::stat(absolutePath.constData(), &current) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return LogFileProblem { LogFailureKind::Replaced, 0 };
        return LogFileProblem { LogFailureKind::Unreachable, error };
    }
    if (current.st_dev != device || current.st_ino != inode)
        return LogFileProblem { LogFailureKind::Replaced, 0 };
    return std::nullopt;
}

std::optional<LogFileProblem> LogSessionFile::Close()
{
    if (const int error = file.Close())
        return SystemError(error);
    return std::nullopt;
}

void LogSessionFile::Drop() { file = FileDescriptor(); }
