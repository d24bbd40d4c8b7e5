#pragma once

#include "record/LogFileOpening.h"
#include "record/LogSessionFile.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Writes the traffic log's entries into its files on a thread of its own, in the order they were
// handed over, so that a slow or stalled disk holds up that thread and never the window. Each file
// is a session; a session's entries follow everything of the sessions before it, so a file logged
// to again is never written by two sessions at once. A write that fails leaves the file ending at
// its last whole entry.
// Everything but the thread itself is called from one thread, the one that made the writer.
class LogWriter
{
public:
    // How long Finish (and so the destructor) waits for a disk that takes nothing at all.
    static constexpr std::chrono::seconds StallLimit { 5 };

    using FailureKind = LogFailureKind;
    // Why the writer stopped writing a session's file. It has closed the file by then and drops
    // the session's entries that follow.
    struct Failure
    {
        std::uint64_t session;
        QString path; // as the session was begun with
        FailureKind kind;
        int error; // an errno value, for SystemError and Unreachable
    };

    // failuresWaiting is called on the writer's thread when a failure waits to be taken and none
    // did before; it must only pass the news on (post an event), as the writer holds its lock.
    LogWriter(std::chrono::milliseconds checkInterval, std::function<void()> failuresWaiting);
    ~LogWriter(); // Finish(), then ends the thread, or leaves it to the system when it is stuck
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Begins a session writing into the opened file; path is what failures name, absolutePath
    // where the file is looked for every checkInterval: a session whose path no longer leads to
    // its file fails as Replaced. Replacing empties the file first; appending to a file whose last
    // line is unfinished starts with a line feed. Returns the session's number (never 0).
    std::uint64_t Begin(
        LogFileOpening opened, bool append, const QString& path, const QByteArray& absolutePath);
    // Hands over whole entries for the session begun last.
    void Add(std::string entries);
    // Drops the entries of the session begun last that wait, and whatever failure the session
    // meets from now on: its end has been said already.
    void Discard();
    // Ends the session begun last: its file is closed once what waits is written.
    void End();

    // Bytes of entries handed over and not yet written or dropped.
    std::size_t WaitingBytes() const;
    std::vector<Failure> TakeFailures();

    // Waits until everything handed over is written and every file closed, as long as the disk
    // goes on taking bytes; false once it took nothing for StallLimit. Nothing may be handed over
    // after.
    bool Finish();
    // The file the writer was busy with when Finish gave up.
    QString PathInHand() const;

private:
    struct State;
    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<State> state;
    std::thread thread;
    std::uint64_t lastSession = 0;
    std::uint64_t currentSession = 0;
    std::optional<bool> finished;
};
