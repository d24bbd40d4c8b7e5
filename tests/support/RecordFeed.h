#pragma once

#include <QByteArray>

class TrafficRecord;

// Hands bytes to the record as a link does when they arrive: through DrainReceived, which reads
// until nothing is left. readSize is the most one read gives, as a driver hands a burst over in
// pieces; 0 gives each read as much as it asks for.
void FeedRecord(TrafficRecord& record, const QByteArray& bytes, qint64 readSize = 0);

// The lines a drain finishes become rows of the view at the model's next publication, a frame
// later: waits for that. False when it takes more than a few seconds.
[[nodiscard]] bool WaitUntilShown(const TrafficRecord& record);
