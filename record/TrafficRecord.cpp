#include "record/TrafficRecord.h"

#include "record/LocalClock.h"
#include "record/TrafficLog.h"
#include "record/TrafficModel.h"

#include <QApplication>
#include <QPalette>
#include <QScopeGuard>
#include <QTimer>

namespace {

constexpr QRgb ReceivedColour = 0xFF008000;
constexpr QRgb NoteColour = 0xFF0000C0;
constexpr QRgb LinkColour = 0xFFA0522D;

} // namespace

TrafficRecord::TrafficRecord(QObject* parent)
    : QObject(parent)
    , traffic(new TrafficModel(TrafficLineCap, TrafficByteBudget, this))
    , trafficLog(new TrafficLog(this))
    , tmrRead(new QTimer(this))
    , clock(std::make_unique<LocalClock>())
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

void TrafficRecord::SetFraming(const FramingSettings& settings) { framing = settings; }

void TrafficRecord::SetPauseFrom(PauseFrom from) { pauseFrom = from; }

void TrafficRecord::SetPauseMs(int milliseconds) { tmrRead->setInterval(milliseconds); }

TrafficLineStyle TrafficRecord::CurrentStyle(TrafficLineKind kind, const LocalDateTime& now) const
{
    const QRgb colour = kind == TrafficLineKind::Received ? ReceivedColour
        : kind == TrafficLineKind::Note                   ? NoteColour
        : kind == TrafficLineKind::Link
        ? LinkColour
        : QApplication::palette().color(QPalette::WindowText).rgba();
    return { displayMode, now.time, timeStamp, colour, kind };
}

const LocalDateTime& TrafficRecord::ArrivalTime(std::optional<LocalDateTime>& ownTime)
{
    return drainTime ? *drainTime : ownTime.emplace(clock->Now());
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
    drainTime = clock->Now();
    drainStyle = CurrentStyle(TrafficLineKind::Received, *drainTime);
    drainLogStart.clear();
    const auto forgetStyle = qScopeGuard([this] {
        drainStyle.reset();
        drainTime.reset();
    });
    ReadBuf.resize(readChunk);
    qint64 count = 0;
    bool finishedLine = false;
    while ((count = read(ReadBuf.data(), readChunk)) > 0) {
        bytesRead += std::uint64_t(count);
        finishedLine |= FrameReceived(std::span(ReadBuf.data(), std::size_t(count)));
    }
    RestartReadTimer(finishedLine);
    TellWaitingLine();
}

void TrafficRecord::AccumulateReceived(std::span<const std::uint8_t> data)
{
    RestartReadTimer(FrameReceived(data));
    TellWaitingLine();
}

void TrafficRecord::TellWaitingLine()
{
    // A prompt seldom ends with the delimiter: it is looked for while its line still grows.
    if (!watchReceived || Receiver.PendingCount() == 0)
        return;
    const std::span<const std::uint8_t> waiting = Receiver.Pending();
    emit ReceivedLine(
        QByteArray(reinterpret_cast<const char*>(waiting.data()), qsizetype(waiting.size())),
        false);
}

void TrafficRecord::ShowSentStream(std::span<const std::uint8_t> data, qint64 firstByteMs)
{
    const TrafficModel::Batch batch(*traffic);
    const LocalDateTime now = clock->At(firstByteMs);
    bool carriedOver = sentStream.PendingCount() > 0;
    std::string entryStart;
    const TrafficLineStyle style = CurrentStyle(TrafficLineKind::Sent, now);
    sentStream.Accumulate(data, framing, [&](std::span<const std::uint8_t> line) {
        if (carriedOver) {
            std::string ownEntryStart;
            RecordLine(line, CurrentStyle(TrafficLineKind::Sent, sentStreamLineTime),
                sentStreamLineTime, ownEntryStart);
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
        RecordLine(line,
            CurrentStyle(
                cut ? TrafficLineKind::SentCut : TrafficLineKind::Sent, sentStreamLineTime),
            sentStreamLineTime, entryStart);
    });
}

bool TrafficRecord::FrameReceived(std::span<const std::uint8_t> data)
{
    std::optional<LocalDateTime> ownTime;
    const LocalDateTime& now = ArrivalTime(ownTime);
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
    std::span<const std::uint8_t> data, const LocalDateTime& firstByteTime)
{
    if (data.empty())
        return;
    ++receivedLinesShown;
    receivedBytesShown += data.size();
    // Lines whose first byte came in the drain under way use its look and log entry start where
    // they lie, which keeps a copy per line off a flood's path.
    const bool ofThisDrain = drainStyle && &firstByteTime == &*drainTime;
    std::optional<TrafficLineStyle> ownStyle;
    if (!ofThisDrain)
        ownStyle = CurrentStyle(TrafficLineKind::Received, firstByteTime);
    const TrafficLineStyle& style = ofThisDrain ? *drainStyle : *ownStyle;
    std::string ownEntryStart;
    RecordLine(data, style, firstByteTime, ofThisDrain ? drainLogStart : ownEntryStart);
    if (watchReceived)
        emit ReceivedLine(
            QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())), true);
}

void TrafficRecord::ShowSent(
    std::span<const std::uint8_t> data, bool cut, std::optional<qint64> firstByteMs)
{
    if (data.empty())
        return;
    const LocalDateTime now = firstByteMs ? clock->At(*firstByteMs) : clock->Now();
    std::string entryStart;
    RecordLine(data, CurrentStyle(cut ? TrafficLineKind::SentCut : TrafficLineKind::Sent, now), now,
        entryStart);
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
    const LocalDateTime now = clock->Now();
    std::string entryStart;
    RecordLine(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                   std::size_t(bytes.size())),
        CurrentStyle(kind, now), now, entryStart);
}

void TrafficRecord::RecordLine(std::span<const std::uint8_t> data, const TrafficLineStyle& style,
    const LocalDateTime& now, std::string& entryStart)
{
    traffic->Append(data, style);
    if (!trafficLog->Active())
        return;
    if (entryStart.empty())
        FormatLogEntryStart(now, style.kind, entryStart);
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
