#include "app/PlimtorTesterForm.h"

#include "links/ModemLines.h"
#include "links/SerialPortComponent.h"

#include <QLabel>
#include <QTimer>
#include <QVariant>

namespace {

// Shows one line as on, off or unavailable; the look changes only when the state does.
void ShowModemLine(QLabel* indicator, std::optional<bool> on)
{
    const char* state = !on ? "unavailable" : *on ? "on" : "off";
    if (indicator->property("lineState").toString() == QLatin1String(state))
        return;
    indicator->setProperty("lineState", QLatin1String(state));
    indicator->setEnabled(on.has_value());
    indicator->setStyleSheet(
        on && *on ? QStringLiteral("background-color: #00c000; color: black;") : QString());
    indicator->setToolTip(
        on ? QStringLiteral("%1 %2").arg(indicator->text(), QLatin1String(state))
           : QStringLiteral("%1 unavailable: this line has no modem lines").arg(indicator->text()));
}

} // namespace

void TfrmRS232Tester::BindModemLineHandlers()
{
    Bind(tmrModemLines, &QTimer::timeout, &TfrmRS232Tester::tmrModemLinesTimer);
}

void TfrmRS232Tester::UpdateModemWatch()
{
    const qintptr handle = ComPort1->Connected() ? ComPort1->Line().handle() : -1;
    if (handle == modemWatchHandle)
        return;
    modemWatchHandle = handle;
    tmrModemLines->stop();
    lineErrorsAtOpen.reset();
    sbLineErrorPanel->hide();
    modemLinesRow->setVisible(handle >= 0);
    if (handle < 0)
        return;
    lineErrorsAtOpen = ReadLineErrorCounts(int(handle));
    for (QLabel* indicator : { lblCTS, lblDSR, lblDCD, lblRI })
        indicator->setProperty("lineState", QVariant());
    tmrModemLinesTimer();
    // A line with neither modem lines nor error counts has nothing to follow.
    if (lblCTS->isEnabled() || lineErrorsAtOpen)
        tmrModemLines->start();
}

void TfrmRS232Tester::tmrModemLinesTimer()
{
    // A port closed or reopened since the last look is watched afresh: its old descriptor may
    // name something else by now.
    if (!ComPort1->Connected() || ComPort1->Line().handle() != modemWatchHandle) {
        UpdateModemWatch();
        return;
    }
    const int handle = int(modemWatchHandle);
    const std::optional<ModemLineState> lines = ReadModemLines(handle);
    ShowModemLine(lblCTS, lines ? std::optional(lines->cts) : std::nullopt);
    ShowModemLine(lblDSR, lines ? std::optional(lines->dsr) : std::nullopt);
    ShowModemLine(lblDCD, lines ? std::optional(lines->dcd) : std::nullopt);
    ShowModemLine(lblRI, lines ? std::optional(lines->ri) : std::nullopt);
    if (!lineErrorsAtOpen)
        return;
    if (const std::optional<LineErrorCounts> counts = ReadLineErrorCounts(handle)) {
        sbLineErrorPanel->setText(
            QString::fromStdString(DescribeLineErrors(*counts, *lineErrorsAtOpen)));
        sbLineErrorPanel->show();
    }
}
