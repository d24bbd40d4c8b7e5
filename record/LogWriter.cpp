#include "record/LogWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

// The most one write call is given: a slow disk then still shows progress every so often, and
// Finish does not take it for a stalled one.
constexpr std::size_t WriteCallBytes = 64 * 1024;

struct SessionStart
{
    std::uint64_t session;
    LogFileOpening opened;
    bool append;
    QString path;
    QByteArray absolutePath;
};

struct Entries
{
    std::uint64_t session;
    std::string bytes;
};

struct SessionEnd
{
    std::uint64_t session;
};

using Job = std::variant<SessionStart, Entries, SessionEnd>;

struct Problem
{
    LogWriter::FailureKind kind;
    int error;
};

// The file of the session being written; known to the writer's thread only.
struct SessionFile
{
    std::uint64_t session = 0;
    QString path;
    QByteArray absolutePath;
    FileDescriptor file;
    dev_t device = 0;
    ino_t inode = 0;
};

// Cuts the file back to the end of the last whole entry of what was written, so that nothing is
// later glued to half an entry. Should the file refuse even that, the half entry stays, and the
// next session appending to the file starts with a line feed.
void KeepWholeEntries(const SessionFile& session, std::string_view written)
{
    const std::size_t lastLineFeed = written.rfind('\n');
    const std::size_t whole = lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1;
    const auto partial = off_t(written.size() - whole);
    struct stat status;
    if (partial > 0 && ::fstat(session.file.Get(), &status) == 0 && status.st_size >= partial)
        (void)::ftruncate(session.file.Get(), status.st_size - partial);
}

std::optional<Problem> WriteEntries(
    const SessionFile& session, std::string_view entries, std::atomic<std::uint64_t>& progress)
{
    std::size_t done = 0;
    while (done < entries.size()) {
        const ssize_t result = ::write(session.file.Get(), entries.data() + done,
            std::min(entries.size() - done, WriteCallBytes));
        if (result > 0) {
            done += std::size_t(result);
            ++progress;
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        // A write cut short takes what fits and says nothing; trying the rest once more, as here,
        // brings out the system's reason.
        const Problem problem = result == 0
            ? Problem { LogWriter::FailureKind::CutShort, 0 }
            : Problem { LogWriter::FailureKind::SystemError, errno };
        KeepWholeEntries(session, entries.substr(0, done));
        return problem;
    }
    return std::nullopt;
}

std::optional<Problem> PrepareFile(
    const SessionFile& session, bool append, std::atomic<std::uint64_t>& progress)
{
    // Emptied here rather than when opened: entries of an earlier session logging to the same file
    // may still have been waiting then.
    if (!append) {
        if (::ftruncate(session.file.Get(), 0) != 0)
            return Problem { LogWriter::FailureKind::SystemError, errno };
        return std::nullopt;
    }
    struct stat status;
    if (::fstat(session.file.Get(), &status) != 0)
        return Problem { LogWriter::FailureKind::SystemError, errno };
    if (status.st_size == 0)
        return std::nullopt;
    char last = '\n';
    // EBADF: the file may be written but not read, and its end stays unseen.
    const ssize_t read = ::pread(session.file.Get(), &last, 1, status.st_size - 1);
    if (read < 0 && errno != EBADF)
        return Problem { LogWriter::FailureKind::SystemError, errno };
    // An earlier run that stopped half-way through an entry must not have the first new entry
    // glued to it.
    if (read == 1 && last != '\n')
        return WriteEntries(session, "\n", progress);
    return std::nullopt;
}

std::optional<Problem> CheckStillThere(const SessionFile& session)
{
    // Someone rotating or deleting the log would otherwise have the traffic go on into a file
    // nobody can open any more.
    struct stat current;
    if (::stat(session.absolutePath.constData(), &current) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return Problem { LogWriter::FailureKind::Replaced, 0 };
        return Problem { LogWriter::FailureKind::Unreachable, error };
    }
    if (current.st_dev != session.device || current.st_ino != session.inode)
        return Problem { LogWriter::FailureKind::Replaced, 0 };
    return std::nullopt;
}

std::size_t BytesOf(const Job& job)
{
    const auto* entries = std::get_if<Entries>(&job);
    return entries ? entries->bytes.size() : 0;
}

} // namespace

struct LogWriter::State
{
    explicit State(std::chrono::milliseconds checkInterval, std::function<void()> failuresWaiting)
        : checkInterval(checkInterval)
        , failuresWaiting(std::move(failuresWaiting))
    {
    }

    void Report(const Failure& failure)
    {
        if (quietSessions.contains(failure.session))
            return;
        failures.push_back(failure);
        if (failures.size() == 1 && failuresWaiting)
            failuresWaiting();
    }

    const std::chrono::milliseconds checkInterval;
    std::mutex mutex;
    std::condition_variable work; // jobs arrived, or the writer is to finish
    std::condition_variable progress; // a job was done, or the thread ended
    std::deque<Job> jobs;
    std::size_t waitingBytes = 0;
    // Counts writes and jobs done, without the lock, so that Finish can tell a slow disk from a
    // stalled one even while one large write goes on.
    std::atomic<std::uint64_t> progressMade { 0 };
    std::set<std::uint64_t> quietSessions; // Discard()ed and not yet ended: at most a few
    std::vector<Failure> failures;
    std::function<void()> failuresWaiting;
    QString pathInHand;
    bool quitting = false;
    bool ended = false;
};

