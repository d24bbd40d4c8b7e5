#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class LogWriter;

// The traffic log file. The window hands over every line it shows; the log gathers them in memory
// and passes them in large pieces to a writer thread, so a busy link costs the window no more than
// appending to a buffer, and a slow or stalled disk never holds the window. Only a regular file is
// taken. Any failure stops the log and is reported once: a log with holes in it would mislead
// whoever reads it. What a failed write leaves in the file ends with a whole entry.
class TrafficLog : public QObject
{
    Q_OBJECT
public:
    // How often waiting entries are handed to the writer, and the file is looked for by its path.
    static constexpr int FlushIntervalMs = 250;
    // Entries are handed to the writer at once when this much waits.
    static constexpr std::size_t FlushBytes = 1024 * 1024;
    // How much may wait to be written before the log gives up on a disk that does not keep up.
    static constexpr std::size_t WaitingLimit = 64 * 1024 * 1024;

    explicit TrafficLog(QObject* parent = nullptr, std::size_t waitingLimit = WaitingLimit);
    // Stops, and waits for what waits to be written, as long as the disk goes on taking it.
    ~TrafficLog() override;

    // Opens path for logging, appending to it or replacing it; a file that does not exist is
    // created. Returns an empty string on success, otherwise the reason, e.g. "Cannot open the log
    // file /x/y.log: No such file or directory"; on failure the log stays inactive. Starting while
    // active stops the earlier log first. Never waits on the file: a terminal, pipe, socket or
    // device is refused.
    QString Start(const QString& path, bool append);
    // Ends the log: what waits is written out and the file closed by the writer, without the
    // caller waiting. Failed says so if that last write fails.
    void Stop();
    bool Active() const;
    QString Path() const; // the file being logged to (empty when none)

    // Adds entries (whole lines, each ending in '\n'); does nothing while inactive.
    // Cheap: it appends to an in-memory buffer, and hands it over when FlushBytes wait.
    void Write(std::string_view entries);

signals:
    // Logging to a file has stopped because of a failure; emitted once for each file, always on
    // the thread that owns the log. message names the reason and the path, e.g.
    // "Log stopped: No space left on device (/tmp/x/full.log)". When it is the file being logged
    // to, the log is inactive by then; it may also be a file Stop() left to be written out.
    void Failed(const QString& message);

private:
    // False when the log has failed and stopped.
    bool HandOver();
    void DeliverFailures();
    void Fail(const QString& reason);
    void Close();

    const std::size_t waitingLimit;
    QTimer flushTimer { this };
    std::string waiting;
    QString logPath;
    std::uint64_t session = 0; // the writer's number for the file being logged to; 0 when none
    // Made at the first start; its callback posts to this object, so it goes before the QObject.
    std::unique_ptr<LogWriter> writer;
};
