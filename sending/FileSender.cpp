/*
 * Sends a file piece by piece from the event loop: the pace timer calls Next, which tops up the
 * chunk buffer and cuts one piece, Write hands it to the link, and PieceGone counts it and picks
 * the next wait. In a raw send that wait is a pause or the link's queue draining; in a
 * line-by-line send it is the device's reply. The phase field records the wait under way, and the
 * link's write and queue signals are ignored outside theirs. A send is active while the chunk
 * reader is open, so End, which closes it, is where each send finishes.
 */
#include "sending/FileSender.h"

#include "rules/TesterError.h"
#include "links/MessageLink.h"

// The waiter gets the clock member, since the parameter has been moved from by then. This relies
// on the header declaring clock before replies, because members are initialised in declaration
// order.
FileSender::FileSender(QObject* parent, std::shared_ptr<const TrafficClock> trafficClock)
    : QObject(parent)
    , clock(std::move(trafficClock))
    , replies(new ReplyWaiter(this, clock))
{
    setObjectName(QStringLiteral("fileSender"));
    pace.setObjectName(QStringLiteral("tmrSendFilePace"));
    // Each piece arms the timer anew with its own pause. A repeating timer would call Next again
    // while a write or a reply is still awaited.
    pace.setSingleShot(true);
    pace.setTimerType(Qt::PreciseTimer);
    connect(&pace, &QTimer::timeout, this, &FileSender::Next);
    replies->setObjectName(QStringLiteral("fileReplyWaiter"));
    replies->SetTimerName(QStringLiteral("tmrSendFileReply"));
    connect(replies, &ReplyWaiter::Matched, this, &FileSender::OnReplyMatched);
    connect(replies, &ReplyWaiter::TimedOut, this, &FileSender::OnReplyTimeout);
}

// An empty pattern means any line, whatever its kind. The text kind leaves the switch for the last
// return, so a value outside the enumeration is read as text too.
QList<ReplyPattern> FileSender::ReplyPatternsOf(const FileSendOptions& options)
{
    if (options.pattern.isEmpty())
        return { ReplyPattern { ReplyPattern::Kind::AnyLine, QString() } };
    switch (options.patternKind) {
    case FileSendOptions::PatternKind::Text:
        break;
    case FileSendOptions::PatternKind::Bytes:
        return { ReplyPattern { ReplyPattern::Kind::Bytes, options.pattern } };
    case FileSendOptions::PatternKind::RegularExpression:
        return { ReplyPattern { ReplyPattern::Kind::RegularExpression, options.pattern } };
    }
    return { ReplyPattern { ReplyPattern::Kind::Text, options.pattern } };
}

FileSender::~FileSender() = default;

