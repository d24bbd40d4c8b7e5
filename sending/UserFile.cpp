#include "sending/UserFile.h"

#include "record/NotAFileReason.h"
#include "rules/TesterError.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>

namespace {

UserFileOpening Refused(UserFileOpening::Fault fault, int errorNumber)
{
    UserFileOpening refused;
    refused.fault = fault;
    refused.errorNumber = errorNumber;
    refused.refusal = qt_error_string(errorNumber);
    return refused;
}

UserFileOpening NotRegular(const struct stat& status)
{
    UserFileOpening refused;
    refused.fault = UserFileOpening::Fault::NotRegularFile;
    refused.status = status;
    refused.refusal = NotAFileReason(status);
    return refused;
}

int OpenWithoutWaiting(const QByteArray& name, UserFileAccess access)
{
    // O_NONBLOCK keeps a FIFO swapped in after the look from waiting; O_NOCTTY keeps a terminal
    // from becoming this process's own.
    constexpr int always = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (access == UserFileAccess::Read)
        return ::open(name.constData(), O_RDONLY | always);
    constexpr int appending = always | O_CREAT | O_APPEND;
    const int descriptor = ::open(name.constData(), O_RDWR | appending, 0666);
    // A file the user may write but not read is still taken; only its last byte goes unseen.
    if (descriptor < 0 && errno == EACCES)
        return ::open(name.constData(), O_WRONLY | appending, 0666);
    return descriptor;
}

} // namespace

UserFileOpening OpenUserFile(const QString& path, UserFileAccess access)
{
    using Fault = UserFileOpening::Fault;
    const QByteArray name = QFile::encodeName(path);
    struct stat named
    {
    };
    if (::stat(name.constData(), &named) == 0 && !S_ISREG(named.st_mode))
        return NotRegular(named);

    const int descriptor = OpenWithoutWaiting(name, access);
    if (descriptor < 0)
        return Refused(errno == ENOENT ? Fault::Missing : Fault::SystemError, errno);
    UserFileOpening opening;
    opening.file = FileDescriptor(descriptor);
    if (::fstat(descriptor, &opening.status) != 0)
        return Refused(Fault::SystemError, errno);
    if (!S_ISREG(opening.status.st_mode))
        return NotRegular(opening.status);
    // A regular file never waits anyway, but a writer that met EAGAIN would take it for a failure.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Refused(Fault::SystemError, errno);
    return opening;
}

QString UserFileReplaceRefusal(const QString& path)
{
    // The file is replaced, never opened, so looking is enough: nothing here can wait.
    struct stat named
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return QString();
    return NotAFileReason(named);
}

void ReplaceUserFile(const QString& path, QByteArrayView contents, const QString& notRegularFile)
{
    if (!UserFileReplaceRefusal(path).isEmpty())
        throw TesterError(notRegularFile);
    // Unbuffered, so that a write cut short (a full disk, a file size limit) shows in its count:
    // a buffered flush that writes only part of the text still reports success.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(contents.data(), contents.size()) != contents.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TesterError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
    if (!file.commit())
        throw TesterError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}
