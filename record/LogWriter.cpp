#include "record/LogWriter.h"

#include "record/LogSessionFile.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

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
    // The session being written, known to this thread only.
    std::uint64_t session = 0;
    QString sessionPath;
    LogSessionFile file;
    Clock::time_point nextCheck;
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->jobs.empty()) {
            if (state->quitting)
                break;
            // An open file is looked for by its path on time, even while no entries come.
            if (file.IsOpen())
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

        std::optional<LogFileProblem> problem;
        std::uint64_t ended = 0;
        if (job) {
            if (auto* start = std::get_if<SessionStart>(&*job)) {
                session = start->session;
                sessionPath = start->path;
                file = LogSessionFile(std::move(start->opened), start->absolutePath);
                nextCheck = Clock::now() + state->checkInterval;
                problem = file.Prepare(start->append, state->progressMade);
            } else if (const auto* entries = std::get_if<Entries>(&*job)) {
                // Entries of a session that failed are dropped: its end has been reported.
                if (entries->session == session && file.IsOpen())
                    problem = file.Write(entries->bytes, state->progressMade);
            } else if (const auto* end = std::get_if<SessionEnd>(&*job)) {
                ended = end->session;
                if (end->session == session)
                    problem = file.Close();
            }
        }
        if (!problem && file.IsOpen() && Clock::now() >= nextCheck) {
            problem = file.CheckStillThere();
            nextCheck = Clock::now() + state->checkInterval;
        }
        if (problem)
            file.Drop();
        ++state->progressMade;

        lock.lock();
        if (job)
            state->waitingBytes -= BytesOf(*job);
        if (problem)
            state->Report(Failure { session, sessionPath, problem->kind, problem->error });
        if (ended)
            state->quietSessions.erase(ended);
        state->progress.notify_all();
    }
    state->ended = true;
    state->progress.notify_all();
}
