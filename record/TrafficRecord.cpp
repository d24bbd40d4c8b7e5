#include "record/TrafficRecord.h"

#include "record/LocalClock.h"
#include "record/TrafficLog.h"
#include "record/TrafficModel.h"

#include <QMetaMethod>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

constexpr std::uint32_t ReceivedColour = 0xFF008000;
constexpr std::uint32_t NoteColour = 0xFF0000C0;
constexpr std::uint32_t LinkColour = 0xFFA0522D;

// A time between two lines as the stamps and the log hold it.
std::int32_t ElapsedMs(std::int64_t from, std::int64_t to)
{
    constexpr std::int64_t longest = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::clamp(to - from, -longest, longest));
}

const QMetaMethod& ReceivedLineSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&TrafficRecord::ReceivedLine);
    return signal;
}

const QMetaMethod& ReceivedBytesSignal()
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&TrafficRecord::ReceivedBytes);
    return signal;
}

QByteArray CopyOf(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

TrafficRecord::TrafficRecord(QObject* parent, std::shared_ptr<const TrafficClock> trafficClock)
    : QObject(parent)
    , traffic(new TrafficModel(TrafficLineCap, TrafficByteBudget, this))
    , trafficLog(new TrafficLog(this))
    , tmrRead(new QTimer(this))
    , clock(std::move(trafficClock))
    , localClock(std::make_unique<LocalClock>())
{
    setObjectName(QStringLiteral("trafficRecord"));
    tmrRead->setObjectName(QStringLiteral("tmrRead"));
    tmrRead->setInterval(300);
    // A coarse timer may fire 5 % early; the pause is promised to the user.
    tmrRead->setTimerType(Qt::PreciseTimer);
    connect(tmrRead, &QTimer::timeout, this, &TrafficRecord::OnPauseEnded);
    connect(trafficLog, &TrafficLog::Failed, this, &TrafficRecord::LogFailed);
}

TrafficRecord::~TrafficRecord()
{
    // Bytes that reached the tester reach the log, even when the window closes inside the pause.
    EndWaitingLine();
    // The log writes out what waits as it goes; a failure then has no one left to tell.
    trafficLog->disconnect(this);
    delete trafficLog;
}

void TrafficRecord::SetDisplay(DisplayMode mode, bool stamp)
{
    displayMode = mode;
    timeStamp = stamp;
}

void TrafficRecord::SetStampMode(StampMode mode) { traffic->SetStampMode(mode); }

void TrafficRecord::SetFraming(const FramingSettings& settings) { framing = settings; }

void TrafficRecord::SetPauseFrom(PauseFrom from) { pauseFrom = from; }

void TrafficRecord::SetPauseMs(int milliseconds) { tmrRead->setInterval(milliseconds); }

TrafficLineStyle TrafficRecord::CurrentStyle(TrafficLineKind kind, const LocalDateTime& now) const
{
    const std::uint32_t colour = kind == TrafficLineKind::Received ? ReceivedColour
        : kind == TrafficLineKind::Note                            ? NoteColour
        : kind == TrafficLineKind::Link                            ? LinkColour
                                                                   : sentColour;
    return { displayMode, now.time, timeStamp, colour, kind };
}

TrafficRecord::LineTime TrafficRecord::TimeOf(const ClockReading& reading)
{
    return { localClock->At(reading.wallMs), reading.steadyMs };
}

const TrafficRecord::LineTime& TrafficRecord::ArrivalTime(std::optional<LineTime>& ownTime)
{
    return drainTime ? *drainTime : ownTime.emplace(TimeOf(clock->Now()));
}

std::int32_t TrafficRecord::ReplyTime(std::int64_t steadyMs) const
{
    if (latestSend && latestSend->steadyMs <= steadyMs)
        return ElapsedMs(latestSend->steadyMs, steadyMs);
    if (earlierSend && earlierSend->steadyMs <= steadyMs)
        return ElapsedMs(earlierSend->steadyMs, steadyMs);
    return NoElapsed;
}

void TrafficRecord::SendBegan(const ClockReading& firstByte, bool ofRepeatRun)
{
    if (latestSend && firstByte.steadyMs <= latestSend->steadyMs)
        return;
    earlierSend = latestSend;
    latestSend = SendStart { firstByte.steadyMs, ofRepeatRun };
    replyAwaited = true;
}

void TrafficRecord::DrainReceived(const std::function<qint64(std::uint8_t*, qint64)>& read)
{
    // Everything the link holds is taken in steps of up to 64 KiB, so no byte waits for the next
    // arrival, and the lines go into the view as one batch. The steps follow each other at once, so
    // the pause timer is set once for all of them, and the lines share one look and one time stamp:
    // all those bytes were there within the moment the drain takes. Large steps keep a flood's
    // lines from straddling two of them, which would cost each such line a look and a log entry
    // start of its own.
    constexpr qint64 readChunk = 64 * 1024;
    const TrafficModel::Batch batch(*traffic);
    drainTime = TimeOf(clock->Now());
    drainStyle = CurrentStyle(TrafficLineKind::Received, drainTime->local);
    drainStyle->sinceSentMs = ReplyTime(drainTime->steadyMs);
    drainLogStart.clear();
    // Asked once a drain, not once a line: a flood's lines are many.
    drainLinesHeard = Heard(ReceivedLineSignal());
    const auto forgetStyle = qScopeGuard([this] {
        drainStyle.reset();
        drainTime.reset();
    });
    ReadBuf.resize(readChunk);
    const bool bytesHeard = Heard(ReceivedBytesSignal());
    QByteArray drained;
    qint64 count = 0;
    bool finishedLine = false;
    while ((count = read(ReadBuf.data(), readChunk)) > 0) {
        bytesRead += std::uint64_t(count);
        const std::span<const std::uint8_t> chunk(ReadBuf.data(), std::size_t(count));
        if (bytesHeard)
            drained.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
        finishedLine |= FrameReceived(chunk);
    }
    RestartReadTimer(finishedLine);
    TellWaitingLine();
    if (!drained.isEmpty())
        emit ReceivedBytes(drained);
}

void TrafficRecord::TellWaitingLine()
{
    // A prompt seldom ends with the delimiter: it is told while its line still grows.
    if (Receiver.PendingCount() == 0 || !Heard(ReceivedLineSignal()))
        return;
    emit ReceivedLine(CopyOf(Receiver.Pending()), false);
}

void TrafficRecord::ShowSentStream(
    std::span<const std::uint8_t> data, const ClockReading& firstByte)
{
    const TrafficModel::Batch batch(*traffic);
    // A file's bytes are a send like any other: what comes back is timed from them.
    SendBegan(firstByte, false);
    const LineTime now = TimeOf(firstByte);
    bool carriedOver = sentStream.PendingCount() > 0;
    std::string entryStart;
    TrafficLineStyle style = CurrentStyle(TrafficLineKind::Sent, now.local);
    sentStream.Accumulate(data, framing, [&](std::span<const std::uint8_t> line) {
        if (carriedOver) {
            std::string ownEntryStart;
            TrafficLineStyle ownStyle =
                CurrentStyle(TrafficLineKind::Sent, sentStreamLineTime.local);
            RecordLine(line, ownStyle, sentStreamLineTime, ownEntryStart);
            carriedOver = false;
            return;
        }
        RecordLine(line, style, now, entryStart);
    });
    if (sentStream.PendingCount() > 0 && !carriedOver)
        sentStreamLineTime = now;
}

void TrafficRecord::EndSentStream(bool cut)
{
    sentStream.Flush([&](std::span<const std::uint8_t> line) {
        std::string entryStart;
        TrafficLineStyle style = CurrentStyle(
            cut ? TrafficLineKind::SentCut : TrafficLineKind::Sent, sentStreamLineTime.local);
        RecordLine(line, style, sentStreamLineTime, entryStart);
    });
}

bool TrafficRecord::FrameReceived(std::span<const std::uint8_t> data)
{
    std::optional<LineTime> ownTime;
    const LineTime& now = ArrivalTime(ownTime);
    // A line stamps the time its first byte was read, however it ends: the first line to end here
    // may have begun in an earlier chunk.
    bool carriedOver = Receiver.PendingCount() > 0;
    const bool finishedLine =
        Receiver.Accumulate(data, framing, [&](std::span<const std::uint8_t> line) {
            ShowReceivedLine(line, carriedOver ? pendingLineTime : now);
            carriedOver = false;
        });
    if (Receiver.PendingCount() > 0 && !carriedOver)
        pendingLineTime = now;
    return finishedLine;
}

void TrafficRecord::RestartReadTimer(bool finishedLine)
{
    switch (
        NextPauseStep(pauseFrom, Receiver.PendingCount() > 0, finishedLine, tmrRead->isActive())) {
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

void TrafficRecord::OnPauseEnded() { EndWaitingLine(); }

void TrafficRecord::EndWaitingLine()
{
    tmrRead->stop();
    Receiver.Flush(
        [this](std::span<const std::uint8_t> line) { ShowReceivedLine(line, pendingLineTime); });
}

void TrafficRecord::ShowReceivedLine(
    std::span<const std::uint8_t> data, const LineTime& firstByteTime)
{
    if (data.empty())
        return;
    ++receivedLinesShown;
    receivedBytesShown += data.size();
    // Lines whose first byte came in the drain under way use its look and log entry start where
    // they lie, which keeps a copy per line off a flood's path.
    const bool ofThisDrain = drainStyle && &firstByteTime == &*drainTime;
    std::optional<TrafficLineStyle> ownStyle;
    if (!ofThisDrain) {
        ownStyle = CurrentStyle(TrafficLineKind::Received, firstByteTime.local);
        ownStyle->sinceSentMs = ReplyTime(firstByteTime.steadyMs);
    }
    TrafficLineStyle& style = ofThisDrain ? *drainStyle : *ownStyle;
    std::string ownEntryStart;
    RecordLine(data, style, firstByteTime, ofThisDrain ? drainLogStart : ownEntryStart);
    // A line that began before the latest send is no reply to it.
    if (replyAwaited && firstByteTime.steadyMs >= latestSend->steadyMs) {
        replyAwaited = false;
        emit ReplyTimed(style.sinceSentMs, latestSend->ofRepeatRun);
    }
    if (ofThisDrain ? drainLinesHeard : Heard(ReceivedLineSignal()))
        emit ReceivedLine(CopyOf(data), true);
}

void TrafficRecord::ShowSent(
    std::span<const std::uint8_t> data, bool cut, std::optional<ClockReading> firstByte)
{
    if (data.empty())
        return;
    const ClockReading reading = firstByte ? *firstByte : clock->Now();
    SendBegan(reading, false);
    const LineTime time = TimeOf(reading);
    TrafficLineStyle style =
        CurrentStyle(cut ? TrafficLineKind::SentCut : TrafficLineKind::Sent, time.local);
    std::string entryStart;
    RecordLine(data, style, time, entryStart);
}

QString TrafficRecord::AsOneLine(QString text)
{
    for (QChar& character : text)
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char(' ');
    return text;
}

void TrafficRecord::AddNote(const QString& text) { AddTextLine(text, TrafficLineKind::Note); }

void TrafficRecord::AddLinkEvent(const QString& text) { AddTextLine(text, TrafficLineKind::Link); }

void TrafficRecord::AddTextLine(const QString& text, TrafficLineKind kind)
{
    const QString note = AsOneLine(text);
    if (note.trimmed().isEmpty())
        return;
    const QByteArray bytes = note.toUtf8();
    const LineTime now = TimeOf(clock->Now());
    TrafficLineStyle style = CurrentStyle(kind, now.local);
    std::string entryStart;
    RecordLine(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                   std::size_t(bytes.size())),
        style, now, entryStart);
}

void TrafficRecord::RecordLine(std::span<const std::uint8_t> data, TrafficLineStyle& style,
    const LineTime& time, std::string& entryStart)
{
    style.sincePreviousMs =
        lastLineSteadyMs ? ElapsedMs(*lastLineSteadyMs, time.steadyMs) : NoElapsed;
    lastLineSteadyMs = time.steadyMs;
    traffic->Append(data, style);
    if (!trafficLog->Active())
        return;
    if (entryStart.empty())
        FormatLogEntryStart(time.local, style.kind, style.sinceSentMs, entryStart);
    logEntry = entryStart;
    // The entry has its own date and time, so the view's time stamp is left out.
    if (IsTextLine(style.kind))
        logEntry.append(reinterpret_cast<const char*>(data.data()), data.size());
    else
        AppendTrafficTokens(data, style.mode, logEntry);
    logEntry += '\n';
    trafficLog->Write(logEntry);
}

void TrafficRecord::Clear()
{
    // The view forgets; the log does not: the line under way is logged as far as it came.
    EndWaitingLine();
    traffic->Clear();
}

QString TrafficRecord::StartLog(const QString& path, bool append)
{
    return trafficLog->Start(path, append);
}

void TrafficRecord::StopLog()
{
    EndWaitingLine();
    trafficLog->Stop();
}

bool TrafficRecord::LogActive() const { return trafficLog->Active(); }

bool TrafficRecord::ModelComplete() const { return traffic->UpToDate(); }
