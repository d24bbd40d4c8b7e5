#pragma once

#include <QFile>
#include <QObject>
#include <QTimer>
#include <string>
#include <string_view>
#include <sys/types.h>

// The traffic log file. The window hands over every line it shows; the log keeps them in memory and
// writes them out in large pieces, so a busy link costs the window no more than a buffered write,
// and nothing waits longer than a flush interval before the operating system has it. Any failure
// stops the log and is reported once: a log with holes in it would mislead whoever reads it.
class TrafficLog : public QObject
{
    Q_OBJECT
public:
    // How often waiting entries are written out and the file is checked; well within a second.
    static constexpr int FlushIntervalMs = 250;
    // Entries are written out at once when this much waits.
    static constexpr std::size_t FlushBytes = 1024 * 1024;

    explicit TrafficLog(QObject* parent = nullptr);
    ~TrafficLog() override; // writes out what waits and closes, as Stop()

    // Opens path for logging, appending to it or replacing it. Returns an empty string on success,
    // otherwise the reason, e.g. "Cannot open the log file /x/y.log: No such file or directory";
    // on failure the log stays inactive. Starting while active stops the earlier log first.
    QString Start(const QString& path, bool append);
    // Writes out what waits and closes the file; Failed says so if that last write fails.
    void Stop();
    bool Active() const;
    QString Path() const; // the file being logged to (empty when none)

    // Adds entries (whole lines, each ending in '\n'); does nothing while inactive.
    // Cheap: it appends to an in-memory buffer and writes out only when FlushBytes wait.
    void Write(std::string_view entries);

signals:
    // Logging has stopped because of a failure; emitted once per failure, after which the log
    // is inactive. message names the reason and the path, e.g.
    // "Log stopped: No space left on device (/tmp/x/full.log)".
    void Failed(const QString& message);

private:
    void WriteOutOnTimer();
    // False when the log has failed and stopped.
    bool WriteOut();
    bool StillLoggingToOpenedFile();
    void Fail(const QString& reason);
    void Close();

    QFile file;
    QTimer flushTimer { this };
    std::string waiting;
    QString logPath;
    // Kept absolute, so that a change of the working directory is not taken for a removed file.
    QByteArray absoluteEncodedPath;
    dev_t openedDevice = 0;
    ino_t openedInode = 0;
};
