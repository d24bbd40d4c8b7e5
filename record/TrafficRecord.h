#pragma once

#include "conversions/ByteBuffer.h"
#include "conversions/ReceiveFramer.h"
#include "record/TrafficLineRing.h"
#include "conversions/TrafficLogEntry.h"
#include "rules/TrafficClock.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

class LocalClock;
class QMetaMethod;
class QTimer;
class TrafficLog;
class TrafficModel;

// The record of a session: received bytes framed into lines, sent lines and notes, each kept for
// the traffic view in the look of the moment it was shown, and written to the log while one is
// kept.
class TrafficRecord : public QObject
{
    Q_OBJECT
public:
    // The newest lines kept, and the most bytes they may hold: a million lines of up to 67 bytes
    // each. Older lines are dropped from the top.
    static constexpr int TrafficLineCap = 1000000;
    static constexpr std::size_t TrafficByteBudget = 64 * 1024 * 1024;
    // The longest note taken, in characters.
    static constexpr int NoteLimit = 1024 * 1024;

    // Lines are timed by clock (the system's by default), the one sends are timed by.
    explicit TrafficRecord(QObject* parent = nullptr,
        std::shared_ptr<const TrafficClock> clock = std::make_shared<const TrafficClock>());
    ~TrafficRecord() override;

    TrafficModel* Model() const { return traffic; }

    // The colour, as 0xAARRGGBB, of the sent lines shown from now on: a window gives its text
    // colour, so that what went out reads like the rest of it.
    void SetSentColour(std::uint32_t argb) { sentColour = argb; }
    // How lines shown from now on look.
    void SetDisplay(DisplayMode mode, bool timeStamp);
    // What the stamps of every line, those kept included, show.
    void SetStampMode(StampMode mode);
    // How received bytes are cut into lines from now on.
    void SetFraming(const FramingSettings& settings);
    const FramingSettings& Framing() const { return framing; }
    void SetPauseFrom(PauseFrom from);
    // How long a line without its end waits before it is shown.
    void SetPauseMs(int milliseconds);

    // Takes everything a link holds (read fills a buffer and says how much) into the framer.
    void DrainReceived(const std::function<qint64(std::uint8_t*, qint64)>& read);
    // A message that has gone, whole or (cut) in part, stamped with when its first byte was
    // written, or now. Counts as a send begun then (see SendBegan).
    void ShowSent(std::span<const std::uint8_t> data, bool cut = false,
        std::optional<ClockReading> firstByte = std::nullopt);
    // The first byte of a message was written at firstByte: lines whose first byte comes later
    // are timed from it, and the first of them is its reply. A send begun before the latest one
    // known changes nothing.
    void SendBegan(const ClockReading& firstByte, bool ofRepeatRun);
    // Bytes of a stream that has gone (a file sent as it is), cut into lines the way received
    // bytes are; the last line waits for more, or for EndSentStream.
    void ShowSentStream(std::span<const std::uint8_t> data, const ClockReading& firstByte);
    // Shows the stream's last line, if one waits: cut when the stream ended early.
    void EndSentStream(bool cut);
    // A note of the user's, or one of the program's about the link.
    void AddNote(const QString& text);
    // Something that happened to a link, in a look of its own.
    void AddLinkEvent(const QString& text);
    // A note is one line of text: line breaks and other control characters become spaces.
    static QString AsOneLine(QString text);
    // Shows (and logs) the line being collected as it stands, if any.
    void EndWaitingLine();
    // Ends the line being collected (shown and logged), then empties the view; the log keeps
    // everything.
    void Clear();

    // Logs every line and note to path from now on; the reason when the file could not be opened.
    QString StartLog(const QString& path, bool append);
    void StopLog();
    bool LogActive() const;

