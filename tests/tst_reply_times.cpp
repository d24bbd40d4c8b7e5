#include "support/BoxCatcher.h"
#include "support/FakeClock.h"
#include "support/FloodPeer.h"
#include "support/PseudoTerminal.h"
#include "support/RecordFeed.h"
#include "support/WindowDriver.h"

#include "conversions/TrafficLogEntry.h"
#include "rules/TrafficClock.h"
#include "links/SerialController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A device that answers each request (a line ending in CR) with "R" and CR, after a delay of its
// own for each: the delays are taken in turn, the last one repeating. It runs on a thread of its
// own, so that nothing the window does shifts its timing, and notes how long it really took from
// each request's end to its answer written: a busy machine may wake it late.
class DelayedAnswerer
{
public:
    explicit DelayedAnswerer(std::vector<int> delaysMs)
        : delays(std::move(delaysMs))
    {
        thread = std::jthread([this](std::stop_token stop) { Serve(stop); });
    }
    int Port() const { return server.Port(); }
    int Answered() const { return answered; }
    std::vector<int> DelaysTaken() const
    {
        const std::lock_guard lock(takenGuard);
        return taken;
    }

private:
    void Serve(std::stop_token stop)
    {
        const int connection = server.Accept();
        if (connection < 0)
            return;
        char buffer[256];
        while (!stop.stop_requested()) {
            pollfd ready { connection, POLLIN, 0 };
            if (::poll(&ready, 1, 50) != 1)
                continue;
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0)
                break;
            for (ssize_t index = 0; index < count; ++index) {
                if (buffer[index] != '\r')
                    continue;
                const auto request = std::chrono::steady_clock::now();
                const int delay =
                    delays[std::min<std::size_t>(std::size_t(answered), delays.size() - 1)];
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                if (::write(connection, "R\r", 2) != 2)
                    break;
                {
                    const std::lock_guard lock(takenGuard);
                    taken.push_back(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - request)
                                            .count()));
                }
                ++answered;
            }
        }
        ::close(connection);
    }

    LoopbackServer server;
    std::vector<int> delays;
    std::atomic<int> answered = 0;
    mutable std::mutex takenGuard;
    std::vector<int> taken;
    std::jthread thread;
};

std::span<const std::uint8_t> Span(const char* text)
{
    return { reinterpret_cast<const std::uint8_t*>(text), std::strlen(text) };
}

// The reply time a line of the view shows in its stamp column, if any.
std::optional<int> ShownReplyMs(const QString& line)
{
    static const QRegularExpression reply(R"(^ *\+(\d+) ms )");
    const QRegularExpressionMatch match = reply.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

// Whether each reply time is that of the delay the peer took, within 10 ms; empty when so. The
// window times a line when its event loop reads it: on a machine shared with other work the loop
// may now and then wake late, so up to lateAllowed replies may be up to 25 ms late (never early).
QString RepliesOffTheirDelays(
    const std::vector<int>& shown, const std::vector<int>& taken, std::size_t lateAllowed = 0)
{
    if (shown.size() != taken.size())
        return QString("%1 replies shown for %2 answers").arg(shown.size()).arg(taken.size());
    QString said;
    for (std::size_t index = 0; index < shown.size(); ++index)
        said += QString("%1/%2 ").arg(shown[index]).arg(taken[index]);
    std::size_t late = 0;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const int off = shown[index] - taken[index];
        if (off > 10 && off <= 25 && ++late <= lateAllowed)
            continue;
        if (std::abs(off) > 10)
            return QString("reply %1 is %2 ms for a delay of %3 ms (shown/taken: %4)")
                .arg(index)
                .arg(shown[index])
                .arg(taken[index])
                .arg(said);
    }
    return {};
}

double MedianOf(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

QStringList RowsOf(const QAbstractItemModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data().toString();
    return rows;
}

} // namespace

class ReplyTimesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void repliesOfADelayedPeerAreMarkedWithTheirDelay();
    void repeatRunStatisticsMatchThePeersDelays();
    void replyDuringAByteDelayedSendIsTimedFromItsFirstByte();
    void systemClockChangeLeavesTheTimesAlone();
    void stampsLineWithItsFirstBytesTime();
    void choosingTheModeRedrawsEveryKeptLineAtOnce();

private:
    void ChooseStampMode(int index);
    QComboBox* StampMode() const { return Find<QComboBox>(*window, "cbStampMode"); }
    QStringList ReceivedLines() const;

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
};

void ReplyTimesTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

void ReplyTimesTest::cleanup()
{
    window.reset();
    boxes.reset();
    directory.reset();
}

