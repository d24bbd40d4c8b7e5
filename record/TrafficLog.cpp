#include "record/TrafficLog.h"

#include "record/LogFileOpening.h"
#include "record/LogWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

QString Stopped(const QString& reason, const QString& path)
{
    return QStringLiteral("Log stopped: %1 (%2)").arg(reason, path);
}

QString Reason(const LogWriter::Failure& failure)
{
    switch (failure.kind) {
    case LogWriter::FailureKind::SystemError:
        return qt_error_string(failure.error);
    case LogWriter::FailureKind::CutShort:
        return QStringLiteral("the write was cut short");
    case LogWriter::FailureKind::Replaced:
        return QStringLiteral("the log file was removed or replaced");
    case LogWriter::FailureKind::Unreachable:
        return QStringLiteral("the log file cannot be checked: %1")
            .arg(qt_error_string(failure.error));
    }
    return QString();
}

QString DataSize(std::size_t bytes)
{
    return QLocale::c().formattedDataSize(qint64(bytes), 0, QLocale::DataSizeIecFormat);
}

} // namespace

TrafficLog::TrafficLog(QObject* parent, std::size_t waitingLimit)
    : QObject(parent)
    , waitingLimit(waitingLimit)
{
    flushTimer.setInterval(FlushIntervalMs);
    connect(&flushTimer, &QTimer::timeout, this, &TrafficLog::HandOver);
}

TrafficLog::~TrafficLog()
{
    Stop();
    if (!writer)
        return;
    // At exit the last entries are worth a short wait, but a file that takes nothing any more must
    // not keep the program from ending.
    const bool finished = writer->Finish();
    DeliverFailures();
    if (!finished)
        emit Failed(Stopped(QStringLiteral("the disk took nothing for %1 s, and %2 of entries "
                                           "were not written")
                                .arg(LogWriter::StallLimit.count())
                                .arg(DataSize(writer->WaitingBytes())),
            writer->PathInHand()));
}

QString TrafficLog::Start(const QString& path, bool append)
{
    Stop();

    // Kept absolute, so that a change of the working directory is not taken for a removed file.
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    LogFileOpening opened = OpenLogFile(absolutePath);
    if (!opened.file.IsOpen())
        return QStringLiteral("Cannot open the log file %1: %2").arg(path, opened.refusal);

    if (!writer)
        writer = std::make_unique<LogWriter>(std::chrono::milliseconds(FlushIntervalMs), [this] {
            QMetaObject::invokeMethod(this, &TrafficLog::DeliverFailures, Qt::QueuedConnection);
        });
    session = writer->Begin(std::move(opened), append, path, QFile::encodeName(absolutePath));
    logPath = path;
    flushTimer.start();
    return QString();
}

void TrafficLog::Stop()
{
    if (!Active() || !HandOver())
        return;
    Close();
}

bool TrafficLog::Active() const { return session != 0; }

QString TrafficLog::Path() const { return logPath; }

void TrafficLog::Write(std::string_view entries)
{
    if (!Active())
        return;
    waiting.append(entries);
    if (waiting.size() >= FlushBytes)
        HandOver();
}

bool TrafficLog::HandOver()
{
    if (waiting.empty())
        return true;
    if (writer->WaitingBytes() + waiting.size() > waitingLimit) {
        // The log stops as on a failed write. What waits is dropped rather than left to hold up
        // a log started next; the file ends with the last whole entry the disk took.
        writer->Discard();
        Fail(QStringLiteral("the disk does not keep up, more than %1 of entries wait")
                 .arg(DataSize(waitingLimit)));
        return false;
    }
    writer->Add(std::exchange(waiting, std::string()));
    return true;
}

void TrafficLog::DeliverFailures()
{
    for (const LogWriter::Failure& failure : writer->TakeFailures()) {
        // Closed before the signal, so that a receiver sees an inactive log and may start a new
        // one.
        if (failure.session == session)
            Close();
        emit Failed(Stopped(Reason(failure), failure.path));
    }
}

void TrafficLog::Fail(const QString& reason)
{
    const QString message = Stopped(reason, logPath);
    Close();
    emit Failed(message);
}

void TrafficLog::Close()
{
    flushTimer.stop();
    std::string().swap(waiting);
    logPath.clear();
    if (session != 0)
        writer->End();
    session = 0;
}
