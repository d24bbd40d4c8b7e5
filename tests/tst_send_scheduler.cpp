#include "support/FakeClock.h"

#include "links/MessageLink.h"
#include "sending/RepeatTimer.h"
#include "sending/SendScheduler.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <limits>
#include <optional>

namespace {

// A repeat wait on the test's clock: it ends when the test moves the clock past its end.
class ClockedRepeatWait : public RepeatWait
{
public:
    explicit ClockedRepeatWait(std::shared_ptr<FakeClock> testClock)
        : clock(std::move(testClock))
    {
    }

    bool Armed() const override { return endsAt.has_value(); }

    // Moves the clock on by milliseconds, ending the wait at its time each time it comes due on
    // the way, as a timer would.
    void PassTime(std::int64_t milliseconds)
    {
        const std::int64_t until = clock->now.steadyMs + milliseconds;
        while (endsAt && *endsAt <= until) {
            clock->Advance(*endsAt - clock->now.steadyMs);
            endsAt.reset();
            emit Ended();
        }
        clock->Advance(until - clock->now.steadyMs);
    }

protected:
    void Start(std::uint32_t milliseconds) override
    {
        endsAt = clock->now.steadyMs + std::int64_t(milliseconds);
    }
    void Stop() override { endsAt.reset(); }

private:
    std::shared_ptr<FakeClock> clock;
    std::optional<std::int64_t> endsAt;
};

// A link that notes when each write came, on the test's clock. Writes go at once, or wait until
// the test finishes them.
class NotingLink : public MessageLink
{
public:
    explicit NotingLink(std::shared_ptr<const FakeClock> testClock)
        : clock(std::move(testClock))
    {
    }

    bool IsOpen() const override { return true; }
    void Close() override { }
    QString NotOpenText() const override { return QStringLiteral("not open"); }
    WriteStart Write(std::span<const std::uint8_t> bytes) override
    {
        writes << QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        writeTimes << clock->now.steadyMs - start;
        return writesWait ? WriteStart::Pending : WriteStart::Done;
    }
    qint64 CancelWrites() override { return 0; }
    qint64 Read(std::uint8_t*, qint64) override { return 0; }
    void FinishWrite() { emit WriteFinished(); }

    bool writesWait = false;
    QByteArrayList writes;
    // Milliseconds after the test began.
    QList<std::int64_t> writeTimes;

private:
    std::shared_ptr<const FakeClock> clock;
    std::int64_t start = clock->now.steadyMs;
};

} // namespace

class SendSchedulerTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void repeatsAtItsInterval_data();
    void repeatsAtItsInterval();
    void waitStartsOnceTheSendHasGone();
    void newIntervalRestartsTheWaitUnderWay();
    void stoppedRunSendsNoMore();
    void runGoesOnAfterASendOfTheUsersInItsWait();
    void repeatTimerWaitsOnAPreciseSingleShotTimer();

private:
    std::shared_ptr<FakeClock> clock;
    ClockedRepeatWait* wait = nullptr;
    std::unique_ptr<NotingLink> link;
    std::unique_ptr<SendScheduler> scheduler;
};

void SendSchedulerTest::init()
{
    clock = std::make_shared<FakeClock>();
    auto repeatWait = std::make_unique<ClockedRepeatWait>(clock);
    wait = repeatWait.get();
    link = std::make_unique<NotingLink>(clock);
    scheduler = std::make_unique<SendScheduler>(nullptr, clock, std::move(repeatWait));
    scheduler->SetMessageEnd(MessageEnd { SendEnd::Delimiter, true, 0x0D });
    scheduler->SetLink(link.get());
}

void SendSchedulerTest::cleanup()
{
    scheduler.reset();
    link.reset();
    wait = nullptr;
    clock.reset();
}

void SendSchedulerTest::repeatsAtItsInterval_data()
{
    QTest::addColumn<int>("times");
    QTest::addColumn<std::uint32_t>("interval");
    QTest::addColumn<QList<std::int64_t>>("sendTimes");
    QTest::newRow("three at 500") << 3 << 500u << QList<std::int64_t> { 0, 500, 1000 };
    QTest::newRow("one means one") << 1 << 300u << QList<std::int64_t> { 0 };
    QTest::newRow("zero means one") << 0 << 300u << QList<std::int64_t> { 0 };
    QTest::newRow("negative means one") << -4 << 300u << QList<std::int64_t> { 0 };
    QTest::newRow("no interval: back to back") << 4 << 0u << QList<std::int64_t> { 0, 0, 0, 0 };
    QTest::newRow("the longest interval")
        << 2 << std::numeric_limits<std::uint32_t>::max()
        << QList<std::int64_t> { 0, std::int64_t(std::numeric_limits<std::uint32_t>::max()) };
}