// Picks a choice with the keys, as a user does: the combo box takes the focus, then Home and Down.
void ReplyTimesTest::ChooseStampMode(int index)
{
    StampMode()->setFocus();
    QTest::keyClick(StampMode(), Qt::Key_Home);
    for (int step = 0; step < index; ++step)
        QTest::keyClick(StampMode(), Qt::Key_Down);
    QCOMPARE(StampMode()->currentIndex(), index);
}

QStringList ReplyTimesTest::ReceivedLines() const
{
    QStringList lines;
    const QStringList shown = TrafficLines(*window);
    for (int line = 0; line < shown.size(); ++line)
        if (TrafficLineKindOf(*window, line) == TrafficLineKind::Received)
            lines << shown[line];
    return lines;
}

// Each answer shows how long after its request it came, within 10 ms of the peer's 40 ms; the log
// carries the same time in its column and the data decodes as before.
void ReplyTimesTest::repliesOfADelayedPeerAreMarkedWithTheirDelay()
{
    DelayedAnswerer peer({ 40 });
    ConnectTcp(*window, peer.Port());
    const QString log = directory->FilePath("replies.log");
    QVERIFY(window->StartLog(log, false));
    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(true);
    ChooseStampMode(2);
    QCOMPARE(StampMode()->currentText(), QString("Since last sent line"));
    // Waited for in a running event loop: QTRY's waits sleep in steps of 10 ms, which would time
    // the replies by the test's sleep rather than by their arrival.
    QSignalSpy replies(&Record(*window), &TrafficRecord::ReplyTimed);
    constexpr int requests = 5;
    for (int request = 1; request <= requests; ++request) {
        Find<QComboBox>(*window, "edtToData")->setEditText(QString("poll %1").arg(request));
        QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
        QVERIFY(replies.size() == request || replies.wait(3000));
        QTRY_COMPARE(ReceivedLines().size(), request);
    }
    const QStringList received = ReceivedLines();
    QTRY_COMPARE(peer.Answered(), requests);
    const std::vector<int> taken = peer.DelaysTaken();
    QCOMPARE(taken.size(), std::size_t(requests));
    std::vector<int> shown;
    for (const QString& line : received) {
        const std::optional<int> reply = ShownReplyMs(line);
        QVERIFY2(reply, qPrintable(line));
        QVERIFY2(line.endsWith(" R[cr]"), qPrintable(line));
        shown.push_back(*reply);
    }
    const QString off = RepliesOffTheirDelays(shown, taken);
    QVERIFY2(off.isEmpty(), qPrintable(off));
    QVERIFY(std::abs(MedianOf(shown) - 40) <= 10);
    // Sent lines have no reply time: their column is blank, the data where it always is.
    QVERIFY(TrafficLines(*window).first().startsWith(QString(13, QLatin1Char(' ')) + "poll 1"));

    // Closing the window writes out what waits.
    window.reset();
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList loggedReplies;
    while (!file.atEnd()) {
        const QString entry = QString::fromLatin1(file.readLine()).chopped(1);
        if (entry.mid(24, 9) != "received ")
            continue;
        QCOMPARE(entry.mid(qsizetype(LogEntryDataOffset)), QString("R[cr]"));
        loggedReplies << entry.mid(qsizetype(LogEntryReplyOffset), 13);
    }
    QCOMPARE(loggedReplies.size(), requests);
    for (qsizetype index = 0; index < loggedReplies.size(); ++index)
        QCOMPARE(loggedReplies[index], received[index].left(13));
}

