/*
 * Turns bytes sent and received into lines of the traffic view and, while a log is active, into
 * log entries. ShowData sends received bytes on to ShowReceivedLine with their arrival time, and
 * gives sent bytes a style from the clock and the display controls. Both paths tell
 * TrafficLineObserver, if one is set, before they end in RecordLine, which appends to the model
 * first and then writes the log.
 */
#include "app/PlimtorTesterForm.h"

#include "app/LocalClock.h"
#include "app/TrafficLog.h"
#include "app/TrafficModel.h"
#include "app/TrafficView.h"
#include "conversions/TrafficLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

namespace {

constexpr QRgb ReceivedColour = 0xFF008000;
constexpr QRgb NoteColour = 0xFF0000C0;

} // namespace

TrafficLineStyle TfrmRS232Tester::CurrentTrafficStyle(
    TrafficLineKind kind, const LocalDateTime& now)
{
    const DisplayMode mode = rdbDecimal->isChecked() ? DisplayMode::Decimal
        : rdbHex->isChecked()                        ? DisplayMode::Hex
                                                     : DisplayMode::Text;
    // An empty stamp means no time is shown; only the time of day is taken from now, never its
    // date.
    std::optional<TimeStamp> stamp;
    if (chkTimeStamp->isChecked())
        stamp = now.time;
    const QRgb colour = kind == TrafficLineKind::Received ? ReceivedColour
        : kind == TrafficLineKind::Note
        ? NoteColour
        : QApplication::palette().color(QPalette::WindowText).rgba();
    return { mode, stamp, colour, kind };
}

void TfrmRS232Tester::ShowData(std::span<const std::uint8_t> data, TrafficDirection direction)
{
    if (data.empty())
        return;
    if (direction == TrafficDirection::Received) {
        // Holds the time if no drain supplies one; it must outlive the call below, because
        // ArrivalTime may return a reference into it.
        std::optional<LocalDateTime> ownTime;
        ShowReceivedLine(data, ArrivalTime(ownTime));
        return;
    }
    const LocalDateTime now = clock->Now();
    const TrafficLineStyle style = CurrentTrafficStyle(TrafficLineKind::Sent, now);
    if (TrafficLineObserver) {
        FormatTrafficLine(data, style.mode, style.stamp, trafficLine);
        TrafficLineObserver(trafficLine, direction);
    }
    std::string entryStart;
    RecordLine(data, style, now, entryStart);
}

const LocalDateTime& TfrmRS232Tester::ArrivalTime(std::optional<LocalDateTime>& ownTime)
{
    // The drain's time is returned by reference, not copied, because ShowReceivedLine compares
    // addresses to recognise it.
    return drainTime ? *drainTime : ownTime.emplace(clock->Now());
}

void TfrmRS232Tester::ShowReceivedLine(
    std::span<const std::uint8_t> data, const LocalDateTime& firstByteTime)
{
    if (data.empty())
        return;
    ++ReceivedLinesShown;
    ReceivedBytesShown += data.size();
    // Lines whose first byte came in the drain under way use its look and log entry start where
    // they lie, which keeps a copy per line off a flood's path.
    const bool ofThisDrain = drainStyle && &firstByteTime == &*drainTime;
    // Filled only for a line from outside the drain, which keeps the style reference below valid
    // until the line is recorded.
    std::optional<TrafficLineStyle> ownStyle;
    if (!ofThisDrain)
        ownStyle = CurrentTrafficStyle(TrafficLineKind::Received, firstByteTime);
    const TrafficLineStyle& style = ofThisDrain ? *drainStyle : *ownStyle;
    if (TrafficLineObserver) {
        FormatTrafficLine(data, style.mode, style.stamp, trafficLine);
        TrafficLineObserver(trafficLine, TrafficDirection::Received);
    }
    std::string ownEntryStart;
    RecordLine(data, style, firstByteTime, ofThisDrain ? drainLogStart : ownEntryStart);
}

void TfrmRS232Tester::RecordLine(std::span<const std::uint8_t> data, const TrafficLineStyle& style,
    const LocalDateTime& now, std::string& entryStart)
{
    traffic->Append(data, style);
    if (!trafficLog->Active())
        return;
    // The start is formatted once and left with the caller, so the second and later lines of a
    // drain find it filled in drainLogStart and skip this step.
    if (entryStart.empty())
        FormatLogEntryStart(now, style.kind, entryStart);
    logEntry = entryStart;
    // The entry has its own date and time, so the view's time stamp is left out.
    if (style.kind == TrafficLineKind::Note)
        logEntry.append(reinterpret_cast<const char*>(data.data()), data.size());
    else
        AppendTrafficTokens(data, style.mode, logEntry);
    logEntry += '\n';
    trafficLog->Write(logEntry);
}

bool TfrmRS232Tester::TrafficViewComplete() const { return traffic->UpToDate(); }

bool TfrmRS232Tester::TrafficViewShowsNewest() const
{
    // PaintedEnd is the number after the newest painted row, so it equals the end number only once
    // the last line has been painted.
    return traffic->UpToDate() && reDataInOut->PaintedEnd() == traffic->EndLineNumber();
}
