#pragma once

#include <QLockFile>
#include <QString>
#include <chrono>

// Copies of the tester in one folder take turns at the history file: each reads, merges and writes
// it while holding a lock file beside it, so that copies closing together (as at a log-out) keep
// every entry. The lock is waited for at most LongestWait, so that no close hangs on it; a lock
// left by a process that has ended is taken over at once.
class HistoryFileLock
{
public:
    static constexpr std::chrono::milliseconds LongestWait { 2000 };

    // Takes the lock for the history file at historyPath, waiting for it at most LongestWait.
    explicit HistoryFileLock(const QString& historyPath);
    HistoryFileLock(const HistoryFileLock&) = delete;
    HistoryFileLock& operator=(const HistoryFileLock&) = delete;

    bool Held() const { return fault.isEmpty(); }
    // Why the lock is not held, a sentence for the user without its full stop; empty while it is.
    const QString& Fault() const { return fault; }

private:
    QLockFile lock;
    QString fault;
};

// The lock file beside the history file at historyPath.
QString HistoryLockFileName(const QString& historyPath);
