#pragma once

#include "conversions/ReplyStatistics.h"

#include <QObject>
#include <QString>

class QLabel;
class SendScheduler;
class TrafficRecord;

// The status bar's word on how long the device takes to answer: the last reply time, and the
// least, median and most of those of the repeat run under way or last ended. A new run starts
// them afresh; single sends change only the last reply.
class ReplyTimesPanel : public QObject
{
    Q_OBJECT
public:
    ReplyTimesPanel(
        QLabel* panel, TrafficRecord* record, SendScheduler* scheduler, QObject* parent = nullptr);

    const ReplyStatistics& RunStatistics() const { return run; }
    // What the panel says, e.g. "Reply 41 ms  ·  run of 20: 38 / 40 / 45 ms".
    QString Text() const;

private:
    void ReplyTimed(int milliseconds, bool ofRepeatRun);

    QLabel* panel;
    ReplyStatistics run;
    int lastMs = 0;
};