void FileSender::Start(const QString& filePath, const FileSendOptions& chosen,
    MessageLink* sendLink, const MessageEnd& messageEnd)
{
    // The checks on the link and the pattern come before any field changes, so a refused start
    // leaves a running send as it was.
    if (Active())
        throw TesterError(QStringLiteral("A file is being sent already."));
    if (!sendLink || !sendLink->IsOpen())
        throw TesterError(sendLink ? sendLink->NotOpenText() : QStringLiteral("No link is open."));
    QList<ReplyPattern> patterns;
    if (chosen.mode == FileSendOptions::Mode::Lines) {
        if (const auto beyond = FindCharacterBeyondLatin1(chosen.pattern))
            throw TesterError(QStringLiteral("\"%1\" (%2) in the reply pattern is no Latin-1 "
                                             "character. Nothing was sent.")
                                  .arg(beyond->Character(), beyond->CodePoint()));
        patterns = ReplyPatternsOf(chosen);
        try {
            // Made once here so that a pattern that cannot match is said before anything goes.
            const ReplyMatcher check(patterns);
        } catch (const TesterError& error) {
            throw TesterError(
                QStringLiteral("%1 Nothing was sent.").arg(QString::fromStdString(error.what())));
        }
    }
    // An open file makes Active() true, so the refusals above must stay above: a throw after this
    // point would leave the sender active with no timer running.
    chunks.Open(filePath);
    path = filePath;
    options = chosen;
    // Values out of range are pulled in, not refused: a byte delay of 20000 becomes 10000 and a
    // reply time-out of 0 becomes 1. The sum of both delays therefore fits the timer's int.
    options.byteDelayMs = std::clamp(options.byteDelayMs, 0, FileSendOptions::LongestDelayMs);
    options.lineDelayMs = std::clamp(options.lineDelayMs, 0, FileSendOptions::LongestDelayMs);
    options.replyTimeoutMs = std::clamp(options.replyTimeoutMs, FileSendOptions::ShortestTimeoutMs,
        FileSendOptions::LongestTimeoutMs);
    link = sendLink;
    end = messageEnd;
    replyPatterns = patterns;
    sentBytes = 0;
    linesSent = 0;
    lineEnds = {};
    replied = false;
    phase = Phase::Idle;
    // Connected for this send only. End disconnects them; otherwise a second send on the same link
    // would get each signal twice.
    connect(link, &MessageLink::WriteFinished, this, &FileSender::OnWriteFinished);
    connect(link, &MessageLink::WriteFailed, this, &FileSender::OnWriteFailed);
    connect(link, &MessageLink::BytesTaken, this, &FileSender::OnBytesTaken);
    connect(link, &MessageLink::LinkEvent, this, &FileSender::OnLinkEvent);
    emit Progress(0, chunks.TotalBytes(), 0);
    // The first piece goes from the event loop, as every other does: the caller is back at once.
    phase = Phase::Pausing;
    pace.start(0);
}

// On failure End has already run and Ended has been emitted, so a caller that gets false must
// return without touching the send's state.
bool FileSender::ReadMore()
{
    if (const std::optional<QString> failure = chunks.ReadMore()) {
        End(Outcome::Failed, *failure);
        return false;
    }
    return true;
}

void FileSender::Next()
{
    if (!Active())
        return;
    phase = Phase::Idle;
    if (!link->IsOpen()) {
        End(Outcome::Failed, link->NotOpenText());
        return;
    }
    if (chunks.Available() < ChunkBytes && !ReadMore())
        return;
    // The buffer was topped up just above, so nothing available means the whole file has been
    // handed over. An empty file comes straight here and ends as done with 0 bytes.
    if (chunks.Available() == 0) {
        // What the link still holds has not gone yet: the send is done when it has.
        if (link->QueuedBytes() > 0) {
            // OnBytesTaken restarts the timer once the queue is empty, and Next then comes back
            // here to end the send.
            phase = Phase::WaitingForLink;
            return;
        }
        End(Outcome::Done,
            QStringLiteral("%1 bytes and %2 lines sent").arg(sentBytes).arg(linesSent));
        return;
    }
    if (options.mode == FileSendOptions::Mode::Raw)
        SendRaw();
    else
        SendLine();
}

// With a byte delay a piece is one byte, with only a line delay it is one line, and with neither
// it is all that waits. With delays of 5 and 100 ms, "A", CR, LF go as three pieces followed by
// pauses of 5, 5 and 105 ms.
void FileSender::SendRaw()
{
    const std::span<const std::uint8_t> waiting = chunks.Waiting();
    const std::optional<LineCut> line = FirstLine(waiting, chunks.MoreInFile());
    qint64 length = qint64(waiting.size());
    qint64 pause = 0;
    if (options.byteDelayMs > 0) {
        length = 1;
        // A CR that a LF follows is no line's end: the LF is.
        const bool endsLine = line && line->length == 1;
        pause = options.byteDelayMs + (endsLine ? options.lineDelayMs : 0);
    } else if (options.lineDelayMs > 0 && line) {
        length = qint64(line->length);
        pause = options.lineDelayMs;
    }
    Write(chunks.Peek(length), length, pause);
}

