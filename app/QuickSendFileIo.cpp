#include "app/QuickSendFileIo.h"

#include "core/TesterError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TesterError NotRegularFile(const QString& path)
{
    return TesterError(
        QStringLiteral("\"%1\" is not a regular file: quick-send buttons are kept in a file.")
            .arg(path));
}

TesterError TooLarge(const QString& path)
{
    return TesterError(
        QStringLiteral("\"%1\" is larger than %2 bytes: it holds no quick-send buttons.")
            .arg(path)
            .arg(QuickSendFileLimit));
}

} // namespace

QuickSendItems ReadQuickSendFile(const QString& path)
{
    // Looked at before it is opened, since opening a FIFO or a device could wait or change it; and
    // checked again on what was opened, so nothing can be swapped in between.
    struct stat named
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &named) == 0 && !S_ISREG(named.st_mode))
        throw NotRegularFile(path);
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
        throw NotRegularFile(path);
    if (status.st_size > QuickSendFileLimit)
        throw TooLarge(path);
    const QByteArray contents = file.read(QuickSendFileLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw TesterError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    if (contents.size() > QuickSendFileLimit)
        throw TooLarge(path);
    QuickSendFileParse parse =
        ParseQuickSendFile(std::string_view(contents.constData(), std::size_t(contents.size())));
    if (parse.error)
        throw TesterError(QStringLiteral("\"%1\", line %2: %3. No button was changed.")
                              .arg(path)
                              .arg(parse.error->line)
                              .arg(QString::fromStdString(parse.error->reason)));
    return parse.buttons;
}

void WriteQuickSendFile(const QString& path, const QuickSendItems& buttons)
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        throw NotRegularFile(path);
    const std::string text = FormatQuickSendFile(buttons);
    // Unbuffered, so that a write cut short (a full disk) shows in its count.
    QSaveFile file(existing.isSymLink() ? existing.symLinkTarget() : path);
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
