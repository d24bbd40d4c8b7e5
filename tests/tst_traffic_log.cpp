#include "support/TestFiles.h"

#include "record/TrafficLog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// What makes the log write out what waits.
enum class Trigger { Size, Timer, Stop, Destruction };

// A numbered line holding the bytes a careless text conversion would lose or alter: a zero byte,
// a carriage return and bytes above 0x7F.
std::string Line(int number)
{
    using namespace std::string_literals;
    return std::to_string(number) + " rx \t\xC3\xBC\r\0\xFF end\n"s;
}

// Hands the log lines one at a time, as the window does, and returns what was handed over.
QByteArray WriteLines(TrafficLog& log, int first, int count)
{
    QByteArray written;
    for (int number = first; number < first + count; ++number) {
        const std::string line = Line(number);
        log.Write(line);
        written.append(line.data(), qsizetype(line.size()));
    }
    return written;
}

// Fills the log to just short of FlushBytes, so that the next line makes it write out.
QByteArray WriteJustBelowFlushBytes(TrafficLog& log)
{
    QByteArray written;
    for (int number = 0;; ++number) {
        const std::string line = Line(number);
        if (std::size_t(written.size()) + line.size() >= TrafficLog::FlushBytes)
            return written;
        log.Write(line);
        written.append(line.data(), qsizetype(line.size()));
    }
}

// Creates a node for the same device as /dev/full: every write to it fails with ENOSPC.
bool MakeFullDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

// Lowers the limit on the size of the files this process writes, and lets a write past it fail
// with EFBIG rather than the default signal ending the tests.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        saved = ::getrlimit(RLIMIT_FSIZE, &previous) == 0;
        if (!saved)
            return;
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        applied = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (!saved)
            return;
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Applied() const { return applied; }

private:
    rlimit previous {};
    void (*previousHandler)(int) = SIG_DFL;
    bool saved = false;
    bool applied = false;
};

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
    void startOnUnusablePathStaysInactive_data();
    void startOnUnusablePathStaysInactive();
    void fullDeviceStopsLogWithOneReport_data();
    void fullDeviceStopsLogWithOneReport();
    void cutShortWriteKeepsWhatWasWritten();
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
        trigger == Trigger::Size ? WriteJustBelowFlushBytes(*log) : WriteLines(*log, 0, 200);
    // Nothing reaches the disk on each line: the window must not pay for a write per line.
    QCOMPARE(ReadFile(path), QByteArray());

    switch (trigger) {
    case Trigger::Size:
        expected += WriteLines(*log, 1000000, 1);
        QCOMPARE(ReadFile(path), expected);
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
        QCOMPARE(ReadFile(path), expected);
        QVERIFY(!log->Active());
        QCOMPARE(log->Path(), QString());
        // Stopped means stopped: later lines are dropped, not kept for the next start.
        log->Write(Line(999));
        QCOMPARE(log->Start(path, true), QString());
        log->Stop();
        QCOMPARE(ReadFile(path), expected);
        break;
    case Trigger::Destruction:
        log.reset();
        QCOMPARE(ReadFile(path), expected);
        break;
    }
    QCOMPARE(failed.count(), 0);
}

void TrafficLogTest::startAppendsOrReplaces_data()
{
    QTest::addColumn<bool>("append");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray earlier = "earlier session\n";
    const QByteArray current = QByteArray::fromStdString(Line(0) + Line(1));
    QTest::newRow("append") << true << earlier + current;
    QTest::newRow("replace") << false << current;
}

void TrafficLogTest::startAppendsOrReplaces()
{
    QFETCH(bool, append);
    QFETCH(QByteArray, expected);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("traffic.log"));
    QVERIFY(WriteFile(path, "earlier session\n"));

    TrafficLog log;
    QCOMPARE(log.Start(path, append), QString());
    WriteLines(log, 0, 2);
    log.Stop();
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
    QCOMPARE(ReadFile(first), toFirst);
    QCOMPARE(log.Path(), second);

    const QByteArray toSecond = WriteLines(log, 3, 3);
    // A start that fails still ends the log before it, with nothing lost.
    QVERIFY(!log.Start(directory.filePath(QStringLiteral("absent/third.log")), false).isEmpty());
    QVERIFY(!log.Active());
    QCOMPARE(ReadFile(second), toSecond);
    QCOMPARE(ReadFile(first), toFirst);
    QCOMPARE(failed.count(), 0);
}

