/*
 * Polls a descriptor on a timer and signals only differences from the last look. Watch resets the
 * remembered state and takes the error counts at open as the baseline; OnTick reads the lines
 * first, then the errors measured against that baseline.
 */
#include "links/ModemLineWatch.h"

ModemLineWatch::ModemLineWatch(QObject* parent)
    : QObject(parent)
{
    tmrModemLines.setObjectName(QStringLiteral("tmrModemLines"));
    tmrModemLines.setParent(this);
    // A change shows within 50 ms; the timer is no faster than that promise needs.
    tmrModemLines.setInterval(50);
    tmrModemLines.setTimerType(Qt::PreciseTimer);
    connect(&tmrModemLines, &QTimer::timeout, this, &ModemLineWatch::OnTick);
}

void ModemLineWatch::Watch(int handle)
{
    if (handle == descriptor)
        return;
    descriptor = handle;
    tmrModemLines.stop();
    errorsAtOpen.reset();
    // Makes the first tick say LinesChanged even when the new port's lines equal those remembered
    // from the previous one.
    linesKnown = false;
    lastErrors.clear();
    if (handle < 0) {
        emit ErrorsChanged(QString());
        return;
    }
    errorsAtOpen = ReadLineErrorCounts(handle);
    // Looks at once rather than after 50 ms, and fills lastLines, which the test below reads.
    OnTick();
    // A line with neither modem lines nor error counts has nothing to follow.
    if (lastLines || errorsAtOpen)
        tmrModemLines.start();
}

void ModemLineWatch::OnTick()
{
    if (descriptor < 0)
        return;
    const std::optional<ModemLineState> lines = ReadModemLines(descriptor);
    if (!linesKnown || lines != lastLines) {
        linesKnown = true;
        lastLines = lines;
        emit LinesChanged(lines);
    }
    if (!errorsAtOpen)
        return;
    if (const std::optional<LineErrorCounts> counts = ReadLineErrorCounts(descriptor)) {
        const QString text = QString::fromStdString(DescribeLineErrors(*counts, *errorsAtOpen));
        if (text != lastErrors) {
            lastErrors = text;
            emit ErrorsChanged(text);
        }
    }
}
