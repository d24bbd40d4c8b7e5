#include "app/ReplyTimesPanel.h"

#include "record/TrafficRecord.h"
#include "sending/SendScheduler.h"

#include <QLabel>

namespace {

QString Milliseconds(double milliseconds)
{
    // A median between two whole milliseconds keeps its half.
    return QString::number(milliseconds, 'f', milliseconds == double(qint64(milliseconds)) ? 0 : 1);
}

} // namespace

ReplyTimesPanel::ReplyTimesPanel(
    QLabel* replyPanel, TrafficRecord* record, SendScheduler* scheduler, QObject* parent)
    : QObject(parent)
    , panel(replyPanel)
{
    connect(record, &TrafficRecord::ReplyTimed, this, &ReplyTimesPanel::ReplyTimed);
    connect(scheduler, &SendScheduler::RepeatRunChanged, this, [this](bool active) {
        if (!active)
            return;
        run.Clear();
        if (panel->isVisible())
            panel->setText(Text());
    });
}

void ReplyTimesPanel::ReplyTimed(int milliseconds, bool ofRepeatRun)
{
    lastMs = milliseconds;
    if (ofRepeatRun)
        run.Add(milliseconds);
    panel->setText(Text());
    panel->show();
}

QString ReplyTimesPanel::Text() const
{
    QString text = QStringLiteral("Reply %1 ms").arg(lastMs);
    if (run.Count() == 0)
        return text;
    const std::optional<double> median = run.Median();
    return text
        + QStringLiteral("  ·  run of %1: %2 / %3 / %4 ms")
              .arg(run.Count())
              .arg(run.Minimum())
              .arg(median ? Milliseconds(*median)
                          : QStringLiteral("> %1").arg(ReplyStatistics::ExactUpToMs))
              .arg(run.Maximum());
}
