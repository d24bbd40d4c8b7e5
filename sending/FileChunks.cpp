/*
 * Reads a plain file piece by piece into a buffer from which the caller takes bytes at its own
 * pace. Open comes first; then ReadMore adds to the buffer, Waiting and Peek show what is there,
 * and Take only moves a mark past it.
 */
#include "sending/FileChunks.h"

#include "rules/TesterError.h"
#include "rules/UserFile.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

// Defined here, where QFile is a complete type: the header only declares it, and the unique_ptr
// needs the whole type to delete it.
FileChunks::FileChunks() = default;

FileChunks::~FileChunks() = default;

void FileChunks::Open(const QString& path)
{
    // Reading anything but a plain file (a FIFO, a device) could hold the window without end.
    UserFileOpening opened =
        OpenUserFile(QFile::encodeName(path).toStdString(), UserFileAccess::Read);
    switch (opened.fault) {
    case UserFileOpening::Fault::None:
        break;
    case UserFileOpening::Fault::Missing:
        throw TesterError(
            QStringLiteral("The file %1 does not exist. Nothing was sent.").arg(path));
    case UserFileOpening::Fault::NotRegularFile:
        throw TesterError(QStringLiteral("%1 is not a plain file. Nothing was sent.").arg(path));
    case UserFileOpening::Fault::SystemError:
        throw TesterError(QStringLiteral("The file %1 cannot be read: %2. Nothing was sent.")
                              .arg(path, qt_error_string(opened.errorNumber)));
    }
    auto reader = std::make_unique<QFile>();
    // The descriptor passes to the QFile, which closes it.
    const int descriptor = opened.file.Release();
    if (!reader->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw TesterError(QStringLiteral("The file %1 cannot be read: %2. Nothing was sent.")
                              .arg(path, reader->errorString()));
    }
    // Members change only from here on, so an Open that raises leaves the earlier state. The size
    // is fixed now: bytes added to the file later are not read.
    file = std::move(reader);
    totalBytes = file->size();
    readOffset = 0;
    buffer.clear();
    consumed = 0;
}

void FileChunks::Close()
{
    file.reset();
    // Given back, not just emptied.
    buffer = QByteArray();
    consumed = 0;
}

// The span points into buffer, so it holds only until the next ReadMore, Open or Close.
std::span<const std::uint8_t> FileChunks::Waiting() const
{
    return { reinterpret_cast<const std::uint8_t*>(buffer.constData()) + consumed,
        std::size_t(Available()) };
}

// An empty result means no fault, also when nothing was left to read.
std::optional<QString> FileChunks::ReadMore()
{
    if (!MoreInFile())
        return std::nullopt;
    // An unlinked file still reads on Linux: the send ends as the user sees the file go.
    struct stat status
    {
    };
    if (::fstat(file->handle(), &status) == 0 && status.st_nlink == 0)
        return QStringLiteral("the file is gone");
    // Taken bytes are dropped here, not in Take: with 60000 of 65536 taken, the last 5536 move to
    // the front.
    if (consumed > 0) {
        buffer.remove(0, consumed);
        consumed = 0;
    }
    // The last chunk is cut to what is left: 150000 bytes are read as 65536, 65536 and 18928.
    const qint64 want = std::min(ChunkBytes, totalBytes - readOffset);
    const qsizetype before = buffer.size();
    buffer.resize(before + want);
    const qint64 got = file->read(buffer.data() + before, want);
    if (got < 0) {
        buffer.resize(before);
        return QStringLiteral("the file cannot be read: %1").arg(file->errorString());
    }
    buffer.resize(before + got);
    // At least one byte was asked for, so reading none means the file is now shorter than when
    // opened.
    if (got == 0)
        return QStringLiteral(
            "the file ended after %1 of its %2 bytes: it changed while it was sent")
            .arg(readOffset)
            .arg(totalBytes);
    readOffset += got;
    return std::nullopt;
}