void FileSender::SendLine()
{
    std::optional<LineCut> line;
    while (!(line = FirstLine(chunks.Waiting(), chunks.MoreInFile())) && chunks.MoreInFile()) {
        // Tested before each further read, so a file without line ends fails once the buffer
        // passes the limit and is not gathered whole in memory.
        if (chunks.Available() > LongestLine) {
            End(Outcome::Failed,
                QStringLiteral("line %1 is longer than %2 bytes: the file is sent line by line "
                               "only when it is text")
                    .arg(linesSent + 1)
                    .arg(LongestLine));
            return;
        }
        if (!ReadMore())
            return;
    }
    // The last line may have no end of its own.
    const std::size_t available = std::size_t(chunks.Available());
    // content leaves out the line's own end and length includes it: "AB" with CR LF gives 2 and 4.
    // The two bytes go out with the chosen message end, while four are taken from the file, so
    // progress still adds up to the file's size.
    const LineCut cut = line.value_or(LineCut { available, available });
    // Fetched after the loop, because reading more may change the buffer an earlier span looked
    // into.
    const std::span<const std::uint8_t> waiting = chunks.Waiting();
    ByteBuffer message(waiting.begin(), waiting.begin() + qsizetype(cut.content));
    end.AppendTo(message);
    replied = false;
    Write(QByteArray(reinterpret_cast<const char*>(message.data()), qsizetype(message.size())),
        qint64(cut.length), 0);
}

void FileSender::Write(const QByteArray& bytes, qint64 fileBytes, qint64 pauseMs)
{
    piece = bytes;
    pieceFileBytes = fileBytes;
    pauseAfterMs = pauseMs;
    chunks.Take(fileBytes);
    pieceFirstByte = clock->Now();
    // The reply may come before the write is done: it counts from the first byte on. Its time
    // runs once the line has gone.
    if (options.mode == FileSendOptions::Mode::Lines)
        replies->Start(replyPatterns, ReplyWaiter::NoTimeout, pieceFirstByte);
    // An empty line with no checksum and no message end has nothing to write. It still counts as a
    // line and waits for its reply.
    if (bytes.isEmpty()) {
        PieceGone();
        return;
    }
    emit FirstByteWritten(pieceFirstByte);
    MessageLink::WriteStart start = MessageLink::WriteStart::Done;
    try {
        start = link->Write(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()));
    } catch (const TesterError& error) {
        End(Outcome::Failed, QString::fromStdString(error.what()));
        return;
    }
    // The phase becomes Writing only after the call has returned Pending; from then on
    // OnWriteFinished or OnWriteFailed carries the piece on. A write that is done at once goes on
    // below.
    if (start == MessageLink::WriteStart::Pending) {
        phase = Phase::Writing;
        return;
    }
    PieceGone();
}

void FileSender::PieceGone()
{
    // Counted in file bytes, which in a line-by-line send differ from the bytes written.
    sentBytes += pieceFileBytes;
    // Emptying piece here keeps a later ReportCut from reporting the same bytes again.
    const QByteArray gone = std::exchange(piece, {});
    if (options.mode == FileSendOptions::Mode::Raw) {
        lineEnds.Count(std::span(
            reinterpret_cast<const std::uint8_t*>(gone.constData()), std::size_t(gone.size())));
        linesSent = lineEnds.Total();
        emit RawSent(gone, pieceFirstByte);
        emit Progress(sentBytes, chunks.TotalBytes(), linesSent);
        // With 300 KiB queued the send waits here until the link is down to 128 KiB; the piece's
        // pause starts only then.
        if (link->QueuedBytes() > QueueHighWater) {
            phase = Phase::WaitingForLink;
            return;
        }
        phase = Phase::Pausing;
        pace.start(int(pauseAfterMs));
        return;
    }
    ++linesSent;
    emit LineSent(gone, pieceFirstByte, false);
    emit Progress(sentBytes, chunks.TotalBytes(), linesSent);
    // The reply can arrive while the line is still being written. OnReplyMatched has then only set
    // the flag, and waiting now would run into the time-out.
    if (replied) {
        ReplyCame();
        return;
    }
    phase = Phase::WaitingForReply;
    // Write started the waiter without a time-out, so a slow link does not use up the device's
    // time to answer.
    replies->StartTimeout(options.replyTimeoutMs);
}

void FileSender::OnWriteFinished()
{
    if (phase == Phase::Writing)
        PieceGone();
}

