/*
 * Turns milliseconds since the epoch into a local date and time, keeping a local midnight between
 * calls and asking Qt again when it may be stale.
 */
#include "record/LocalClock.h"

#include <QDateTime>

namespace {

constexpr qint64 MsPerDay = 24 * 60 * 60 * 1000;
constexpr qint64 LookUpIntervalMs = 1000;

} // namespace

LocalDateTime LocalClock::Now() { return At(QDateTime::currentMSecsSinceEpoch()); }

LocalDateTime LocalClock::At(qint64 nowMs)
{
    qint64 msOfDay = nowMs - localMidnightMs;
    if (!lookedUp || nowMs < lookedUpAtMs || nowMs - lookedUpAtMs >= LookUpIntervalMs || msOfDay < 0
        || msOfDay >= MsPerDay) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime);
        msOfDay = local.time().msecsSinceStartOfDay();
        localDate = local.date();
        // Counted back by the clock reading, not from true midnight: once clocks have jumped from
        // 02:00 to 03:00, this lies an hour before it.
        localMidnightMs = nowMs - msOfDay;
        lookedUpAtMs = nowMs;
        lookedUp = true;
    }
    const int ms = static_cast<int>(msOfDay);
    return LocalDateTime { localDate.year(), localDate.month(), localDate.day(),
        TimeStamp { ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000 } };
}
