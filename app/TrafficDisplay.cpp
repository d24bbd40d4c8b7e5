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
    const bool received = direction == TrafficDirection::Received;
    if (received) {
        ++ReceivedLinesShown;
        ReceivedBytesShown += data.size();
    }
    // Lines of a drain use its time and look where they lie, which keeps a copy per line off a
    // flood's path.
    if (received && drainStyle) {
        if (TrafficLineObserver) {
            FormatTrafficLine(data, drainStyle->mode, drainStyle->stamp, trafficLine);
            TrafficLineObserver(trafficLine, direction);
        }
        RecordLine(data, *drainStyle, *drainTime, drainLogStart);
        return;
    }
    const LocalDateTime now = clock->Now();
    const TrafficLineStyle style =
        CurrentTrafficStyle(received ? TrafficLineKind::Received : TrafficLineKind::Sent, now);
    if (TrafficLineObserver) {
        FormatTrafficLine(data, style.mode, style.stamp, trafficLine);
        TrafficLineObserver(trafficLine, direction);
    }
    std::string entryStart;
    RecordLine(data, style, now, entryStart);
}

void TfrmRS232Tester::RecordLine(std::span<const std::uint8_t> data, const TrafficLineStyle& style,
    const LocalDateTime& now, std::string& entryStart)
{
    traffic->Append(data, style);
    if (!trafficLog->Active())
        return;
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
    return traffic->UpToDate() && reDataInOut->PaintedEnd() == traffic->EndLineNumber();
}
