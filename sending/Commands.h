#pragma once

#include "links/LinkKind.h"
#include "links/SerialController.h"
#include "sending/CommandResult.h"
#include "sending/FileSender.h"
#include "sending/ReplyMatcher.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class LinkSet;
class ReplyWaiter;
class SendScheduler;
class TrafficRecord;

// The operations a user can do, as typed commands with results, in one place: every front end (the
// window, the command line, quick-send buttons, files, and what drives the tester without a
// window) opens links, sends and records through these, never by clicking the window's controls.
// A command is refused, with the reason, before it starts; what happens afterwards is told by the
// links', the scheduler's and the record's signals.
class Commands : public QObject
{
    Q_OBJECT
public:
    // Waits are timed by clock, the one the record and the scheduler use.
    Commands(LinkSet& links, SendScheduler& scheduler, FileSender& files, TrafficRecord& record,
        std::shared_ptr<const TrafficClock> clock, QObject* parent = nullptr);

    // What is kept of what the live link received after the latest send, for a wait begun late.
    static constexpr qsizetype KeptAfterSend = ReplyMatcher::RegularExpressionWindow;

    // Makes the serial line the live link and opens it with request after the settle delay.
    CommandResult OpenSerial(const SerialController::OpenRequest& request);
    // Makes TCP the live link and connects to host (an address or a name) and port.
    CommandResult ConnectTcp(const QString& host, int port);
    // Makes TCP the live link and listens on port for a device that calls in, at listenAddress
    // (empty: any address).
    CommandResult ListenTcp(int port, const QString& listenAddress = QString());
    // Closes the live link.
    CommandResult CloseLink();

    // Sends text, in the send syntax, as one message with the message end.
    CommandResult Send(const QString& text);
    // Sends bytes as they are, without the message end.
    CommandResult SendBytes(const QByteArray& bytes);
    // Sends text times times, the repeat interval apart.
    CommandResult StartRepeat(const QString& text, std::int32_t times);
    void StopRepeat();
    // Sends the file at path on the live link with options, each line ended as messages are.
    CommandResult SendFile(const QString& path, const FileSendOptions& options);
    // Stops a file going out.
    CommandResult StopFile();

    // Waits with waiter for one of patterns (text, bytes in the send syntax, or a regular
    // expression) in what the live link receives after the latest send (what came since it counts
    // too, up to KeptAfterSend bytes), for timeoutMs. The answer is waiter's Matched, timed from
    // that send's first byte, or TimedOut: connect to them first, for a reply already received is
    // told at once.
    CommandResult Expect(ReplyWaiter& waiter, const QList<ReplyPattern>& patterns, int timeoutMs);

    // A note of the user's in the record (and the log).
    CommandResult AddNote(const QString& text);
    // Logs every line and note to path from now on.
    CommandResult StartLog(const QString& path, bool append);
    CommandResult StopLog();

signals:
    // A command gave the link of kind settings of its own: whatever shows them shows them anew.
    void LinkSettingsChosen(LinkKind kind);

private:
    // Makes TCP the live link, gives it its role and endpoint by setEndpoint, and opens it.
    template <typename Endpoint> CommandResult OpenTcp(int port, Endpoint setEndpoint);
    // Runs a send on the scheduler, taking what it refuses at once as the command's result.
    template <typename Start> CommandResult RunSend(Start start);

    // A send began: what the live link receives from now on may answer it.
    void SendBegan(const ClockReading& firstByte);
    void KeepReceived(const QByteArray& bytes);
    void ForgetSend();

    LinkSet& links;
    SendScheduler& scheduler;
    FileSender& files;
    TrafficRecord& record;
    std::shared_ptr<const TrafficClock> clock;
    std::optional<ClockReading> latestSend;
    QByteArray receivedSinceSend;
};
