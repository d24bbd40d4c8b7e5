#include "support/FileSizeLimitedChild.h"
#include "support/OpenFiles.h"
#include "support/PseudoTerminal.h"
#include "support/TestFiles.h"

#include "record/TrafficLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What makes the log hand over what waits.
enum class Trigger { Size, Timer, Stop, Destruction };

// What the log is pointed at instead of a file.
enum class NotAFile { MissingDirectory, Directory, Pipe, Socket, Device, Terminal, LinkToTerminal };

// A numbered line holding the bytes a careless text conversion would lose or alter: a zero byte,
// a carriage return and bytes above 0x7F.
std::string Line(int number)
{
    using namespace std::string_literals;
    return std::to_string(number) + " rx \t\xC3\xBC\r\0\xFF end\n"s;
}

QByteArray Lines(int first, int count)
{
    QByteArray lines;
    for (int number = first; number < first + count; ++number) {
        const std::string line = Line(number);
        lines.append(line.data(), qsizetype(line.size()));
    }
    return lines;
}

// Hands the log lines one at a time, as the window does, and returns what was handed over.
QByteArray WriteLines(TrafficLog& log, int first, int count)
{
    for (int number = first; number < first + count; ++number)
        log.Write(Line(number));
    return Lines(first, count);
}

// How many lines from the first fit just short of FlushBytes, so that one more makes the log hand
// them over.
int LinesJustBelowFlushBytes()
{
    std::size_t size = 0;
    int count = 0;
    while (size + Line(count).size() < TrafficLog::FlushBytes)
        size += Line(count++).size();
    return count;
}

// Waits for the file to hold expected without processing events, so that no timer of the log can
// fire meanwhile.
bool HoldsWithoutEventLoop(const QString& path, const QByteArray& expected, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (ReadFile(path) != expected) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Makes the named thing in directory; returns the path to give the log, or an empty string when
// this system does not let the test make it.
QString MakeNotAFile(NotAFile kind, const QTemporaryDir& directory, const PseudoTerminal& terminal,
    QLocalServer& server)
{
    const QString path = directory.filePath(QStringLiteral("traffic.log"));
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case NotAFile::MissingDirectory:
        return directory.filePath(QStringLiteral("absent/traffic.log"));
    case NotAFile::Directory:
        return QDir(directory.path()).mkdir(QStringLiteral("traffic.log")) ? path : QString();
    case NotAFile::Pipe:
        return ::mkfifo(name.constData(), 0600) == 0 ? path : QString();
    case NotAFile::Socket:
        return server.listen(path) ? path : QString();
    case NotAFile::Device:
        // The numbers of /dev/null: what is written there vanishes without a word.
        return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : QString();
    case NotAFile::Terminal:
        return terminal.SlavePath();
    case NotAFile::LinkToTerminal:
        return QFile::link(terminal.SlavePath(), path) ? path : QString();
    }
    return QString();
}

} // namespace

class TrafficLogTest : public QObject
{
    Q_OBJECT
private slots:
    void entriesReachFileWholeAndInOrder_data();
    void entriesReachFileWholeAndInOrder();
    void startAppendsOrReplaces_data();
    void startAppendsOrReplaces();
    void startWhileActiveWritesOutEarlierLog();
    void restartOnTheSameFileKeepsOrder_data();
    void restartOnTheSameFileKeepsOrder();
    void startRefusesAnythingButAFile_data();
    void startRefusesAnythingButAFile();
    void failedWriteLeavesWholeEntries_data();
    void failedWriteLeavesWholeEntries();
    void tooMuchWaitingStopsLog_data();
    void tooMuchWaitingStopsLog();
    void removedOrReplacedFileStopsLog_data();
    void removedOrReplacedFileStopsLog();

private:
    void AddTriggerRows();
};

void TrafficLogTest::AddTriggerRows()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("size") << Trigger::Size;
    QTest::newRow("timer") << Trigger::Timer;
    QTest::newRow("stop") << Trigger::Stop;
    QTest::newRow("destruction") << Trigger::Destruction;
}

void TrafficLogTest::entriesReachFileWholeAndInOrder_data() { AddTriggerRows(); }

