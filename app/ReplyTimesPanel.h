#pragma once

#include "app/StatusPanel.h"
#include "conversions/ReplyStatistics.h"

#include <QString>

class SendScheduler;
class TrafficRecord;

// The status bar's word on how long the device takes to answer: the last reply time, and the
// least, median and most of those of the repeat run under way or last ended. A new run starts
// them afresh; single sends change only the last reply. Hidden until the first reply is timed.
class ReplyTimesPanel : public StatusPanel
{
    Q_OBJECT
public:
    ReplyTimesPanel(TrafficRecord* record, SendScheduler* scheduler);

    const ReplyStatistics& RunStatistics() const { return run; }
    // What the panel says, e.g. "Reply 41 ms  ·  run of 20: 38 / 40 / 45 ms".
    QString Text() const;

private:
    void ReplyTimed(int milliseconds, bool ofRepeatRun);

    ReplyStatistics run;
    int lastMs = 0;
};
