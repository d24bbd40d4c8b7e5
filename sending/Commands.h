#pragma once

#include "links/LinkKind.h"
#include "links/SerialController.h"
#include "sending/CommandResult.h"
#include "sending/FileSender.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>

class LinkSet;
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
    Commands(LinkSet& links, SendScheduler& scheduler, FileSender& files, TrafficRecord& record,
        QObject* parent = nullptr);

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

    // A note of the user's in the record (and the log).
    CommandResult AddNote(const QString& text);
    // Logs every line and note to path from now on.
    CommandResult StartLog(const QString& path, bool append);
    CommandResult StopLog();

signals:
    // A command gave the link of kind settings of its own: whatever shows them shows them anew.
    void LinkSettingsChosen(LinkKind kind);

private:
    // Runs a send on the scheduler, taking what it refuses at once as the command's result.
    template <typename Start> CommandResult RunSend(Start start);

    LinkSet& links;
    SendScheduler& scheduler;
    FileSender& files;
    TrafficRecord& record;
};