void TrafficLogTest::entriesReachFileWholeAndInOrder()
{
    QFETCH(Trigger, trigger);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("traffic.log"));

    auto log = std::make_unique<TrafficLog>();
    QSignalSpy failed(log.get(), &TrafficLog::Failed);
    QCOMPARE(log->Start(path, false), QString());
    QVERIFY(log->Active());
    QCOMPARE(log->Path(), path);

    QByteArray expected =
        WriteLines(*log, 0, trigger == Trigger::Size ? LinesJustBelowFlushBytes() : 200);
    // Nothing is handed over on each line: the window must not pay for a write per line. Events
    // wait meanwhile, so that the timer, overdue after many lines on a slow machine, cannot fire.
    QThread::msleep(50);
    QCOMPARE(ReadFile(path), QByteArray());

    switch (trigger) {
    case Trigger::Size:
        expected += WriteLines(*log, 1000000, 1);
        QVERIFY(HoldsWithoutEventLoop(path, expected, 5000));
        break;
    case Trigger::Timer:
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(path), expected, 1000);
        // Later lines go out on later ticks too, and a file left alone is not taken for replaced.
        expected += WriteLines(*log, 200, 200);
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(path), expected, 1000);
        QTest::qWait(3 * TrafficLog::FlushIntervalMs);
        QVERIFY(log->Active());
        break;
    case Trigger::Stop:
        log->Stop();
        QVERIFY(!log->Active());
        QCOMPARE(log->Path(), QString());
        QTRY_VERIFY(!OpenInThisProcess(path));
        QCOMPARE(ReadFile(path), expected);
        // Stopped means stopped: later lines are dropped, not kept for the next start.
        log->Write(Line(999));
        QCOMPARE(log->Start(path, true), QString());
        log->Stop();
        QTRY_VERIFY(!OpenInThisProcess(path));
        QCOMPARE(ReadFile(path), expected);
        break;
    case Trigger::Destruction:
        // The last entries are in the file by the time the log is gone.
        log.reset();
        QVERIFY(!OpenInThisProcess(path));
        QCOMPARE(ReadFile(path), expected);
        break;
    }
    QCOMPARE(failed.count(), 0);
}

void TrafficLogTest::startAppendsOrReplaces_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray session = "earlier session\n";
    // What an earlier run cut off in the middle of an entry leaves.
    const QByteArray halfEntry = "2026-12-16 15:14:37.468 received 00";
    const QByteArray current = Lines(0, 2);
    QTest::newRow("append") << session << true << session + current;
    QTest::newRow("append after half an entry") << halfEntry << true << halfEntry + '\n' + current;
    QTest::newRow("append to an empty file") << QByteArray() << true << current;
    QTest::newRow("replace") << session << false << current;
    QTest::newRow("replace half an entry") << halfEntry << false << current;
}

void TrafficLogTest::startAppendsOrReplaces()
{
    QFETCH(QByteArray, earlier);
    QFETCH(bool, append);
    QFETCH(QByteArray, expected);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("traffic.log"));
    QVERIFY(WriteFile(path, earlier));

    TrafficLog log;
    QCOMPARE(log.Start(path, append), QString());
    WriteLines(log, 0, 2);
    log.Stop();
    QTRY_VERIFY(!OpenInThisProcess(path));
    QCOMPARE(ReadFile(path), expected);
}

void TrafficLogTest::startWhileActiveWritesOutEarlierLog()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString first = directory.filePath(QStringLiteral("first.log"));
    const QString second = directory.filePath(QStringLiteral("second.log"));

    TrafficLog log;
    QSignalSpy failed(&log, &TrafficLog::Failed);
    QCOMPARE(log.Start(first, false), QString());
    const QByteArray toFirst = WriteLines(log, 0, 3);
    QCOMPARE(log.Start(second, false), QString());
    QCOMPARE(log.Path(), second);
    QTRY_VERIFY(!OpenInThisProcess(first));
    QCOMPARE(ReadFile(first), toFirst);

    const QByteArray toSecond = WriteLines(log, 3, 3);
    // A start that fails still ends the log before it, with nothing lost.
    QVERIFY(!log.Start(directory.filePath(QStringLiteral("absent/third.log")), false).isEmpty());
    QVERIFY(!log.Active());
    QTRY_VERIFY(!OpenInThisProcess(second));
    QCOMPARE(ReadFile(second), toSecond);
    QCOMPARE(ReadFile(first), toFirst);
    QCOMPARE(failed.count(), 0);
}

void TrafficLogTest::restartOnTheSameFileKeepsOrder_data()
{
    QTest::addColumn<bool>("append");
    QTest::newRow("append") << true;
    QTest::newRow("replace") << false;
}

// The earlier log's last entries may still wait to be written when the same file is started
// again: they go first, and a replacing start empties the file only after them.
void TrafficLogTest::restartOnTheSameFileKeepsOrder()
{
    QFETCH(bool, append);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("traffic.log"));

    TrafficLog log;
    QSignalSpy failed(&log, &TrafficLog::Failed);
    QCOMPARE(log.Start(path, false), QString());
    const QByteArray earlier = WriteLines(log, 0, LinesJustBelowFlushBytes());
    QCOMPARE(log.Start(path, append), QString());
    const QByteArray later = WriteLines(log, 1000000, 3);
    log.Stop();
    QTRY_VERIFY(!OpenInThisProcess(path));
    QCOMPARE(ReadFile(path), append ? earlier + later : later);
    QCOMPARE(failed.count(), 0);
}

