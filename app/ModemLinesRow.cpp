/*
 * Shows four modem lines as small labels in a row that can move between layouts. Show hands each
 * label its state through ShowModemLine, which keeps the last one in the label's lineState
 * property and restyles only on a change. Showing states and showing the row are separate: the row
 * starts hidden, and Show does not make it visible.
 */
#include "app/ModemLinesRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVariant>

namespace {

QLabel* Indicator(const char* line)
{
    auto* indicator = new QLabel(QLatin1String(line));
    indicator->setObjectName(QStringLiteral("lbl") + QLatin1String(line));
    indicator->setAlignment(Qt::AlignCenter);
    indicator->setFrameShape(QFrame::StyledPanel);
    return indicator;
}

// Shows one line as on, off or unavailable; the look changes only when the state does.
void ShowModemLine(QLabel* indicator, std::optional<bool> on)
{
    const char* state = !on ? "unavailable" : *on ? "on" : "off";
    // A new label has no lineState, which reads as an empty string, so the first call goes
    // through.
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

ModemLinesRow::ModemLinesRow(QWidget* parent)
    : QWidget(parent)
    , lblCTS(Indicator("CTS"))
    , lblDSR(Indicator("DSR"))
    , lblDCD(Indicator("DCD"))
    , lblRI(Indicator("RI"))
{
    setObjectName(QStringLiteral("modemLinesRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QLabel* indicator : { lblCTS, lblDSR, lblDCD, lblRI })
        layout->addWidget(indicator);
    hide();
}

void ModemLinesRow::Show(const std::optional<ModemLineState>& lines)
{
    ShowModemLine(lblCTS, lines ? std::optional(lines->cts) : std::nullopt);
    ShowModemLine(lblDSR, lines ? std::optional(lines->dsr) : std::nullopt);
    ShowModemLine(lblDCD, lines ? std::optional(lines->dcd) : std::nullopt);
    ShowModemLine(lblRI, lines ? std::optional(lines->ri) : std::nullopt);
}

void ModemLinesRow::MoveInto(QHBoxLayout* row, int index)
{
    // Already in that row, it keeps its place and index is ignored.
    if (holder == row)
        return;
    // The layout that held the row last must still exist here, as it is asked to let go of it;
    // before the first move there is none.
    if (holder)
        holder->removeWidget(this);
    row->insertWidget(index, this);
    holder = row;
}
