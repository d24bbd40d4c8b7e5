#pragma once

#include "record/LogFileOpening.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

enum class LogFailureKind {
    SystemError, // the system refused a write or a look at the file: error says why
    CutShort, // a write took nothing and gave no reason
    Replaced, // the path leads to another file, or to none
    Unreachable, // the path cannot be looked at: error says why
};

// Why a log file cannot be written any more.
struct LogFileProblem
{
    LogFailureKind kind;
    int error; // an errno value, for SystemError and Unreachable
};

// The file one log session writes into, as the writer's thread handles it: every call may wait on
// the disk. What the calls write is counted in progress, one for each system call that took bytes.
class LogSessionFile
{
public:
    LogSessionFile() = default;
    // absolutePath is where the file is looked for by CheckStillThere.
    LogSessionFile(LogFileOpening opened, const QByteArray& absolutePath);

    bool IsOpen() const { return file.IsOpen(); }
    // Empties the file when replacing; when appending to a file whose last line is unfinished,
    // writes a line feed.
    std::optional<LogFileProblem> Prepare(bool append, std::atomic<std::uint64_t>& progress);
    // Writes whole entries. When the disk refuses part of them, the file is cut back to its last
    // whole entry.
    std::optional<LogFileProblem> Write(
        std::string_view entries, std::atomic<std::uint64_t>& progress);
    // Whether the path still leads to this file.
    std::optional<LogFileProblem> CheckStillThere() const;
    std::optional<LogFileProblem> Close();
    // Closes without a word, once the file has failed.
    void Drop();

private:
    void KeepWholeEntries(std::string_view written) const;

    FileDescriptor file;
    QByteArray absolutePath;
    dev_t device = 0;
    ino_t inode = 0;
};
