/*
 * Turns each operation into a call on the link set, the scheduler, the file sender or the record,
 * and its outcome into a CommandResult. Arguments are checked before the live link is changed, so
 * a refused open leaves it as it was. The first byte of a send starts the keeping of received
 * bytes, which Expect hands to its waiter; a change of the live link drops them. From a successful
 * SendFile until the file sender's Ended signal, the scheduler is held.
 */
#include "sending/Commands.h"

#include "rules/TesterError.h"
#include "links/LinkSet.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"
#include "sending/ReplyWaiter.h"
#include "sending/SendScheduler.h"

#include <optional>

// The links, scheduler, file sender and record are held by reference and not owned, so they must
// live as long as commands are run; the clock is shared.
Commands::Commands(LinkSet& linkSet, SendScheduler& sendScheduler, FileSender& fileSender,
    TrafficRecord& trafficRecord, std::shared_ptr<const TrafficClock> trafficClock, QObject* parent)
    : QObject(parent)
    , links(linkSet)
    , scheduler(sendScheduler)
    , files(fileSender)
    , record(trafficRecord)
    , clock(std::move(trafficClock))
{
    setObjectName(QStringLiteral("commands"));
    // The file has the link to itself while it goes out, whoever started it.
    connect(&files, &FileSender::Ended, this, [this] { scheduler.HoldSends(QString()); });
    connect(&scheduler, &SendScheduler::FirstByteWritten, this,
        [this](const ClockReading& firstByte) { SendBegan(firstByte); });
    // A reply comes on the link its send went to.
    connect(&links, &LinkSet::LiveChanged, this, &Commands::ForgetSend);
}

void Commands::SendBegan(const ClockReading& firstByte)
{
    latestSend = firstByte;
    // A new send drops what answered the one before. If the earlier send's connection is still
    // there, UniqueConnection keeps it from being doubled, which would append each block twice.
    receivedSinceSend.clear();
    // Kept only for a while after a send: a flood with nothing sent is not copied for anyone.
    connect(&record, &TrafficRecord::ReceivedBytes, this, &Commands::KeepReceived,
        Qt::UniqueConnection);
}

void Commands::KeepReceived(const QByteArray& bytes)
{
    // Only what still fits is kept, so the earliest bytes win: with room for 10 and a block of 25,
    // the first 10 are appended, the limit is reached and listening ends until the next send.
    receivedSinceSend.append(bytes.left(KeptAfterSend - receivedSinceSend.size()));
    if (receivedSinceSend.size() >= KeptAfterSend)
        disconnect(&record, &TrafficRecord::ReceivedBytes, this, &Commands::KeepReceived);
}

// With latestSend empty, a later Expect is timed from the moment it is called instead of from a
// send on the former link.
void Commands::ForgetSend()
{
    latestSend.reset();
    receivedSinceSend.clear();
    disconnect(&record, &TrafficRecord::ReceivedBytes, this, &Commands::KeepReceived);
}

CommandResult Commands::Expect(
    ReplyWaiter& waiter, const QList<ReplyPattern>& patterns, int timeoutMs)
{
    for (const ReplyPattern& pattern : patterns)
        if (pattern.kind == ReplyPattern::Kind::AnyLine)
            return CommandResult::Refused(
                QStringLiteral("A reply is looked for as text, bytes or a regular expression."));
    if (patterns.isEmpty())
        return CommandResult::Refused(QStringLiteral("No reply pattern given."));
    if (!links.LiveLink()->IsOpen())
        return CommandResult::Refused(links.LiveLink()->NotOpenText());
    // A TesterError raised by Start becomes a refusal here, before the waiter is connected to the
    // record, so there is nothing to undo.
    try {
        waiter.Start(patterns, timeoutMs, latestSend.value_or(clock->Now()));
    } catch (const TesterError& error) {
        return CommandResult::Refused(QString::fromStdString(error.what()));
    }
    connect(&record, &TrafficRecord::ReceivedBytes, &waiter, &ReplyWaiter::TakeReceivedBytes,
        Qt::UniqueConnection);
    // Connected before the kept bytes are handed over, since a match among them can end the wait
    // at once, and the waiter must then be cut off from the record. Single-shot, so the next
    // Expect with the same waiter does not add to an old handler.
    connect(
        &waiter, &ReplyWaiter::Listening, this,
        [this, &waiter](bool on) {
            if (!on)
                disconnect(&record, &TrafficRecord::ReceivedBytes, &waiter,
                    &ReplyWaiter::TakeReceivedBytes);
        },
        Qt::SingleShotConnection);
    if (!receivedSinceSend.isEmpty())
        waiter.TakeReceivedBytes(receivedSinceSend);
    return CommandResult::Done();
}

CommandResult Commands::OpenSerial(const SerialController::OpenRequest& request)
{
    if (request.settings.Port.isEmpty())
        return CommandResult::Refused(QStringLiteral("No serial port named"));
    if (request.settings.BaudRate <= 0)
        return CommandResult::Refused(
            QStringLiteral("Baud rate %1 is no positive integer").arg(request.settings.BaudRate));
    // Both checks come before this, as making the serial line live also makes the reply bytes of
    // the former link void.
    links.SetLive(LinkKind::Serial);
    static_cast<SerialController*>(links.Link(LinkKind::Serial))->OpenAfterSettle(request);
    emit LinkSettingsChosen(LinkKind::Serial);
    return CommandResult::Done();
}