void TrafficLogTest::startRefusesAnythingButAFile_data()
{
    QTest::addColumn<NotAFile>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing directory")
        << NotAFile::MissingDirectory << QStringLiteral("No such file or directory");
    QTest::newRow("directory") << NotAFile::Directory
                               << QStringLiteral("it is a directory, not a file");
    QTest::newRow("pipe") << NotAFile::Pipe << QStringLiteral("it is a pipe, not a file");
    QTest::newRow("socket") << NotAFile::Socket << QStringLiteral("it is a socket, not a file");
    QTest::newRow("device") << NotAFile::Device << QStringLiteral("it is a device, not a file");
    QTest::newRow("terminal") << NotAFile::Terminal
                              << QStringLiteral("it is a terminal or serial port, not a file");
    QTest::newRow("link to a terminal")
        << NotAFile::LinkToTerminal
        << QStringLiteral("it is a terminal or serial port, not a file");
}

// Nothing but a regular file is taken, and the refusal comes at once: a pipe without a reader or a
// terminal whose far end never reads would otherwise hold the window for good.
void TrafficLogTest::startRefusesAnythingButAFile()
{
    QFETCH(NotAFile, kind);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    PseudoTerminal terminal;
    QVERIFY(terminal.IsValid());
    QLocalServer server;
    const QString path = MakeNotAFile(kind, directory, terminal, server);
    if (path.isEmpty())
        QSKIP("This system does not let the test make it");
    // A reader, so that a log opening the pipe fails the test rather than hanging it.
    const int pipeReader = kind == NotAFile::Pipe
        ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
        : -1;

    TrafficLog log;
    QSignalSpy failed(&log, &TrafficLog::Failed);
    QElapsedTimer clock;
    clock.start();
    const QString message = log.Start(path, true);
    const qint64 elapsedMs = clock.elapsed();
    QCOMPARE(message, QStringLiteral("Cannot open the log file %1: %2").arg(path, reason));
    QVERIFY2(elapsedMs < 1000, qPrintable(QString::number(elapsedMs)));
    QVERIFY(!log.Active());
    QCOMPARE(log.Path(), QString());

    log.Write(Line(0));
    QTest::qWait(2 * TrafficLog::FlushIntervalMs);
    log.Stop();
    QCOMPARE(failed.count(), 0);
    QVERIFY(!OpenInThisProcess(path));
    QVERIFY(!QFile::exists(directory.filePath(QStringLiteral("absent"))));
    if (kind == NotAFile::Terminal || kind == NotAFile::LinkToTerminal)
        QCOMPARE(terminal.ReadAtLeast(1, 100), QByteArray());
    if (pipeReader >= 0) {
        char byte;
        QCOMPARE(::read(pipeReader, &byte, 1), ssize_t(0));
        ::close(pipeReader);
    }
}

void TrafficLogTest::failedWriteLeavesWholeEntries_data() { AddTriggerRows(); }

// A write cut short by a full disk leaves the file ending with the last whole entry, reported once;
// a later log appending to the file starts on a line of its own. The disk is a file size limit in a
// child process.
void TrafficLogTest::failedWriteLeavesWholeEntries()
{
    QFETCH(Trigger, trigger);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("traffic.log"));
    const QString next = directory.filePath(QStringLiteral("next.log"));
    constexpr rlim_t Limit = 8 * 1024;
    const int count = trigger == Trigger::Size ? LinesJustBelowFlushBytes() + 1 : 1000;

    const QByteArray report = RunWithFileSizeLimit(Limit, [&]() -> QByteArray {
        auto log = std::make_unique<TrafficLog>();
        TrafficLog* const reporting = log.get();
        int reports = 0;
        bool activeWhenReported = true;
        QString message;
        QObject::connect(log.get(), &TrafficLog::Failed, [&](const QString& text) {
            ++reports;
            activeWhenReported = reporting->Active();
            message = text;
        });
        const QString refusal = log->Start(path, false);
        if (!refusal.isEmpty())
            return refusal.toUtf8();
        WriteLines(*log, 0, count);
        if (trigger == Trigger::Stop)
            log->Stop();
        if (trigger == Trigger::Destruction)
            log.reset();
        else if (!QTest::qWaitFor([&] { return reports > 0; }, 10000))
            return "no failure was reported";
        if (log) {
            // Nothing more is said, and nothing the failed file refused turns up in the next log.
            WriteLines(*log, count, 100);
            QTest::qWait(2 * TrafficLog::FlushIntervalMs);
            log->Stop();
            const QString nextRefusal = log->Start(next, false);
            log.reset();
            if (!nextRefusal.isEmpty())
                return nextRefusal.toUtf8();
        }
        return QByteArray::number(reports) + (activeWhenReported ? " active: " : " inactive: ")
            + message.toUtf8();
    });

    QCOMPARE(report,
        "1 inactive: " + QStringLiteral("Log stopped: File too large (%1)").arg(path).toUtf8());
    const QByteArray handedOver = Lines(0, count);
    QVERIFY(handedOver.size() > qsizetype(Limit));
    // All the whole entries that fit, and nothing of the one that did not.
    const QByteArray kept = ReadFile(path);
    QCOMPARE(kept, handedOver.left(handedOver.lastIndexOf('\n', qsizetype(Limit) - 1) + 1));
    if (trigger != Trigger::Destruction)
        QCOMPARE(ReadFile(next), QByteArray());

    TrafficLog log;
    QCOMPARE(log.Start(path, true), QString());
    const QByteArray appended = WriteLines(log, 5000, 2);
    log.Stop();
    QTRY_VERIFY(!OpenInThisProcess(path));
    QCOMPARE(ReadFile(path), kept + appended);
}