// The status bar's least, median and most over a run of 20 sends are those of the reply times the
// lines show, and those of the delays the peer took.
void ReplyTimesTest::repeatRunStatisticsMatchThePeersDelays()
{
    const std::vector<int> delays { 30, 45, 60, 35, 50, 40, 55, 30, 45, 60, 35, 50, 40, 55, 30, 45,
        60, 35, 50, 40 };
    DelayedAnswerer peer(delays);
    ConnectTcp(*window, peer.Port());
    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(true);
    ChooseStampMode(2);
    TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), "20");
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "100");
    Find<QComboBox>(*window, "edtToData")->setEditText("poll");
    QSignalSpy replies(&Record(*window), &TrafficRecord::ReplyTimed);
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    while (replies.size() < 20)
        QVERIFY(replies.wait(3000));
    QTRY_COMPARE(ReceivedLines().size(), 20);

    std::vector<int> shown;
    for (const QString& line : ReceivedLines()) {
        const std::optional<int> reply = ShownReplyMs(line);
        QVERIFY2(reply, qPrintable(line));
        shown.push_back(*reply);
    }
    QTRY_COMPARE(peer.Answered(), int(delays.size()));
    const std::vector<int> taken = peer.DelaysTaken();
    QCOMPARE(taken.size(), delays.size());
    const QString off = RepliesOffTheirDelays(shown, taken, 2);
    QVERIFY2(off.isEmpty(), qPrintable(off));

    const QLabel* panel = Find<QLabel>(*window, "sbReplyPanel");
    QVERIFY(panel->isVisible());
    const QRegularExpressionMatch spread =
        QRegularExpression(R"(^Reply (\d+) ms  ·  run of (\d+): (\d+) / ([\d.]+) / (\d+) ms$)")
            .match(panel->text());
    QVERIFY2(spread.hasMatch(), qPrintable(panel->text()));
    QCOMPARE(spread.captured(1).toInt(), shown.back());
    QCOMPARE(spread.captured(2).toInt(), 20);
    QCOMPARE(spread.captured(3).toInt(), *std::min_element(shown.begin(), shown.end()));
    QCOMPARE(spread.captured(4).toDouble(), MedianOf(shown));
    QCOMPARE(spread.captured(5).toInt(), *std::max_element(shown.begin(), shown.end()));
    QVERIFY(
        std::abs(spread.captured(3).toInt() - *std::min_element(taken.begin(), taken.end())) <= 10);
    QVERIFY(std::abs(spread.captured(4).toDouble() - MedianOf(taken)) <= 10);
    // The most may be one of the replies the window read late.
    const int maximumOff =
        spread.captured(5).toInt() - *std::max_element(taken.begin(), taken.end());
    QVERIFY2(maximumOff >= -10 && maximumOff <= 25, qPrintable(panel->text()));

    // A single send afterwards is a reply of its own, outside the run.
    Find<QComboBox>(*window, "edtToData")->setEditText("once");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ReceivedLines().size(), 21, 3000);
    QVERIFY2(panel->text().contains("run of 20:"), qPrintable(panel->text()));
    QVERIFY(boxes->boxes.isEmpty());
}

// A message going out a byte at a time is shown only once it has gone, after a reply to its first
// bytes: the reply is still timed from the message's first byte, not from an earlier send.
void ReplyTimesTest::replyDuringAByteDelayedSendIsTimedFromItsFirstByte()
{
    PseudoTerminal line;
    QVERIFY(line.IsValid());
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    Find<QComboBox>(*window, "edtComPort")->setEditText(line.SlavePath());
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 3000);
    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(true);
    ChooseStampMode(2);
    TypeAndLeave(Find<QLineEdit>(*window, "edtByteDelayMs"), "30");
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    Find<QComboBox>(*window, "edtToData")->setEditText("0123456789");
    // The device answers 40 ms after the first byte came, on a thread of its own.
    std::atomic<int> answeredAfterMs = -1;
    std::jthread device([&line, &answeredAfterMs] {
        pollfd ready { line.Master(), POLLIN, 0 };
        if (::poll(&ready, 1, 5000) != 1)
            return;
        const auto first = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (::write(line.Master(), "ack\r", 4) == 4)
            answeredAfterMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - first)
                                      .count());
    });
    QSignalSpy replies(&Record(*window), &TrafficRecord::ReplyTimed);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QVERIFY(replies.wait(5000));
    device.join();
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 2, 5000);
    const QStringList lines = TrafficLines(*window);
    QVERIFY2(lines[0].endsWith(" ack[cr]"), qPrintable(lines[0]));
    QCOMPARE(lines[1], QString(13, QLatin1Char(' ')) + "0123456789[cr]");
    const std::optional<int> reply = ShownReplyMs(lines[0]);
    QVERIFY2(reply, qPrintable(lines[0]));
    QVERIFY2(std::abs(*reply - answeredAfterMs) <= 10,
        qPrintable(QString("%1 for an answer %2 ms after the first byte")
                       .arg(lines[0])
                       .arg(int(answeredAfterMs))));
    QCOMPARE(replies[0][0].toInt(), *reply);
    QVERIFY(boxes->boxes.isEmpty());
}