CommandResult Commands::ConnectTcp(const QString& host, int port)
{
    if (host.isEmpty())
        return CommandResult::Refused(QStringLiteral("No host named"));
    return OpenTcp(port, [host](TcpController& tcp) {
        tcp.SetRole(TcpController::Role::Client);
        tcp.SetAddress(host);
    });
}

CommandResult Commands::ListenTcp(int port, const QString& listenAddress)
{
    return OpenTcp(port, [listenAddress](TcpController& tcp) {
        tcp.SetRole(TcpController::Role::Server);
        tcp.SetListenAddress(listenAddress);
    });
}

// Calls setEndpoint once, before returning, between closing the old connection and opening the new
// one. The port is checked first: 0 and 65536 are refused with nothing touched, 1 and 65535 pass.
template <typename Endpoint> CommandResult Commands::OpenTcp(int port, Endpoint setEndpoint)
{
    if (port < 1 || port > 65535)
        return CommandResult::Refused(QStringLiteral("Port %1 is not from 1 to 65535").arg(port));
    links.SetLive(LinkKind::Tcp);
    auto& tcp = *static_cast<TcpController*>(links.Link(LinkKind::Tcp));
    // Closed first: a new endpoint given to a live connection would move it there on its own.
    tcp.Disconnect();
    setEndpoint(tcp);
    tcp.SetPort(QString::number(port));
    emit LinkSettingsChosen(LinkKind::Tcp);
    // Comes last, when role, address and port are all set. The Done that follows means the attempt
    // was started, not that a connection is up.
    tcp.Connect();
    return CommandResult::Done();
}

// Reports done whether or not the link was open.
CommandResult Commands::CloseLink()
{
    links.LiveLink()->Close();
    return CommandResult::Done();
}

// Listens to the scheduler's two refusal signals only while start runs, so a failure told later
// does not reach this result. This relies on the signals arriving directly, within the call to
// start.
template <typename Start> CommandResult Commands::RunSend(Start start)
{
    // The scheduler says at once what it refuses; what fails later is told by its signals.
    std::optional<QString> refused;
    const auto take = [&refused](const QString& why) {
        // The first reason stands: if NotOpen is followed by Failed, the command reports the text
        // of NotOpen.
        if (!refused)
            refused = why;
    };
    const QMetaObject::Connection notOpen =
        connect(&scheduler, &SendScheduler::NotOpen, this, take);
    const QMetaObject::Connection failed = connect(&scheduler, &SendScheduler::Failed, this, take);
    try {
        start();
    } catch (...) {
        // The handlers write to the local variable refused through a reference, so they must be
        // gone before this function is left, by an exception as well.
        disconnect(notOpen);
        disconnect(failed);
        throw;
    }
    disconnect(notOpen);
    disconnect(failed);
    return refused ? CommandResult::Refused(*refused) : CommandResult::Done();
}

CommandResult Commands::Send(const QString& text)
{
    return RunSend([&] { scheduler.Send(text); });
}

CommandResult Commands::SendBytes(const QByteArray& bytes)
{
    return RunSend([&] { scheduler.SendBytes(bytes); });
}

CommandResult Commands::StartRepeat(const QString& text, std::int32_t times)
{
    return RunSend([&] { scheduler.StartRepeat(text, times); });
}

void Commands::StopRepeat() { scheduler.StopRepeat(); }

CommandResult Commands::SendFile(const QString& path, const FileSendOptions& options)
{
    if (scheduler.SendsUnderWay() || scheduler.RepeatRunActive())
        return CommandResult::Refused(QStringLiteral(
            "A message or a repeat run is under way: the file is sent once it has ended."));
    // A copy, so taking the checksum out for this file leaves the scheduler's own message end
    // unchanged.
    MessageEnd end = scheduler.MessageEndInUse();
    if (!options.checksum)
        end.checksum = ChecksumAlgorithm::None;
    try {
        files.Start(path, options, links.LiveLink(), end);
    } catch (const TesterError& error) {
        return CommandResult::Refused(QString::fromStdString(error.what()));
    }
    // Set only once Start has returned without raising, so a refused file leaves no hold behind.
    // The handler of Ended lifts it with an empty text.
    scheduler.HoldSends(QStringLiteral(
        "A file is being sent: nothing else is sent until it has gone or is stopped (Esc)."));
    return CommandResult::Done();
}

// Does not lift the hold on sends itself; that is left to the handler of Ended.
CommandResult Commands::StopFile()
{
    if (!files.Active())
        return CommandResult::Refused(QStringLiteral("No file is being sent."));
    files.Stop();
    return CommandResult::Done();
}

CommandResult Commands::AddNote(const QString& text)
{
    // The size counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two. A note of exactly NoteLimit units is taken.
    if (text.size() > TrafficRecord::NoteLimit)
        return CommandResult::Refused(
            QStringLiteral("A note holds at most %L1 characters; this one has more. It was not "
                           "added: shorten it, or keep the text in a file of its own.")
                .arg(TrafficRecord::NoteLimit));
    record.AddNote(text);
    return CommandResult::Done();
}

CommandResult Commands::StartLog(const QString& path, bool append)
{
    // The record answers with a reason, or with an empty text when the log was started.
    const QString why = record.StartLog(path, append);
    return why.isEmpty() ? CommandResult::Done() : CommandResult::Refused(why);
}

CommandResult Commands::StopLog()
{
    record.StopLog();
    return CommandResult::Done();
}
