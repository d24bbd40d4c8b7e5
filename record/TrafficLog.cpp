#include "record/TrafficLog.h"

#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

TrafficLog::TrafficLog(QObject* parent)
    : QObject(parent)
{
    flushTimer.setInterval(FlushIntervalMs);
    connect(&flushTimer, &QTimer::timeout, this, &TrafficLog::WriteOutOnTimer);
}

TrafficLog::~TrafficLog() { Stop(); }

QString TrafficLog::Start(const QString& path, bool append)
{
    Stop();

    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    const QByteArray encodedPath = QFile::encodeName(absolutePath);

    // Opening a pipe for writing waits for a reader, which would hang the window indefinitely.
    struct stat existing;
    if (::stat(encodedPath.constData(), &existing) == 0 && S_ISFIFO(existing.st_mode))
        return QStringLiteral("Cannot open the log file %1: it is a pipe, not a file").arg(path);

    // Unbuffered, so that a write cut short (a full disk, a file size limit) shows in its count at
    // the write itself rather than being lost in a later flush.
    file.setFileName(absolutePath);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
        | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!file.open(mode))
        return QStringLiteral("Cannot open the log file %1: %2").arg(path, file.errorString());

    struct stat opened;
    if (::fstat(file.handle(), &opened) != 0) {
        const QString reason = qt_error_string(errno);
        file.close();
        return QStringLiteral("Cannot open the log file %1: %2").arg(path, reason);
    }
    openedDevice = opened.st_dev;
    openedInode = opened.st_ino;
    logPath = path;
    absoluteEncodedPath = encodedPath;
    flushTimer.start();
    return QString();
}

void TrafficLog::Stop()
{
    if (!Active())
        return;
    if (!WriteOut())
        return;
    Close();
}

bool TrafficLog::Active() const { return file.isOpen(); }

QString TrafficLog::Path() const { return logPath; }

void TrafficLog::Write(std::string_view entries)
{
    if (!Active())
        return;
    waiting.append(entries);
    if (waiting.size() >= FlushBytes)
        WriteOut();
}

void TrafficLog::WriteOutOnTimer()
{
    if (!WriteOut())
        return;
    // Someone rotating or deleting the log would otherwise have the traffic go on into a file
    // nobody can open any more.
    StillLoggingToOpenedFile();
}

bool TrafficLog::WriteOut()
{
    std::string_view rest = waiting;
    // QFile already retries a partial write until the system refuses; writing the rest once more
    // brings out the system's reason, which a short count alone does not carry.
    while (!rest.empty()) {
        const qint64 written = file.write(rest.data(), qint64(rest.size()));
        if (written <= 0) {
            Fail(file.error() == QFileDevice::NoError ? QStringLiteral("the write was cut short")
                                                      : file.errorString());
            return false;
        }
        rest.remove_prefix(std::size_t(written));
    }
    waiting.clear();
    // One very large handover must not keep its memory for the rest of the session.
    if (waiting.capacity() > 2 * FlushBytes)
        std::string().swap(waiting);
    return true;
}

bool TrafficLog::StillLoggingToOpenedFile()
{
    struct stat current;
    if (::stat(absoluteEncodedPath.constData(), &current) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            Fail(QStringLiteral("the log file was removed or replaced"));
        else
            Fail(QStringLiteral("the log file cannot be checked: %1").arg(qt_error_string(error)));
        return false;
    }
    if (current.st_dev != openedDevice || current.st_ino != openedInode) {
        Fail(QStringLiteral("the log file was removed or replaced"));
        return false;
    }
    return true;
}

void TrafficLog::Fail(const QString& reason)
{
    const QString message = QStringLiteral("Log stopped: %1 (%2)").arg(reason, logPath);
    // Closed before the signal, so that a receiver sees an inactive log and may start a new one.
    Close();
    emit Failed(message);
}

void TrafficLog::Close()
{
    flushTimer.stop();
    file.close();
    std::string().swap(waiting);
    logPath.clear();
    absoluteEncodedPath.clear();
}
