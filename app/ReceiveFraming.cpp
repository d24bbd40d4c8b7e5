#include "app/PlimtorTesterForm.h"

#include "app/LocalClock.h"
#include "app/TrafficModel.h"
#include "conversions/IntegerText.h"
#include "conversions/SendTextEncoder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

void TfrmRS232Tester::BindTrafficHandlers()
{
    Bind(tmrRead, &QTimer::timeout, &TfrmRS232Tester::tmrReadTimer);
    Bind(chkUseDelimiter, &QCheckBox::toggled, &TfrmRS232Tester::chkUseDelimiterClick);
    Bind(cbPauseFrom, &QComboBox::currentIndexChanged, &TfrmRS232Tester::cbPauseFromChange);
    BindLeave(edtDelimiter, &TfrmRS232Tester::edtDelimiterExit);
    BindLeave(edtMaxLength, &TfrmRS232Tester::edtMaxLengthExit);
}

void TfrmRS232Tester::AccumulateReceived(std::span<const std::uint8_t> data)
{
    RestartReadTimer(FrameReceived(data));
}

bool TfrmRS232Tester::FrameReceived(std::span<const std::uint8_t> data)
{
    std::optional<LocalDateTime> ownTime;
    const LocalDateTime& now = ArrivalTime(ownTime);
    // A line stamps the time its first byte was read, however it ends: the first line to end here
    // may have begun in an earlier chunk.
    bool carriedOver = Receiver.PendingCount() > 0;
    const FramingSettings settings { UseDelimiter, Delimiter, MaxLength };
    const bool finishedLine =
        Receiver.Accumulate(data, settings, [&](std::span<const std::uint8_t> line) {
            ShowReceivedLine(line, carriedOver ? pendingLineTime : now);
            carriedOver = false;
        });
    if (Receiver.PendingCount() > 0 && !carriedOver)
        pendingLineTime = now;
    return finishedLine;
}

void TfrmRS232Tester::RestartReadTimer(bool finishedLine)
{
    switch (NextPauseStep(
        ReadPauseFrom, Receiver.PendingCount() > 0, finishedLine, tmrRead->isActive())) {
    case PauseStep::Stop:
        tmrRead->stop();
        break;
    case PauseStep::Restart:
        tmrRead->start();
        break;
    case PauseStep::Keep:
        break;
    }
}

void TfrmRS232Tester::DrainReceived(const std::function<qint64(std::uint8_t*, qint64)>& read)
{
    // Everything the link holds is taken in 512-byte steps, so no byte waits for the next arrival,
    // and the lines go into the view as one batch. The steps follow each other at once, so the
    // pause timer is set once for all of them, and the lines share one look and one time stamp:
    // all those bytes were waiting at the same moment.
    constexpr qint64 readChunk = 512;
    const TrafficModel::Batch batch(*traffic);
    drainTime = clock->Now();
    drainStyle = CurrentTrafficStyle(TrafficLineKind::Received, *drainTime);
    drainLogStart.clear();
    const auto forgetStyle = qScopeGuard([this] {
        drainStyle.reset();
        drainTime.reset();
    });
    ReadBuf.resize(readChunk);
    qint64 count = 0;
    bool finishedLine = false;
    while ((count = read(ReadBuf.data(), readChunk)) > 0) {
        LinkBytesReceived += static_cast<std::uint64_t>(count);
        finishedLine |= FrameReceived(std::span(ReadBuf.data(), static_cast<std::size_t>(count)));
    }
    RestartReadTimer(finishedLine);
}

void TfrmRS232Tester::tmrReadTimer()
{
    tmrRead->stop();
    Receiver.Flush(
        [this](std::span<const std::uint8_t> line) { ShowReceivedLine(line, pendingLineTime); });
}

void TfrmRS232Tester::chkUseDelimiterClick() { UseDelimiter = chkUseDelimiter->isChecked(); }

void TfrmRS232Tester::cbPauseFromChange()
{
    ReadPauseFrom = cbPauseFrom->currentIndex() == 1 ? PauseFrom::LastByte : PauseFrom::FirstByte;
}

void TfrmRS232Tester::edtDelimiterExit()
{
    // A field shorter than two characters is read as if padded on the left with "0".
    const QByteArray text = edtDelimiter->text().toLatin1().left(2).rightJustified(2, '0');
    Delimiter = HexPairToByte(text[0], text[1]);
    edtDelimiter->setText(QStringLiteral("%1").arg(Delimiter, 2, 16, QLatin1Char('0')).toUpper());
}

void TfrmRS232Tester::edtMaxLengthExit()
{
    constexpr std::int32_t longest = ReceiveFramer::LongestLine;
    const std::int32_t value = ParseInteger(edtMaxLength->text().toStdString()).value_or(longest);
    MaxLength = value <= 0 || value > longest ? longest : value;
    edtMaxLength->setText(QString::number(MaxLength));
}