LogWriter::LogWriter(std::chrono::milliseconds checkInterval, std::function<void()> failuresWaiting)
    : state(std::make_shared<State>(checkInterval, std::move(failuresWaiting)))
    , thread(&LogWriter::Run, state)
{
}

LogWriter::~LogWriter()
{
    if (Finish()) {
        thread.join();
        return;
    }
    {
        const std::lock_guard lock(state->mutex);
        state->failuresWaiting = nullptr;
    }
    // The thread is inside a system call on a file that no longer answers (a lost network file
    // system), and no thread can be made to leave one. It holds only the state it shares, and ends
    // with the process or when the call returns.
    thread.detach();
}

std::uint64_t LogWriter::Begin(
    LogFileOpening opened, bool append, const QString& path, const QByteArray& absolutePath)
{
    currentSession = ++lastSession;
    {
        const std::lock_guard lock(state->mutex);
        state->jobs.emplace_back(
            SessionStart { currentSession, std::move(opened), append, path, absolutePath });
    }
    state->work.notify_one();
    return currentSession;
}

void LogWriter::Add(std::string entries)
{
    {
        const std::lock_guard lock(state->mutex);
        state->waitingBytes += entries.size();
        state->jobs.emplace_back(Entries { currentSession, std::move(entries) });
    }
    state->work.notify_one();
}

void LogWriter::Discard()
{
    const std::lock_guard lock(state->mutex);
    state->quietSessions.insert(currentSession);
    std::erase_if(state->jobs, [this](const Job& job) {
        const auto* entries = std::get_if<Entries>(&job);
        if (!entries || entries->session != currentSession)
            return false;
        state->waitingBytes -= entries->bytes.size();
        return true;
    });
}

void LogWriter::End()
{
    {
        const std::lock_guard lock(state->mutex);
        state->jobs.emplace_back(SessionEnd { currentSession });
    }
    currentSession = 0;
    state->work.notify_one();
}

std::size_t LogWriter::WaitingBytes() const
{
    const std::lock_guard lock(state->mutex);
    return state->waitingBytes;
}

std::vector<LogWriter::Failure> LogWriter::TakeFailures()
{
    const std::lock_guard lock(state->mutex);
    return std::exchange(state->failures, {});
}

bool LogWriter::Finish()
{
    if (finished)
        return *finished;
    std::unique_lock lock(state->mutex);
    state->quitting = true;
    state->work.notify_one();
    std::uint64_t seen = state->progressMade;
    while (!state->ended) {
        const bool moved = state->progress.wait_for(
            lock, StallLimit, [this, seen] { return state->ended || state->progressMade != seen; });
        if (!moved) {
            finished = false;
            return false;
        }
        seen = state->progressMade;
    }
    finished = true;
    return true;
}

QString LogWriter::PathInHand() const
{
    const std::lock_guard lock(state->mutex);
    return state->pathInHand;
}

void LogWriter::Run(std::shared_ptr<State> state)
{
    SessionFile session;
    Clock::time_point nextCheck;
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->jobs.empty()) {
            if (state->quitting)
                break;
            // An open file is looked for by its path on time, even while no entries come.
            if (session.file.IsOpen())
                state->work.wait_until(lock, nextCheck);
            else
                state->work.wait(lock);
        }
        std::optional<Job> job;
        if (!state->jobs.empty()) {
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
            if (const auto* start = std::get_if<SessionStart>(&*job))
                state->pathInHand = start->path;
        }
        lock.unlock();

        std::optional<Problem> problem;
        std::uint64_t ended = 0;
        if (job) {
            if (auto* start = std::get_if<SessionStart>(&*job)) {
                session = SessionFile { start->session, start->path, start->absolutePath,
                    std::move(start->opened.file), start->opened.device, start->opened.inode };
                nextCheck = Clock::now() + state->checkInterval;
                problem = PrepareFile(session, start->append, state->progressMade);
            } else if (const auto* entries = std::get_if<Entries>(&*job)) {
                // Entries of a session that failed are dropped: its end has been reported.
                if (entries->session == session.session && session.file.IsOpen())
                    problem = WriteEntries(session, entries->bytes, state->progressMade);
            } else if (const auto* end = std::get_if<SessionEnd>(&*job)) {
                ended = end->session;
                const int error = end->session == session.session ? session.file.Close() : 0;
                if (error != 0)
                    problem = Problem { FailureKind::SystemError, error };
            }
        }
        if (!problem && session.file.IsOpen() && Clock::now() >= nextCheck) {
            problem = CheckStillThere(session);
            nextCheck = Clock::now() + state->checkInterval;
        }
        if (problem)
            session.file = FileDescriptor();
        ++state->progressMade;

        lock.lock();
        if (job)
            state->waitingBytes -= BytesOf(*job);
        if (problem)
            state->Report(Failure { session.session, session.path, problem->kind, problem->error });
        if (ended)
            state->quietSessions.erase(ended);
        state->progress.notify_all();
    }
    state->ended = true;
    state->progress.notify_all();
}
