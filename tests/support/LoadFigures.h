#pragma once

#include "ShownBytes.h"

#include <QObject>
#include <QtGlobal>
#include <cstdint>

class TrafficModel;

// How big a flood is: TESTER_LOAD_MB mebibytes, 50 unless set.
qint64 LoadBytes();

// The descriptors this process holds open.
int OpenDescriptors();

// The CPU time this process uses while its event loop runs for ms milliseconds: a busy loop
// shows here.
qint64 CpuMsWhileWaiting(int ms);

// Follows a traffic model while it lives and decodes each received line as it becomes a row, in
// order, including lines the view drops later. Traffic lines are numbered: if a line never becomes
// a row, that is recorded as a gap.
class ReceivedLineTap : public QObject
{
public:
    explicit ReceivedLineTap(const TrafficModel& model);

    const ShownBytes& Shown() const { return shown; }
    // Whether a line went by without being seen.
    bool Gap() const { return gap; }

private:
    void Take(int firstRow, int lastRow);

    const TrafficModel& model;
    ShownBytes shown;
    std::uint64_t nextLine = 0;
    bool gap = false;
};
