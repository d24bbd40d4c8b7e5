/*
 * Plays a fixed byte array into a traffic record in chosen portions, then spins the event loop
 * until the record's model has caught up.
 */
#include "RecordFeed.h"

#include "record/TrafficRecord.h"

#include <QTest>
#include <algorithm>
#include <cstring>

void FeedRecord(TrafficRecord& record, const QByteArray& bytes, qint64 readSize)
{
    qint64 next = 0;
    record.DrainReceived([&](std::uint8_t* buffer, qint64 maximum) {
        const qint64 limit = readSize > 0 ? std::min(readSize, maximum) : maximum;
        // With 10 bytes and a readSize of 4, reads with room enough get 4, 4 and 2; any later one
        // gets 0.
        const qint64 count = std::min(limit, bytes.size() - next);
        std::memcpy(buffer, bytes.constData() + next, std::size_t(count));
        next += count;
        return count;
    });
}

bool WaitUntilShown(const TrafficRecord& record)
{
    return QTest::qWaitFor([&] { return record.ModelComplete(); }, 5000);
}
