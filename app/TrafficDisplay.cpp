#include "app/PlimtorTesterForm.h"

#include "app/LocalClock.h"
#include "app/TrafficView.h"
#include "conversions/TrafficLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

namespace {

constexpr QRgb ReceivedColour = 0xFF008000;

} // namespace

TrafficLineStyle TfrmRS232Tester::CurrentTrafficStyle(TrafficDirection direction)
{
    const DisplayMode mode = rdbDecimal->isChecked() ? DisplayMode::Decimal
        : rdbHex->isChecked()                        ? DisplayMode::Hex
                                                     : DisplayMode::Text;
    std::optional<TimeStamp> stamp;
    if (chkTimeStamp->isChecked())
        stamp = clock->Now();
    const QRgb colour = direction == TrafficDirection::Received
        ? ReceivedColour
        : QApplication::palette().color(QPalette::WindowText).rgba();
    return { mode, stamp, colour };
}

void TfrmRS232Tester::ShowData(std::span<const std::uint8_t> data, TrafficDirection direction)
{
    if (data.empty())
        return;
    if (direction == TrafficDirection::Received) {
        ++ReceivedLinesShown;
        ReceivedBytesShown += data.size();
    }
    // Lines of a drain use its look where it lies, which keeps a copy per line off a flood's path.
    std::optional<TrafficLineStyle> ownStyle;
    if (direction != TrafficDirection::Received || !drainStyle)
        ownStyle = CurrentTrafficStyle(direction);
    const TrafficLineStyle& style = ownStyle ? *ownStyle : *drainStyle;
    if (TrafficLineObserver) {
        FormatTrafficLine(data, style.mode, style.stamp, trafficLine);
        TrafficLineObserver(trafficLine, direction);
    }
    traffic->Append(data, style);
}

bool TfrmRS232Tester::TrafficViewComplete() const { return traffic->Complete(); }
