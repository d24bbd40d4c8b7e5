#include "sending/HistoryFile.h"

#include "core/TesterError.h"
#include "conversions/HistoryText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString NotRegularFile(const QString& path)
{
    return QStringLiteral("The history file \"%1\" is not a regular file: it is neither read nor "
                          "written.")
        .arg(path);
}

} // namespace

HistoryRead ReadHistoryFile(const QString& path, qsizetype longestEntry)
{
    // Looked at before it is opened, since opening a device (a terminal, say) can change it; and
    // the type and size are checked again on what was opened, so nothing can be swapped in between.
    struct stat named
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &named) == 0 && !S_ISREG(named.st_mode))
        throw TesterError(NotRegularFile(path));
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw TesterError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, qt_error_string(errno)));
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw TesterError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        throw TesterError(NotRegularFile(path));
    const auto tooLarge = [&path] {
        return TesterError(QStringLiteral("The history file \"%1\" is larger than %2 bytes: it is "
                                          "neither read nor written.")
                               .arg(path)
                               .arg(HistoryFileLimit));
    };
    if (status.st_size > HistoryFileLimit)
        throw tooLarge();
    const QByteArray contents = file.read(HistoryFileLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw TesterError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    // A file that grew while it was read is no more a history of ours than a large one.
    if (contents.size() > HistoryFileLimit)
        throw tooLarge();
    HistoryRead read;
    for (const std::string& item :
        ParseHistoryText(std::string_view(contents.constData(), std::size_t(contents.size()))))
        read.items << QString::fromLatin1(item.data(), qsizetype(item.size())).left(longestEntry);
    read.endedEarly = contents.contains('\0');
    return read;
}

void WriteHistoryFile(const QString& path, const QStringList& items)
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        throw TesterError(NotRegularFile(path));
    // Only what fits the size a history may have is written, newest first, so that the file always
    // reads back: a message of megabytes stays in the list for the session, not in the file.
    std::vector<std::string> lines;
    qint64 size = 0;
    for (const QString& item : items) {
        const QByteArray bytes = item.toLatin1();
        std::string line =
            EscapeHistoryEntry(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        const qint64 lineSize = qint64(line.size()) + 2;
        if (size + lineSize > HistoryFileLimit)
            continue;
        size += lineSize;
        lines.push_back(std::move(line));
    }
    const std::string text = FormatHistoryText(lines);

    // Unbuffered, so that a write cut short (a full disk, a file size limit) shows in its count: a
    // buffered flush that writes only part of the text still reports success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TesterError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
    if (!file.commit())
        throw TesterError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}
