#pragma once

#include "conversions/FileLines.h"
#include "rules/TrafficClock.h"
#include "sending/FileChunks.h"
#include "sending/MessageEncoding.h"
#include "sending/ReplyWaiter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

class MessageLink;

// How a file goes out.
struct FileSendOptions
{
    enum class Mode {
        // The file's bytes as they are, paced by the delays.
        Raw,
        // A line at a time with the message end, each after the device answered the one before.
        Lines,
    };
    // How the reply pattern is read: as Latin-1 text, as bytes in the send box's syntax, or as a
    // regular expression over the received bytes read as Latin-1.
    enum class PatternKind { Text, Bytes, RegularExpression };

    static constexpr int LongestDelayMs = 10000;
    static constexpr int ShortestTimeoutMs = 1;
    static constexpr int LongestTimeoutMs = 3600000;

    Mode mode = Mode::Raw;
    // Raw: after every byte, and on top of it after every line's end.
    int byteDelayMs = 0;
    int lineDelayMs = 0;
    // Lines: what is received after a line holding this is its reply, across line ends; empty,
    // any whole received line is.
    QString pattern;
    PatternKind patternKind = PatternKind::Text;
    int replyTimeoutMs = 5000;
    bool goOnAfterTimeout = false;
    // Lines: the window's checksum is appended to each line.
    bool checksum = false;

    bool operator==(const FileSendOptions&) const = default;
};

// Sends a file on a link, a piece at a time: the file is read in small chunks only as the link
// takes what was written, so a file of any size goes out whole without being held in memory and
// without the window waiting on the file or the link.
class FileSender : public QObject
{
    Q_OBJECT
public:
    // How much is read from the file at a time.
    static constexpr qint64 ChunkBytes = FileChunks::ChunkBytes;
    // While a link holds more than this unsent, nothing more is written to it.
    static constexpr qint64 QueueHighWater = 256 * 1024;
    // The longest line sent line by line: a file without line ends is no text to pace.
    static constexpr qint64 LongestLine = 1024 * 1024;

    enum class Outcome { Done, Stopped, Failed };

    // Pieces are timed by clock, the one the record times lines by.
    explicit FileSender(QObject* parent = nullptr,
        std::shared_ptr<const TrafficClock> clock = std::make_shared<const TrafficClock>());
    ~FileSender() override;

    // Starts sending the file at path on link, each line of a line-by-line send ended by end.
    // Raises TesterError, having sent nothing, when the file cannot be read, the pattern holds a
    // character that is no byte or cannot match, or the link is not open.
    void Start(const QString& path, const FileSendOptions& options, MessageLink* link,
        const MessageEnd& end);
    // The user's stop: whatever waits is dropped.
    void Stop();
    // The link is closing or went away: the send ends as failed, with reason.
    void Abandon(const QString& reason);
    bool Active() const { return chunks.IsOpen(); }

    // Waits for each line's reply: what is received is to be fed to it while it listens.
    ReplyWaiter* Replies() const { return replies; }
    // The patterns a line-by-line send with options waits for.
    static QList<ReplyPattern> ReplyPatternsOf(const FileSendOptions& options);

signals:
    // A piece's first byte is being written now: what comes back is timed from it.
    void FirstByteWritten(const ClockReading& firstByte);
    // Bytes of a raw send that have gone, the first of them written at firstByte.
    void RawSent(const QByteArray& bytes, const ClockReading& firstByte);
    // A line with its end that has gone, or the part of it that went when cut.
    void LineSent(const QByteArray& bytes, const ClockReading& firstByte, bool cut);
    void Progress(qint64 bytesSent, qint64 totalBytes, quint64 lines);
    // Something the record keeps: a time-out gone past.
    void Note(const QString& text);
    void Ended(FileSender::Outcome outcome, const QString& text);

private:
    enum class Phase { Idle, Writing, WaitingForLink, Pausing, WaitingForReply };

    void Next();
    // Reads on; false when the file failed (the send has ended).
    bool ReadMore();
    void SendRaw();
    void SendLine();
    void Write(const QByteArray& bytes, qint64 fileBytes, qint64 pauseAfterMs);
    void PieceGone();
    void OnWriteFinished();
    void OnWriteFailed(const QString& message, qint64 taken);
    void OnBytesTaken();
    void OnLinkEvent();
    void OnReplyMatched();
    void OnReplyTimeout();
    void ReplyCame();
    // Reports the part of the piece under way that went, when one did.
    void ReportCut(qint64 taken);
    void End(Outcome outcome, const QString& text);
    QString SentSoFar() const;

    FileChunks chunks;
    QString path;
    FileSendOptions options;
    MessageLink* link = nullptr;
    MessageEnd end;
    QList<ReplyPattern> replyPatterns;
    qint64 sentBytes = 0;
    quint64 linesSent = 0;
    LineEndCounter lineEnds;
    Phase phase = Phase::Idle;
    // The piece written and not gone yet.
    QByteArray piece;
    qint64 pieceFileBytes = 0;
    std::shared_ptr<const TrafficClock> clock;
    ClockReading pieceFirstByte;
    qint64 pauseAfterMs = 0;
    // Lines mode: a reply came for the line under way, maybe before its write was done.
    bool replied = false;
    QTimer pace;
    ReplyWaiter* replies = nullptr;
};
