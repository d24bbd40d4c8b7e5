/*
 * Shows the latest reply time and, once a repeat run has replies, their count, least, median and
 * most. The record's ReplyTimed signal adds a time and shows the panel, which stays hidden until
 * the first. A starting run clears the figures; the end of a run leaves them to be read.
 */
#include "app/ReplyTimesPanel.h"

#include "record/TrafficRecord.h"
#include "sending/SendScheduler.h"

namespace {

// So 40.0 is shown as "40" and 40.5 as "40.5".
QString Milliseconds(double milliseconds)
{
    // A median between two whole milliseconds keeps its half.
    return QString::number(milliseconds, 'f', milliseconds == double(qint64(milliseconds)) ? 0 : 1);
}

} // namespace

ReplyTimesPanel::ReplyTimesPanel(TrafficRecord* record, SendScheduler* scheduler)
    : StatusPanel(QStringLiteral("Reply 40 ms  ·  run of 20: 38 / 40 / 45 ms"))
{
    setObjectName(QStringLiteral("sbReplyPanel"));
    setToolTip(QStringLiteral(
        "The time from the first byte of the last message sent to the first line received after "
        "it, and the least, median and most of those of the repeat run"));
    hide();
    connect(record, &TrafficRecord::ReplyTimed, this, &ReplyTimesPanel::ReplyTimed);
    connect(scheduler, &SendScheduler::RepeatRunChanged, this, [this](bool active) {
        if (!active)
            return;
        run.Clear();
        // While the panel is hidden there may be no reply to show yet; ReplyTimed sets the text
        // when one comes.
        if (isVisible())
            setText(Text());
    });
}

void ReplyTimesPanel::ReplyTimed(int milliseconds, bool ofRepeatRun)
{
    lastMs = milliseconds;
    if (ofRepeatRun)
        run.Add(milliseconds);
    setText(Text());
    show();
}

QString ReplyTimesPanel::Text() const
{
    QString text = QStringLiteral("Reply %1 ms").arg(lastMs);
    if (run.Count() == 0)
        return text;
    // Without an exact median, the text gives only the bound it lies above.
    const std::optional<double> median = run.Median();
    return text
        + QStringLiteral("  ·  run of %1: %2 / %3 / %4 ms")
              .arg(run.Count())
              .arg(run.Minimum())
              .arg(median ? Milliseconds(*median)
                          : QStringLiteral("> %1").arg(ReplyStatistics::ExactUpToMs))
              .arg(run.Maximum());
}