void TrafficLogTest::tooMuchWaitingStopsLog_data() { AddTriggerRows(); }

// A disk that does not keep up stops the log once more than the limit waits, as a failed write
// would: the memory the log holds stays bounded, and what the disk took stays in the file.
void TrafficLogTest::tooMuchWaitingStopsLog()
{
    QFETCH(Trigger, trigger);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("traffic.log"));
    constexpr std::size_t Limit = 64 * 1024;

    auto log = std::make_unique<TrafficLog>(nullptr, Limit);
    QSignalSpy failed(log.get(), &TrafficLog::Failed);
    QCOMPARE(log->Start(path, false), QString());
    const QByteArray taken = WriteLines(*log, 0, 500);
    QTRY_COMPARE_WITH_TIMEOUT(ReadFile(path), taken, 1000);

    // More than the limit, handed over at once.
    const int beyondLimit = 4000;
    QVERIFY(Lines(500, beyondLimit).size() > qsizetype(Limit));
    switch (trigger) {
    case Trigger::Size:
        WriteLines(*log, 500, LinesJustBelowFlushBytes());
        QCOMPARE(failed.count(), 1);
        break;
    case Trigger::Timer:
        WriteLines(*log, 500, beyondLimit);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 1000);
        break;
    case Trigger::Stop:
        WriteLines(*log, 500, beyondLimit);
        log->Stop();
        QCOMPARE(failed.count(), 1);
        break;
    case Trigger::Destruction:
        WriteLines(*log, 500, beyondLimit);
        log.reset();
        QCOMPARE(failed.count(), 1);
        break;
    }
    QCOMPARE(failed.first().first().toString(),
        QStringLiteral(
            "Log stopped: the disk does not keep up, more than 64 KiB of entries wait (%1)")
            .arg(path));
    if (log) {
        QVERIFY(!log->Active());
        WriteLines(*log, 10000, 100);
        QTest::qWait(2 * TrafficLog::FlushIntervalMs);
        log->Stop();
    }
    QTRY_VERIFY(!OpenInThisProcess(path));
    QCOMPARE(ReadFile(path), taken);
    QCOMPARE(failed.count(), 1);
}

void TrafficLogTest::removedOrReplacedFileStopsLog_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("deleted") << false;
    QTest::newRow("replaced") << true;
}

void TrafficLogTest::removedOrReplacedFileStopsLog()
{
    QFETCH(bool, replace);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("traffic.log"));
    const QString newcomer = directory.filePath(QStringLiteral("newcomer.log"));
    QVERIFY(WriteFile(newcomer, "someone else's file\n"));

    TrafficLog log;
    QSignalSpy failed(&log, &TrafficLog::Failed);
    QCOMPARE(log.Start(path, false), QString());
    WriteLines(log, 0, 10);
    QTRY_VERIFY_WITH_TIMEOUT(!ReadFile(path).isEmpty(), 1000);
    WriteLines(log, 10, 10);
    // Put in place the way a log rotation does it: the name moves over at once.
    if (replace)
        QCOMPARE(
            ::rename(QFile::encodeName(newcomer).constData(), QFile::encodeName(path).constData()),
            0);
    else
        QVERIFY(QFile::remove(path));
    WriteLines(log, 20, 10);

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 1500);
    QCOMPARE(failed.first().first().toString(),
        QStringLiteral("Log stopped: the log file was removed or replaced (%1)").arg(path));
    QVERIFY(!log.Active());
    WriteLines(log, 30, 10);
    QTest::qWait(2 * TrafficLog::FlushIntervalMs);
    QCOMPARE(failed.count(), 1);
    if (replace)
        QCOMPARE(ReadFile(path), QByteArray("someone else's file\n"));
    else
        QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TrafficLogTest)
#include "tst_traffic_log.moc"