    // Bytes of the line being collected.
    std::size_t RxCount() const { return Receiver.PendingCount(); }
    // Bytes read from links since start-up.
    std::uint64_t BytesRead() const { return bytesRead; }
    // Received lines and bytes shown since start-up (also those the view has since dropped).
    std::uint64_t ReceivedLinesShown() const { return receivedLinesShown; }
    std::uint64_t ReceivedBytesShown() const { return receivedBytesShown; }
    // Whether every line shown is a row of the model.
    bool ModelComplete() const;

signals:
    // Logging stopped because of a failure; message says why.
    void LogFailed(const QString& message);
    // A received line shown (whole), or the line being collected as it stands, after each
    // arrival that leaves one.
    void ReceivedLine(const QByteArray& bytes, bool whole);
    // The bytes one drain (or one handing over) took from a link, once all of them are framed.
    void ReceivedBytes(const QByteArray& bytes);
    // The first line received after a send began, milliseconds after its send; ofRepeatRun when
    // the send was one of a repeat run's.
    void ReplyTimed(int milliseconds, bool ofRepeatRun);

private:
    void OnPauseEnded();
    // When a line came: the time of day it is shown with, and where it lies on the steady clock.
    struct LineTime
    {
        LocalDateTime local;
        std::int64_t steadyMs = 0;
    };
    // A send whose first byte has been written.
    struct SendStart
    {
        std::int64_t steadyMs = 0;
        bool ofRepeatRun = false;
    };

    void AddTextLine(const QString& text, TrafficLineKind kind);
    LineTime TimeOf(const ClockReading& reading);
    TrafficLineStyle CurrentStyle(TrafficLineKind kind, const LocalDateTime& now) const;
    // From the latest send begun at or before steadyMs to then; NoElapsed when there is none.
    std::int32_t ReplyTime(std::int64_t steadyMs) const;
    // When bytes handed over now arrived: the drain's time during a drain (the very object, which
    // tells its lines apart), otherwise now, kept in ownTime.
    const LineTime& ArrivalTime(std::optional<LineTime>& ownTime);
    bool FrameReceived(std::span<const std::uint8_t> data);
    void TellWaitingLine();
    // Whether anyone takes the signal: the copies it carries are made only then, so a flood that
    // nobody listens to pays nothing for them.
    bool Heard(const QMetaMethod& signal) const { return isSignalConnected(signal); }
    void RestartReadTimer(bool finishedLine);
    void ShowReceivedLine(std::span<const std::uint8_t> data, const LineTime& firstByteTime);
    // Puts a line into the model, and into the log when one is kept. entryStart is how its log
    // entry starts: made here when empty, so a drain makes it once. Sets the style's time since
    // the line before.
    void RecordLine(std::span<const std::uint8_t> data, TrafficLineStyle& style,
        const LineTime& time, std::string& entryStart);

    TrafficModel* traffic = nullptr;
    TrafficLog* trafficLog = nullptr;
    QTimer* tmrRead = nullptr;
    std::shared_ptr<const TrafficClock> clock;
    std::unique_ptr<LocalClock> localClock;
    ReceiveFramer Receiver;
    ReceiveFramer sentStream;
    LineTime sentStreamLineTime;
    ByteBuffer ReadBuf;
    FramingSettings framing;
    PauseFrom pauseFrom = PauseFrom::FirstByte;
    DisplayMode displayMode = DisplayMode::Text;
    bool timeStamp = false;
    std::uint32_t sentColour = 0xFF000000;
    std::uint64_t bytesRead = 0;
    std::uint64_t receivedLinesShown = 0;
    std::uint64_t receivedBytesShown = 0;
    // The time and look of the lines of the drain under way, taken once for all of them.
    std::optional<LineTime> drainTime;
    std::optional<TrafficLineStyle> drainStyle;
    // How the drain's log entries start, made when the first of them is logged.
    std::string drainLogStart;
    // Whether anyone listens for the received lines of the drain under way.
    bool drainLinesHeard = false;
    // When the first byte of the line waiting in the framer was read.
    LineTime pendingLineTime;
    // The steady time of the line shown last, for the next one's time since it.
    std::optional<std::int64_t> lastLineSteadyMs;
    // The latest send begun and the one before it: a line may have begun just before the latest.
    std::optional<SendStart> latestSend;
    std::optional<SendStart> earlierSend;
    // Whether the latest send has had its reply yet.
    bool replyAwaited = false;
    std::string logEntry;
};
