#include "app/PlimtorTesterForm.h"

#include "app/LocalClock.h"
#include "app/TrafficView.h"
#include "conversions/TrafficLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

namespace {

const QColor ReceivedColour(0, 128, 0);

} // namespace

void TfrmRS232Tester::ShowData(std::span<const std::uint8_t> data, TrafficDirection direction)
{
    if (data.empty())
        return;
    if (direction == TrafficDirection::Received) {
        ++ReceivedLinesShown;
        ReceivedBytesShown += data.size();
    }
    const DisplayMode mode = rdbDecimal->isChecked() ? DisplayMode::Decimal
        : rdbHex->isChecked()                        ? DisplayMode::Hex
                                                     : DisplayMode::Text;
    std::optional<TimeStamp> stamp;
    if (chkTimeStamp->isChecked())
        stamp = clock->Now();
    FormatTrafficLine(data, mode, stamp, trafficLine);
    if (TrafficLineObserver)
        TrafficLineObserver(trafficLine, direction);

    traffic->Append(trafficLine,
        direction == TrafficDirection::Received
            ? ReceivedColour
            : QApplication::palette().color(QPalette::WindowText));
}
