#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class QFile;

// A plain file read a chunk at a time as its bytes are taken, so that a file of any size is never
// held in memory whole: what has been read and not taken yet waits here.
class FileChunks
{
public:
    // How much is read from the file at a time.
    static constexpr qint64 ChunkBytes = 64 * 1024;

    FileChunks();
    ~FileChunks();
    FileChunks(const FileChunks&) = delete;
    FileChunks& operator=(const FileChunks&) = delete;

    // Opens the file at path from its start. Raises TesterError, saying nothing was sent, when it
    // is missing, no plain file, or cannot be read.
    void Open(const QString& path);
    // Closes the file and lets go of what waits.
    void Close();
    bool IsOpen() const { return file != nullptr; }

    qint64 TotalBytes() const { return totalBytes; }
    bool MoreInFile() const { return readOffset < totalBytes; }
    // Bytes read and not taken yet.
    qint64 Available() const { return buffer.size() - consumed; }
    std::span<const std::uint8_t> Waiting() const;
    // The first length bytes waiting, still waiting.
    QByteArray Peek(qint64 length) const { return buffer.mid(consumed, length); }
    void Take(qint64 length) { consumed += length; }
    // Reads the next chunk onto what waits, if the file holds more; why not, when the file is gone,
    // cannot be read or ended early (it changed while it was read).
    std::optional<QString> ReadMore();

private:
    std::unique_ptr<QFile> file;
    qint64 totalBytes = 0;
    qint64 readOffset = 0;
    QByteArray buffer;
    qint64 consumed = 0;
};