void TrafficLogTest::startOnUnusablePathStaysInactive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing directory")
        << QStringLiteral("absent/traffic.log") << QStringLiteral("No such file or directory");
    QTest::newRow("a directory") << QStringLiteral("folder") << QStringLiteral("Is a directory");
    QTest::newRow("a pipe") << QStringLiteral("pipe") << QStringLiteral("pipe");
}

void TrafficLogTest::startOnUnusablePathStaysInactive()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(
        ::mkfifo(QFile::encodeName(directory.filePath(QStringLiteral("pipe"))).constData(), 0600),
        0);
    const QString path = directory.filePath(name);

    TrafficLog log;
    QSignalSpy failed(&log, &TrafficLog::Failed);
    const QString message = log.Start(path, true);
    QVERIFY2(message.startsWith(QStringLiteral("Cannot open the log file %1: ").arg(path)),
        qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!log.Active());
    QCOMPARE(log.Path(), QString());

    log.Write(Line(0));
    QTest::qWait(2 * TrafficLog::FlushIntervalMs);
    log.Stop();
    QCOMPARE(failed.count(), 0);
    QVERIFY(!QFile::exists(directory.filePath(QStringLiteral("absent"))));
}

void TrafficLogTest::fullDeviceStopsLogWithOneReport_data() { AddTriggerRows(); }

void TrafficLogTest::fullDeviceStopsLogWithOneReport()
{
    QFETCH(Trigger, trigger);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("full.log"));
    if (!MakeFullDevice(path))
        QSKIP("Cannot create a device node here");

    auto log = std::make_unique<TrafficLog>();
    QSignalSpy failed(log.get(), &TrafficLog::Failed);
    bool activeWhenReported = true;
    TrafficLog* const reporting = log.get();
    connect(log.get(), &TrafficLog::Failed, this,
        [&activeWhenReported, reporting] { activeWhenReported = reporting->Active(); });
    QCOMPARE(log->Start(path, false), QString());

    switch (trigger) {
    case Trigger::Size:
        WriteJustBelowFlushBytes(*log);
        QCOMPARE(failed.count(), 0);
        WriteLines(*log, 1000000, 1);
        QCOMPARE(failed.count(), 1);
        break;
    case Trigger::Timer:
        WriteLines(*log, 0, 10);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 1000);
        break;
    case Trigger::Stop:
        WriteLines(*log, 0, 10);
        log->Stop();
        QCOMPARE(failed.count(), 1);
        break;
    case Trigger::Destruction:
        WriteLines(*log, 0, 10);
        log.reset();
        QCOMPARE(failed.count(), 1);
        break;
    }

    const QString message = failed.first().first().toString();
    QCOMPARE(message, QStringLiteral("Log stopped: No space left on device (%1)").arg(path));
    QVERIFY(!activeWhenReported);
    if (log) {
        QVERIFY(!log->Active());
        QCOMPARE(log->Path(), QString());
        WriteLines(*log, 0, 10);
        WriteJustBelowFlushBytes(*log);
        WriteLines(*log, 1000000, 1);
        QTest::qWait(2 * TrafficLog::FlushIntervalMs);
        log->Stop();
        // What the failed file refused must not turn up in the next log.
        const QString next = directory.filePath(QStringLiteral("next.log"));
        QCOMPARE(log->Start(next, false), QString());
        log->Stop();
        QCOMPARE(ReadFile(next), QByteArray());
        log.reset();
    }
    QCOMPARE(failed.count(), 1);
}

void TrafficLogTest::cutShortWriteKeepsWhatWasWritten()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("traffic.log"));
    constexpr rlim_t Limit = 64 * 1024;

    TrafficLog log;
    QSignalSpy failed(&log, &TrafficLog::Failed);
    QCOMPARE(log.Start(path, false), QString());
    const QByteArray written = WriteLines(log, 0, 6000);
    QVERIFY(written.size() > qsizetype(Limit));
    {
        const FileSizeLimit limit(Limit);
        if (!limit.Applied())
            QSKIP("Cannot lower the file size limit");
        // The system takes the part below the limit and refuses the rest.
        log.Stop();
    }
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(),
        QStringLiteral("Log stopped: File too large (%1)").arg(path));
    QVERIFY(!log.Active());
    QCOMPARE(ReadFile(path), written.left(qsizetype(Limit)));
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
