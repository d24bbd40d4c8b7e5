#include "app/PlimtorTesterForm.h"

#include "conversions/TrafficLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTime>

namespace {

const QColor ReceivedColour(0, 128, 0);

} // namespace

void TfrmRS232Tester::ShowData(std::span<const std::uint8_t> data, TrafficDirection direction)
{
    if (data.empty())
        return;
    const DisplayMode mode = rdbDecimal->isChecked() ? DisplayMode::Decimal
        : rdbHex->isChecked()                        ? DisplayMode::Hex
                                                     : DisplayMode::Text;
    std::optional<TimeStamp> stamp;
    if (chkTimeStamp->isChecked()) {
        const QTime now = QTime::currentTime();
        stamp = TimeStamp { now.hour(), now.minute(), now.second(), now.msec() };
    }
    FormatTrafficLine(data, mode, stamp, trafficLine);

    QTextCharFormat format;
    format.setForeground(direction == TrafficDirection::Received
            ? ReceivedColour
            : QApplication::palette().color(QPalette::WindowText));

    // A reader scrolled up keeps the place; otherwise the view follows the newest line.
    QScrollBar* scrollBar = reDataInOut->verticalScrollBar();
    const bool followEnd = scrollBar->value() == scrollBar->maximum();
    QTextCursor cursor(reDataInOut->document());
    cursor.movePosition(QTextCursor::End);
    if (!reDataInOut->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(
        QString::fromLatin1(trafficLine.data(), qsizetype(trafficLine.size())), format);
    if (followEnd)
        scrollBar->setValue(scrollBar->maximum());
}