void FileSender::OnWriteFailed(const QString& message, qint64 taken)
{
    if (phase != Phase::Writing)
        return;
    // Must come before End, which clears the piece the report is cut from.
    ReportCut(taken);
    End(Outcome::Failed, message);
}

void FileSender::OnBytesTaken()
{
    // Resuming at half the mark rather than just below it keeps the send from stopping and
    // starting with every few bytes taken.
    if (phase != Phase::WaitingForLink || link->QueuedBytes() > QueueHighWater / 2)
        return;
    // With the file used up only an empty queue is of interest: resuming earlier would have Next
    // find nothing to send and wait again.
    if (chunks.Available() == 0 && !chunks.MoreInFile() && link->QueuedBytes() > 0)
        return;
    phase = Phase::Pausing;
    pace.start(int(pauseAfterMs));
}

void FileSender::OnLinkEvent()
{
    if (Active() && !link->IsOpen())
        Abandon(link->NotOpenText());
}

void FileSender::Abandon(const QString& reason)
{
    if (!Active())
        return;
    if (phase == Phase::Writing)
        ReportCut(link->CancelWrites());
    End(Outcome::Failed, reason);
}

void FileSender::Stop()
{
    if (!Active())
        return;
    if (phase == Phase::Writing)
        ReportCut(link->CancelWrites());
    End(Outcome::Stopped, QString());
}

// Bytes of a raw piece are the file's own, so 1000 gone out of 4096 add 1000 to the count. Part of
// a line is reported as cut but not counted, since its bytes may include a checksum or message end
// that the file does not hold.
void FileSender::ReportCut(qint64 taken)
{
    if (taken <= 0 || piece.isEmpty())
        return;
    const QByteArray part = piece.left(taken);
    piece.clear();
    if (options.mode == FileSendOptions::Mode::Raw) {
        sentBytes += part.size();
        emit RawSent(part, pieceFirstByte);
    } else {
        emit LineSent(part, pieceFirstByte, true);
    }
}

void FileSender::OnReplyTimeout()
{
    if (phase != Phase::WaitingForReply)
        return;
    const QString what = QStringLiteral("No reply to line %1 within %2 ms")
                             .arg(linesSent)
                             .arg(options.replyTimeoutMs);
    // The line was counted when it went, so linesSent is the number of the line left unanswered.
    // Going on treats the time-out like a reply.
    if (!options.goOnAfterTimeout) {
        End(Outcome::Failed, what);
        return;
    }
    emit Note(QStringLiteral("%1: going on").arg(what));
    ReplyCame();
}

void FileSender::OnReplyMatched()
{
    if (!Active() || options.mode != FileSendOptions::Mode::Lines)
        return;
    replied = true;
    // In any other phase the line is still on its way out, and PieceGone picks the flag up.
    if (phase == Phase::WaitingForReply)
        ReplyCame();
}

void FileSender::ReplyCame()
{
    replies->Cancel();
    replied = false;
    phase = Phase::Pausing;
    // Going through the timer, even with no pause, lets the waiter's signal return before the next
    // line starts the waiter again.
    pace.start(0);
}

QString FileSender::SentSoFar() const
{
    return QStringLiteral("%1 of %2 bytes sent").arg(sentBytes).arg(chunks.TotalBytes());
}

void FileSender::End(Outcome outcome, const QString& text)
{
    pace.stop();
    replies->Cancel();
    if (link)
        link->disconnect(this);
    chunks.Close();
    piece.clear();
    phase = Phase::Idle;
    QString said;
    switch (outcome) {
    case Outcome::Done:
        said = QStringLiteral("File %1 sent: %2").arg(path, text);
        break;
    case Outcome::Stopped:
        said = QStringLiteral("Sending the file %1 stopped: %2").arg(path, SentSoFar());
        break;
    case Outcome::Failed:
        said = QStringLiteral("Sending the file %1 stopped: %2; %3").arg(path, text, SentSoFar());
        break;
    }
    // Emitted last, when the file is closed and the link disconnected, so a receiver finds the
    // sender inactive.
    emit Ended(outcome, said);
}