// Times between lines come from the steady clock: setting the system clock back an hour between
// a send and its reply moves the time of day shown, never the times since.
void ReplyTimesTest::systemClockChangeLeavesTheTimesAlone()
{
    const auto clock = std::make_shared<FakeClock>();
    TrafficRecord record(nullptr, clock);
    record.SetDisplay(DisplayMode::Text, true);
    record.SetFraming(FramingSettings { true, 0x0D, 512 });
    QSignalSpy replies(&record, &TrafficRecord::ReplyTimed);

    record.SendBegan(clock->Now(), true);
    record.ShowSent(Span("AT\r"), false, clock->Now());
    clock->Advance(59);
    FeedRecord(record, "OK\r");
    clock->Advance(1000);
    record.SendBegan(clock->Now(), true);
    record.ShowSent(Span("AT\r"), false, clock->Now());
    clock->Advance(25);
    clock->SetSystemClockBy(-3'600'000);
    clock->Advance(15);
    FeedRecord(record, "OK\r");
    clock->SetSystemClockBy(+7'200'000);
    clock->Advance(2);
    FeedRecord(record, "more\r");
    QVERIFY(WaitUntilShown(record));

    const QAbstractItemModel& model = *record.Model();
    record.SetStampMode(StampMode::TimeOfDay);
    QCOMPARE(RowsOf(model),
        (QStringList { "10:00:00.000 AT[cr]", "10:00:00.059 OK[cr]", "10:00:01.059 AT[cr]",
            "09:00:01.099 OK[cr]", "11:00:01.101 more[cr]" }));
    record.SetStampMode(StampMode::SincePreviousLine);
    QCOMPARE(RowsOf(model),
        (QStringList { "             AT[cr]", "      +59 ms OK[cr]", "    +1000 ms AT[cr]",
            "      +40 ms OK[cr]", "       +2 ms more[cr]" }));
    record.SetStampMode(StampMode::SinceLastSent);
    QCOMPARE(RowsOf(model),
        (QStringList { "             AT[cr]", "      +59 ms OK[cr]", "             AT[cr]",
            "      +40 ms OK[cr]", "      +42 ms more[cr]" }));
    // One reply a send: the first line after it.
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies[0], (QVariantList { 59, true }));
    QCOMPARE(replies[1], (QVariantList { 40, true }));
}

// However a line ends, its stamp is when its first byte arrived: a line ended by the pause is not
// stamped when the pause ran out, nor a line ended by a later chunk when that chunk came.
void ReplyTimesTest::stampsLineWithItsFirstBytesTime()
{
    const auto clock = std::make_shared<FakeClock>();
    TrafficRecord record(nullptr, clock);
    record.SetDisplay(DisplayMode::Text, true);
    record.SetFraming(FramingSettings { true, 0x0D, 512 });
    FeedRecord(record, "he");
    clock->Advance(150);
    FeedRecord(record, "llo\rpart");
    clock->Advance(1000);
    // The record's own pause shows "part", when it will: the clock stands still meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(record.RxCount(), std::size_t(0), 5000);
    QVERIFY(WaitUntilShown(record));
    QCOMPARE(
        RowsOf(*record.Model()), (QStringList { "10:00:00.000 hello[cr]", "10:00:00.150 part" }));
}

// Changing the choice with the keys redraws every kept line at once, in one change of the model,
// and leaves each line's data where it was.
void ReplyTimesTest::choosingTheModeRedrawsEveryKeptLineAtOnce()
{
    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(true);
    TrafficRecord& record = Record(*window);
    for (int round = 0; round < 50; ++round) {
        record.ShowSent(Span("AT\r"));
        FeedRecord(record, "OK\r");
    }
    QTRY_VERIFY(record.ModelComplete());
    const QAbstractItemModel* model = Find<TrafficView>(*window, "reDataInOut")->model();
    QSignalSpy redrawn(model, &QAbstractItemModel::dataChanged);
    const QStringList before = AllViewLines(*window);
    QCOMPARE(before.size(), 100);
    const QRegularExpression timeOfDay(R"(^\d\d:\d\d:\d\d\.\d{3} )");
    const QRegularExpression elapsed(R"(^ *\+\d+ ms )");
    for (const QString& line : before)
        QVERIFY2(timeOfDay.match(line).hasMatch(), qPrintable(line));

    ChooseStampMode(1);
    QCOMPARE(redrawn.size(), 1);
    QCOMPARE(redrawn[0][0].value<QModelIndex>().row(), 0);
    QCOMPARE(redrawn[0][1].value<QModelIndex>().row(), 99);
    const QStringList sincePrevious = AllViewLines(*window);
    QVERIFY2(
        sincePrevious[0].startsWith(QString(13, QLatin1Char(' '))), qPrintable(sincePrevious[0]));
    for (qsizetype line = 1; line < sincePrevious.size(); ++line)
        QVERIFY2(elapsed.match(sincePrevious[line]).hasMatch(), qPrintable(sincePrevious[line]));

    QTest::keyClick(StampMode(), Qt::Key_Down);
    QCOMPARE(redrawn.size(), 2);
    const QStringList sinceSent = AllViewLines(*window);
    for (qsizetype line = 0; line < sinceSent.size(); ++line) {
        QCOMPARE(sinceSent[line].mid(13), before[line].mid(13));
        QCOMPARE(elapsed.match(sinceSent[line]).hasMatch(), line % 2 == 1);
    }
    // Lines shown without a stamp stay without one in every mode.
    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(false);
    FeedRecord(record, "bare\r");
    QTRY_COMPARE(AllViewLines(*window).last(), QString("bare[cr]"));
    ChooseStampMode(0);
    QCOMPARE(AllViewLines(*window).last(), QString("bare[cr]"));
    QCOMPARE(AllViewLines(*window).first(), before.first());
}

QTEST_MAIN(ReplyTimesTest)
#include "tst_reply_times.moc"
