#include "sending/HistoryFileLock.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace {

// QLockFile doubles its pause between tries, from 100 ms: within 2 s that is six tries, so of ten
// copies closing at once some would try only when another holds the lock, and give up. Waiting in
// short slices of its own keeps every copy trying about this often.
constexpr std::chrono::milliseconds TryEvery { 20 };

} // namespace

QString HistoryLockFileName(const QString& historyPath)
{
    return historyPath + QStringLiteral(".lock");
}

HistoryFileLock::HistoryFileLock(const QString& historyPath)
    : lock(HistoryLockFileName(historyPath))
{
    const QDeadlineTimer deadline(LongestWait);
    const auto remaining = [&deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline.remainingTimeAsDuration());
    };
    while (!lock.tryLock(std::min(TryEvery, remaining()))) {
        if (lock.error() != QLockFile::LockFailedError) {
            fault = QStringLiteral("The lock file \"%1\" cannot be created")
                        .arg(HistoryLockFileName(historyPath));
            return;
        }
        if (deadline.hasExpired()) {
            fault = QStringLiteral("The history file \"%1\" stayed locked (\"%2\") for more than "
                                   "%3 s")
                        .arg(historyPath, HistoryLockFileName(historyPath))
                        .arg(LongestWait.count() / 1000);
            return;
        }
    }
}