// A run sends at once and then the interval after each send, as many times as asked (at least
// once), and ends with nothing left waiting.
void SendSchedulerTest::repeatsAtItsInterval()
{
    QFETCH(int, times);
    QFETCH(std::uint32_t, interval);
    QFETCH(QList<std::int64_t>, sendTimes);
    QSignalSpy runChanges(scheduler.get(), &SendScheduler::RepeatRunChanged);
    scheduler->SetRepeatInterval(interval);
    QCOMPARE(scheduler->RepeatInterval(), interval);
    scheduler->StartRepeat(QStringLiteral("AT"), times);
    wait->PassTime(std::int64_t(interval) * (times + 2) + 1000);
    QCOMPARE(link->writeTimes, sendTimes);
    QCOMPARE(link->writes, QByteArrayList(sendTimes.size(), "AT\r"));
    QVERIFY(!scheduler->RepeatRunActive());
    QVERIFY(!wait->Armed());
    QCOMPARE(runChanges.size(), 2);
    QCOMPARE(runChanges[0][0].toBool(), true);
    QCOMPARE(runChanges[1][0].toBool(), false);
}

// The wait is counted from when a send has gone, not from when it was handed to the link.
void SendSchedulerTest::waitStartsOnceTheSendHasGone()
{
    link->writesWait = true;
    scheduler->SetRepeatInterval(500);
    scheduler->StartRepeat(QStringLiteral("AT"), 2);
    wait->PassTime(200);
    QVERIFY(!wait->Armed());
    link->FinishWrite();
    wait->PassTime(499);
    QCOMPARE(link->writeTimes, (QList<std::int64_t> { 0 }));
    wait->PassTime(1);
    QCOMPARE(link->writeTimes, (QList<std::int64_t> { 0, 700 }));
    QVERIFY(scheduler->RepeatRunActive());
    link->FinishWrite();
    QVERIFY(!scheduler->RepeatRunActive());
}

// A new interval cuts a wait under way short (or draws it out) from the moment it is set; the
// same interval again changes nothing.
void SendSchedulerTest::newIntervalRestartsTheWaitUnderWay()
{
    scheduler->SetRepeatInterval(5000);
    scheduler->StartRepeat(QStringLiteral("AT"), 4);
    wait->PassTime(100);
    scheduler->SetRepeatInterval(200);
    wait->PassTime(250);
    scheduler->SetRepeatInterval(200);
    wait->PassTime(1000);
    QCOMPARE(link->writeTimes, (QList<std::int64_t> { 0, 300, 500, 700 }));
}

void SendSchedulerTest::stoppedRunSendsNoMore()
{
    scheduler->SetRepeatInterval(100);
    scheduler->StartRepeat(QStringLiteral("AT"), 10);
    wait->PassTime(150);
    scheduler->StopRepeat();
    QVERIFY(!wait->Armed());
    QVERIFY(!scheduler->RepeatRunActive());
    wait->PassTime(10000);
    QCOMPARE(link->writeTimes, (QList<std::int64_t> { 0, 100 }));
}

// A message the user sends while the run waits may still be going out when the wait ends: the
// run's next send follows it once it has gone.
void SendSchedulerTest::runGoesOnAfterASendOfTheUsersInItsWait()
{
    link->writesWait = true;
    scheduler->SetRepeatInterval(100);
    scheduler->StartRepeat(QStringLiteral("AT"), 2);
    link->FinishWrite();
    wait->PassTime(50);
    scheduler->Send(QStringLiteral("HELLO"));
    wait->PassTime(100);
    QCOMPARE(link->writes, (QByteArrayList { "AT\r", "HELLO\r" }));
    link->FinishWrite();
    QCOMPARE(link->writes, (QByteArrayList { "AT\r", "HELLO\r", "AT\r" }));
    QCOMPARE(link->writeTimes, (QList<std::int64_t> { 0, 50, 150 }));
    link->FinishWrite();
    QVERIFY(!scheduler->RepeatRunActive());
}

// The window's wait is a precise single-shot timer, tmrRepeat; an interval beyond what it can
// take waits its longest.
void SendSchedulerTest::repeatTimerWaitsOnAPreciseSingleShotTimer()
{
    QObject owner;
    auto* repeatTimer = new RepeatTimer(&owner);
    auto* timer = owner.findChild<QTimer*>(QStringLiteral("tmrRepeat"));
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QCOMPARE(repeatTimer->Interval(), 1000u);
    repeatTimer->SetInterval(std::numeric_limits<std::uint32_t>::max());
    QVERIFY(!timer->isActive());
    repeatTimer->Arm();
    QVERIFY(repeatTimer->Armed());
    QCOMPARE(timer->interval(), std::numeric_limits<int>::max());
    QSignalSpy ended(repeatTimer, &RepeatWait::Ended);
    repeatTimer->SetInterval(0);
    QCOMPARE(timer->interval(), 0);
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.size(), 1);
    QVERIFY(!repeatTimer->Armed());
    repeatTimer->Arm();
    repeatTimer->Disarm();
    QVERIFY(!timer->isActive());
}

QTEST_MAIN(SendSchedulerTest)
#include "tst_send_scheduler.moc"
