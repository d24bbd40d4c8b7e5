/*
 * Checks how a reply is found in bytes that arrive in arbitrary pieces, from the bare byte search
 * up to a record that feeds a waiter through signals. Patterns are written as short strings, which
 * PatternOf turns into ReplyPattern values; the tables feed them to a ReplyWaiter and the outcome
 * is read from signal spies. A wait runs from Start until a match, a time-out or Cancel, and bytes
 * count only while it is under way, so the order of starting and feeding is part of what is
 * tested. Timing is checked against real timers and, where exact numbers matter, against a clock
 * the test sets.
 */
#include "conversions/ReplyByteSearch.h"
#include "rules/TesterError.h"
#include "rules/TrafficClock.h"
#include "record/TrafficRecord.h"
#include "sending/ReplyMatcher.h"
#include "sending/ReplyWaiter.h"
#include "support/RecordFeed.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// "text:OK", "bytes:{0D}", "regex:\d+", "line:" to a pattern.
ReplyPattern PatternOf(const QString& written)
{
    // The first colon alone separates, so "text:a:b" looks for "a:b". Without a colon the index is
    // -1, and both left() and mid() then give the whole string.
    const qsizetype colon = written.indexOf(QLatin1Char(':'));
    const QString kind = written.left(colon);
    const QString text = written.mid(colon + 1);
    if (kind == QLatin1String("bytes"))
        return { ReplyPattern::Kind::Bytes, text };
    if (kind == QLatin1String("regex"))
        return { ReplyPattern::Kind::RegularExpression, text };
    if (kind == QLatin1String("line"))
        return { ReplyPattern::Kind::AnyLine, text };
    // Any other kind ends up here too, so a misspelt kind in a table becomes a text pattern
    // instead of failing.
    return { ReplyPattern::Kind::Text, text };
}

// Keeps the order of the list, because a match names its pattern by its position there.
QList<ReplyPattern> PatternsOf(const QStringList& written)
{
    QList<ReplyPattern> patterns;
    for (const QString& one : written)
        patterns << PatternOf(one);
    return patterns;
}

// A view, not a copy: the byte array must outlive the span and stay unchanged while it is in use.
std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

// A clock that stands where the test puts it.
class FakeClock : public TrafficClock
{
public:
    // Returns the same reading until the test assigns another, so elapsed times come out exact
    // instead of within a tolerance.
    ClockReading Now() const override { return reading; }
    // Steady milliseconds first, then wall milliseconds. The two move independently, so a test
    // that advances one must advance the other itself.
    ClockReading reading { 1000, 1700000000000 };
};

} // namespace

// QTest runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row. Each test builds its
// own waiter, matcher or search, so no state passes from one to the next.
class ReplyWaiterTest : public QObject
{
    Q_OBJECT
private slots:
    void aMatchIsFoundWhereverThePiecesAreCut();
    void bytesPatternsAreEncodedAsTheSendBoxEncodes_data();
    void bytesPatternsAreEncodedAsTheSendBoxEncodes();
    void matchesByTheRule_data();
    void matchesByTheRule();
    void memoryStaysBoundedWhateverComes();
    void badPatternsAreRefusedWithTheirMessage_data();
    void badPatternsAreRefusedWithTheirMessage();
    void timesOutOnARealTimer();
    void aTimeOutStartedLaterRunsFromThen();
    void reportsTheTimeFromTheSendsFirstByte();
    void theRecordTellsEveryListenerWhatCame();
};

void ReplyWaiterTest::aMatchIsFoundWhereverThePiecesAreCut()
{
    // "abcab" first lies at 2, with a near miss before it and an overlapping match after it.
    const QByteArray stream("xabcabcabyy");
    // Counted from zero, the pattern lies at 1 to 6 and again at 4 to 9, sharing the "ab" at 4. A
    // search that restarts wrongly after a partial match would miss the first or report the second
    // instead.
    const QByteArray pattern("abcab");
    // Tries each pair of cuts with first <= second, ends included, so some of the three pieces are
    // empty and an empty piece has to be harmless.
    for (qsizetype first = 0; first <= stream.size(); ++first)
        for (qsizetype second = first; second <= stream.size(); ++second) {
            StreamByteSearch search(ByteBuffer(pattern.begin(), pattern.end()));
            std::optional<StreamSpan> found;
            // Feeding goes on after a match, and only the first one is kept. Stopping early would
            // leave Fed() short of the stream's length below.
            for (const QByteArray& piece :
                { stream.left(first), stream.mid(first, second - first), stream.mid(second) })
                if (const auto match = search.Feed(Span(piece)); match && !found)
                    found = match;
            const QByteArray where = QByteArray::number(first) + "," + QByteArray::number(second);
            QVERIFY2(found, where.constData());
            QCOMPARE(found->start, std::uint64_t(1));
            // The end is one past the last matching byte, counted over the whole stream and not
            // within the piece: 1 + 5 = 6.
            QCOMPARE(found->end, std::uint64_t(6));
            // One byte less than the pattern is the most that can still be the start of a match,
            // here 4 of 5.
            QVERIFY(search.KeptBytes() <= std::size_t(pattern.size() - 1));
            QCOMPARE(search.Fed(), std::uint64_t(stream.size()));
        }
}

void ReplyWaiterTest::bytesPatternsAreEncodedAsTheSendBoxEncodes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Part of the expected message, or empty where the text must encode without a problem.
    QTest::addColumn<QByteArray>("problem");
    QTest::newRow("hexadecimal") << QByteArray("{0D}{0A}") << QByteArray("\r\n") << QByteArray();
    QTest::newRow("decimal") << QByteArray("[13]") << QByteArray("\r") << QByteArray();
    QTest::newRow("text and numbers")
        << QByteArray("OK[13]{0a}") << QByteArray("OK\r\n") << QByteArray();
    // The view's way of writing CR is no number: the pattern would miss the CR it meant.
    QTest::newRow("a group without a number")
        << QByteArray("OK[cr]") << QByteArray("OK") << QByteArray("'[cr]' at 3 holds no number");
    // The bytes given in the rows with a problem are not compared; the message is what counts
    // there.
    QTest::newRow("group left open")
        << QByteArray("OK{0D") << QByteArray("OK") << QByteArray("unclosed");
    QTest::newRow("an empty group")
        << QByteArray("[]") << QByteArray() << QByteArray("'[]' at 1 holds no number");
}

void ReplyWaiterTest::bytesPatternsAreEncodedAsTheSendBoxEncodes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, problem);
    const ReplyPatternBytes encoded = EncodeReplyPatternBytes(text.toStdString());
    // Any message contains an empty string, so this says nothing for the good rows; the next
    // comparison is what demands that they have no problem.
    QVERIFY2(QByteArray::fromStdString(encoded.problem).contains(problem), encoded.problem.c_str());
    QCOMPARE(encoded.problem.empty(), problem.isEmpty());
    if (problem.isEmpty())
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(encoded.bytes.data()),
                     qsizetype(encoded.bytes.size())),
            bytes);
}

void ReplyWaiterTest::matchesByTheRule_data()
{
    QTest::addColumn<QStringList>("patterns");
    // Fed before the wait starts.
    QTest::addColumn<QByteArray>("before");
    // Fed in order: bytes, or "line:" a whole line, or "collecting:" the line being collected.
    QTest::addColumn<QByteArrayList>("feeds");
    // Position of the winning pattern, or -1 where nothing may match; text and captures are then
    // not looked at.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("captures");

    const QStringList none;
    QTest::newRow("text") << QStringList { "text:OK" } << QByteArray()
                          << QByteArrayList { "xxOKyy" } << 0 << "OK" << none;
    QTest::newRow("text counts the case") << QStringList { "text:ok" } << QByteArray()
                                          << QByteArrayList { "OK\r\n" } << -1 << "" << none;
    QTest::newRow("text is Latin-1")
        << QStringList { QStringLiteral("text:caf\u00e9") } << QByteArray()
        << QByteArrayList { "un caf\xe9\r" } << 0 << QStringLiteral("caf\u00e9") << none;
    QTest::newRow("text is no view token") << QStringList { "text:OK[cr]" } << QByteArray()
                                           << QByteArrayList { "OK\r" } << -1 << "" << none;
    QTest::newRow("bytes") << QStringList { "bytes:OK[13]" } << QByteArray()
                           << QByteArrayList { "OK\r" } << 0 << "OK\r" << none;
    QTest::newRow("regex with captures")
        << QStringList { R"(regex:T=(\d+)\.(\d)\r)" } << QByteArray()
        << QByteArrayList { "> T=21.5\r\n" } << 0 << "T=21.5\r" << QStringList { "21", "5" };
    // A group that took no part still has its place as an empty string, so "OK" stays the second
    // capture and later groups keep their numbers.
    QTest::newRow("regex group that took part in nothing")
        << QStringList { R"(regex:(ERR)|(OK))" } << QByteArray() << QByteArrayList { "OK" } << 0
        << "OK" << QStringList { "", "OK" };
    QTest::newRow("text split over two pieces")
        << QStringList { "text:READY" } << QByteArray() << QByteArrayList { "RE", "ADY" } << 0
        << "READY" << none;
    QTest::newRow("text split over pieces shorter than it")
        << QStringList { "text:abcdef" } << QByteArray() << QByteArrayList { "ab", "c", "de", "f" }
        << 0 << "abcdef" << none;
    QTest::newRow("regex split over three pieces")
        << QStringList { R"(regex:OK (\d+)\r\n)" } << QByteArray()
        << QByteArrayList { "O", "K 4", "2\r", "\n" } << 0 << "OK 42\r\n"
        << QStringList { "42" };
    QTest::newRow("bytes across CR LF")
        << QStringList { "bytes:ok{0D}{0A}> " } << QByteArray() << QByteArrayList { "ok\r", "\n> " }
        << 0 << "ok\r\n> " << none;
    QTest::newRow("regex across CR LF")
        << QStringList { R"(regex:done\r\n>)" } << QByteArray()
        << QByteArrayList { "done\r", "\n> " } << 0 << "done\r\n>" << none;
    QTest::newRow("bytes before the start are no reply")
        << QStringList { "text:OK" } << QByteArray("OK\r") << QByteArrayList { "\n" } << -1 << ""
        << none;
    QTest::newRow("a match begun before the start is none")
        << QStringList { "text:OK" } << QByteArray("O") << QByteArrayList { "K\r\n" } << -1 << ""
        << none;
    QTest::newRow("regex ^ is the first byte after the start")
        << QStringList { "regex:^OK" } << QByteArray("xx") << QByteArrayList { "OK" } << 0 << "OK"
        << none;
    // The start of a later piece is not the start of the reply: "OK" comes first in its own piece
    // but second in the stream, after "x".
    QTest::newRow("regex ^ only there") << QStringList { "regex:^OK" } << QByteArray()
                                        << QByteArrayList { "x", "OK" } << -1 << "" << none;
    // "hello" ends at 5 and "world" at 11, so the second pattern wins although the first is given
    // before it.
    QTest::newRow("the match ending first wins")
        << QStringList { "text:world", "text:hello" } << QByteArray()
        << QByteArrayList { "hello world" } << 1 << "hello" << none;
    // 108 is the letter l, so both patterns end at 5. The order given decides, not the earlier
    // start or the greater length of "hello".
    QTest::newRow("at the same end the first given wins")
        << QStringList { "text:lo", "bytes:hel[108]o" } << QByteArray()
        << QByteArrayList { "hello" } << 0 << "lo" << none;
    // "ERR" ends at 3 and the regular expression only at 7, although one piece brings both. Kinds
    // are compared by where their matches end, not tried one after the other.
    QTest::newRow("a text ending before a regex")
        << QStringList { R"(regex:\d+\r)", "text:ERR" } << QByteArray()
        << QByteArrayList { "ERR 12\r" } << 1 << "ERR" << none;
    // The second piece would match the first pattern, but the wait is already over; the single
    // Matched signal demanded by the test proves it.
    QTest::newRow("an earlier piece wins") << QStringList { "text:B", "text:A" } << QByteArray()
                                           << QByteArrayList { "xA", "B" } << 1 << "A" << none;
    QTest::newRow("any line") << QStringList { "line:" } << QByteArray()
                              << QByteArrayList { "abc\r", "line:abc" } << 0 << "abc" << none;
    // A line still being collected may yet grow, so it does not answer a pattern for any line.
    QTest::newRow("any line waits for its end")
        << QStringList { "line:" } << QByteArray() << QByteArrayList { "> ", "collecting:> " } << -1
        << "" << none;
    // The prompt never ends as a line, so the text pattern answers from the raw bytes, before the
    // collected line is handed over.
    QTest::newRow("any line or a prompt")
        << QStringList { "line:", "text:> " } << QByteArray()
        << QByteArrayList { "> ", "collecting:> " } << 1 << "> " << none;
}

void ReplyWaiterTest::matchesByTheRule()
{
    QFETCH(QStringList, patterns);
    QFETCH(QByteArray, before);
    QFETCH(QByteArrayList, feeds);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QStringList, captures);

    ReplyWaiter waiter;
    QSignalSpy matched(&waiter, &ReplyWaiter::Matched);
    // Comes before Start, so these bytes must neither match nor serve as the beginning of a match.
    waiter.TakeReceivedBytes(before);
    // No event loop runs in this test, so the time-out cannot fire; elapsed times are not checked
    // here, which is why an empty reading will do.
    waiter.Start(PatternsOf(patterns), 60000, ClockReading {});
    for (const QByteArray& feed : feeds) {
        // The prefixes are 5 and 11 characters long, which the mid() calls skip. Raw bytes that
        // begin with either prefix cannot be written in the table.
        if (feed.startsWith("line:"))
            waiter.TakeReceivedLine(feed.mid(5), true);
        else if (feed.startsWith("collecting:"))
            waiter.TakeReceivedLine(feed.mid(11), false);
        else
            waiter.TakeReceivedBytes(feed);
    }
    if (index < 0) {
        QCOMPARE(matched.count(), 0);
        // Finding nothing must leave the wait open, since the reply may still come.
        QVERIFY(waiter.Active());
        return;
    }
    // Exactly one, even in rows that feed more after the match.
    QCOMPARE(matched.count(), 1);
    const auto match = matched.first().first().value<ReplyMatch>();
    QCOMPARE(match.patternIndex, index);
    QCOMPARE(match.text, text);
    QCOMPARE(match.captures, captures);
    QVERIFY(!waiter.Active());
}

void ReplyWaiterTest::memoryStaysBoundedWhateverComes()
{
    const QByteArray noise(1000, 'x');
    // Taken from the matcher itself, so the bounds below follow when the window is resized. The
    // first block needs room for its 40002 bytes, though.
    constexpr qsizetype window = ReplyMatcher::RegularExpressionWindow;
    {
        // A match well inside the window is found however far it runs.
        ReplyMatcher matcher({ { ReplyPattern::Kind::Text, "abcdef" },
            { ReplyPattern::Kind::RegularExpression, "A(x*)Z" } });
        // Begins a match that each following x prolongs, so the matcher has to hold everything
        // since this byte.
        QVERIFY(!matcher.TakeBytes("A"));
        for (int piece = 0; piece < 40; ++piece)
            QVERIFY(!matcher.TakeBytes(noise));
        // The text pattern has 6 bytes, so at most 5 of them can be waiting for the rest.
        QVERIFY(matcher.MostKeptByLiteral() <= 5);
        const std::optional<ReplyFound> found = matcher.TakeBytes("Z");
        QVERIFY(found);
        QCOMPARE(found->patternIndex, 1);
        // 40 pieces of 1000 x, none lost between the A and the Z.
        QCOMPARE(found->captures.first().size(), 40000);
    }
    {
        // A megabyte of a device's chatter: what is held stays near the window, the oldest bytes
        // go, and a match in the newest bytes is still found.
        ReplyMatcher matcher({ { ReplyPattern::Kind::Text, "abcdef" },
            { ReplyPattern::Kind::RegularExpression, "A(x*)Z" },
            { ReplyPattern::Kind::RegularExpression, "ab(c)d" } });
        QVERIFY(!matcher.TakeBytes("A"));
        // The largest size seen after any piece, since a look at the end alone would miss a peak
        // along the way.
        qsizetype most = 0;
        for (int piece = 0; piece < 1000; ++piece) {
            QVERIFY(!matcher.TakeBytes(noise));
            most = std::max(most, matcher.WindowBytes());
            QVERIFY(matcher.MostKeptByLiteral() <= 5);
        }
        // The lower bound shows that the window really filled up, without which the upper one
        // would prove little. A quarter above the window is allowed, so the oldest bytes need not
        // go one at a time.
        QVERIFY2(most >= window && most <= window + window / 4, QByteArray::number(most));
        // The A has gone with the oldest bytes.
        QVERIFY(!matcher.TakeBytes("Z"));
        // "ab" begins both the text "abcdef" and the regular expression ab(c)d, so nothing is
        // complete yet.
        const std::optional<ReplyFound> found = matcher.TakeBytes("xxab");
        QVERIFY(!found);
        const std::optional<ReplyFound> split = matcher.TakeBytes("cdef");
        QVERIFY(split);
        // ab(c)d is complete at the d, two bytes before "abcdef", so the third pattern wins though
        // the text is given first.
        QCOMPARE(split->patternIndex, 2);
        QCOMPARE(split->captures, QStringList { "c" });
    }
    {
        // Without a match under way, a regular expression keeps only a little context.
        ReplyMatcher matcher({ { ReplyPattern::Kind::RegularExpression, "OK\\r" } });
        // No x can begin "OK", so unlike the A above these 100000 bytes leave no match under way
        // to hold on to.
        for (int piece = 0; piece < 100; ++piece)
            QVERIFY(!matcher.TakeBytes(noise));
        QVERIFY2(matcher.WindowBytes() < 10 * 1024, QByteArray::number(matcher.WindowBytes()));
    }
}

void ReplyWaiterTest::badPatternsAreRefusedWithTheirMessage_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty text") << "text:"
                                << "Reply pattern 1 (text) is empty.";
    QTest::newRow("beyond Latin-1")
        << QStringLiteral("text:\u263a ok")
        << QStringLiteral("The reply pattern \"\u263a ok\" (text) holds \"\u263a\" (U+263A), "
                          "which is no Latin-1 character.");
    // Positions in the messages count from 1: the brace is the third character of "OK{0D".
    QTest::newRow("bytes left open")
        << "bytes:OK{0D"
        << "The reply pattern \"OK{0D\" (bytes) cannot be looked for: it leaves the '{' at 3 "
           "unclosed.";
    QTest::newRow("bytes as the view writes them")
        << "bytes:[cr]"
        << "The reply pattern \"[cr]\" (bytes) cannot be looked for: '[cr]' at 1 holds no number "
           "(CR is {0D} or [13], LF {0A} or [10]).";
    // The pattern has 6 characters, so character 7 is just past its end, where the parenthesis is
    // missed. The wording of the reason comes from the regular expression engine and would change
    // with it.
    QTest::newRow("invalid regex")
        << "regex:T=(\\d+"
        << "The reply pattern \"T=(\\d+\" (regular expression) is invalid: "
           "missing closing parenthesis at character 7.";
    QTest::newRow("regex matching nothing at all")
        << "regex:\\d*"
        << "The reply pattern \"\\d*\" (regular expression) matches an empty text, "
           "so it would match before any reply came.";
}

void ReplyWaiterTest::badPatternsAreRefusedWithTheirMessage()
{
    QFETCH(QString, pattern);
    QFETCH(QString, message);
    ReplyWaiter waiter;
    QSignalSpy matched(&waiter, &ReplyWaiter::Matched);
    // A good wait is put under way first, to see that a refused Start leaves it alone.
    waiter.Start({ PatternOf("text:OK") }, 60000, ClockReading {});
    try {
        // The bad pattern stands second, after a good one, so a Start that took over patterns
        // while still checking them would show up below.
        waiter.Start({ PatternOf("text:fine"), PatternOf(pattern) }, 60000, ClockReading {});
        QFAIL("the pattern was taken");
    } catch (const TesterError& error) {
        // The table words its message for a pattern standing alone, and here it is the second.
        // Messages that quote the pattern instead of numbering it pass through unchanged.
        QCOMPARE(QString::fromStdString(error.what()),
            message.replace("Reply pattern 1", "Reply pattern 2"));
    }
    // The wait under way goes on as it was.
    QVERIFY(waiter.Active());
    // "OK" belongs to the earlier wait and to neither pattern of the refused one, so a match
    // proves that the old patterns are still in force.
    waiter.TakeReceivedBytes("OK");
    QCOMPARE(matched.count(), 1);
}

void ReplyWaiterTest::timesOutOnARealTimer()
{
    ReplyWaiter waiter;
    QSignalSpy timedOut(&waiter, &ReplyWaiter::TimedOut);
    QSignalSpy matched(&waiter, &ReplyWaiter::Matched);
    QSignalSpy listening(&waiter, &ReplyWaiter::Listening);
    const TrafficClock clock;
    QElapsedTimer elapsed;
    elapsed.start();
    waiter.Start({ PatternOf("text:OK") }, 80, clock.Now());
    // Half a reply does not stop the time-out.
    waiter.TakeReceivedBytes("O");
    // Runs the event loop, without which the timer could not fire; 5 seconds is only the limit for
    // a slow machine.
    QVERIFY(timedOut.wait(5000));
    QVERIFY(elapsed.elapsed() >= 80);
    QCOMPARE(timedOut.count(), 1);
    QVERIFY(timedOut.first().first().value<qint64>() >= 80);
    QVERIFY(!waiter.Active());
    // What comes after the time-out answers nothing.
    waiter.TakeReceivedBytes("K");
    QCOMPARE(matched.count(), 0);
    // Listening goes out once with true when the wait starts and once with false when it ends, and
    // the late "K" adds none.
    QCOMPARE(listening.count(), 2);
    QCOMPARE(listening.at(0).first().toBool(), true);
    QCOMPARE(listening.at(1).first().toBool(), false);
}

void ReplyWaiterTest::aTimeOutStartedLaterRunsFromThen()
{
    ReplyWaiter waiter;
    QSignalSpy timedOut(&waiter, &ReplyWaiter::TimedOut);
    waiter.Start({ PatternOf("text:OK") }, ReplyWaiter::NoTimeout, ClockReading {});
    // Longer than the 60 ms set below, so a time-out counted from Start would be overdue at once
    // and fail the lower bound.
    QTest::qWait(150);
    QCOMPARE(timedOut.count(), 0);
    QVERIFY(waiter.Active());
    QElapsedTimer elapsed;
    elapsed.start();
    waiter.StartTimeout(60);
    QVERIFY(timedOut.wait(5000));
    QVERIFY(elapsed.elapsed() >= 60);
    // Cancelled, a wait says nothing more.
    waiter.Start({ PatternOf("text:OK") }, 30, ClockReading {});
    waiter.Cancel();
    QVERIFY(!waiter.Active());
    // Runs the event loop well past the 30 ms, giving a timer left running its chance to fire. The
    // count stays at the one time-out from before.
    QTest::qWait(100);
    QCOMPARE(timedOut.count(), 1);
}

void ReplyWaiterTest::reportsTheTimeFromTheSendsFirstByte()
{
    // Shared with the waiter, so the test can move the clock while the wait is under way.
    auto clock = std::make_shared<FakeClock>();
    ReplyWaiter waiter(nullptr, clock);
    QSignalSpy matched(&waiter, &ReplyWaiter::Matched);
    // The send's first byte went 40 ms before the wait began.
    const ClockReading firstByte { 960, 1699999999960 };
    waiter.Start({ PatternOf("regex:OK\\r") }, 60000, firstByte);
    // Must be set before the bytes are fed, because the match is stamped with the reading at that
    // moment.
    clock->reading = { 1250, 1700000000250 };
    waiter.TakeReceivedBytes("OK\r");
    QCOMPARE(matched.count(), 1);
    const auto match = matched.first().first().value<ReplyMatch>();
    // 1250 - 960 = 290. Counted from the start of the wait, at 1000, it would be 250.
    QCOMPARE(match.elapsedMs, qint64(290));
    QCOMPARE(match.at.steadyMs, std::int64_t(1250));
    QCOMPARE(match.at.wallMs, std::int64_t(1700000000250));
}

void ReplyWaiterTest::theRecordTellsEveryListenerWhatCame()
{
    TrafficRecord record;
    record.SetFraming({ true, '\r', 512 });
    // A listener of its own beside the waiter: neither turns the other off.
    QSignalSpy lines(&record, &TrafficRecord::ReceivedLine);
    QSignalSpy bytes(&record, &TrafficRecord::ReceivedBytes);
    ReplyWaiter waiter;
    // Both objects live in the same thread, so the slots run inside the emit and the match is
    // there as soon as the drain returns.
    connect(&record, &TrafficRecord::ReceivedBytes, &waiter, &ReplyWaiter::TakeReceivedBytes);
    connect(&record, &TrafficRecord::ReceivedLine, &waiter, &ReplyWaiter::TakeReceivedLine);
    QSignalSpy matched(&waiter, &ReplyWaiter::Matched);

    // Still reaches the spies, which is why the counts below include it, but comes too early to be
    // a reply.
    FeedRecord(record, "early\r");
    waiter.Start({ PatternOf(R"(regex:ok (\d)\r\n> )") }, 60000, ClockReading {});
    // One drain of three reads is one piece of bytes; the reply spans two of the reads.
    QByteArrayList reads { "ok ", "7\r\n", "> " };
    // Hands over one read per call and then 0, which ends the drain. The reads list is captured by
    // reference and emptied on the way.
    record.DrainReceived([&reads](std::uint8_t* buffer, qint64 room) -> qint64 {
        if (reads.isEmpty())
            return 0;
        const QByteArray read = reads.takeFirst();
        // The copy below has no limit of its own, so a read must fit the room offered.
        Q_ASSERT(read.size() <= room);
        std::memcpy(buffer, read.constData(), std::size_t(read.size()));
        return read.size();
    });
    QCOMPARE(bytes.count(), 2);
    QCOMPARE(bytes.at(0).first().toByteArray(), QByteArray("early\r"));
    QCOMPARE(bytes.at(1).first().toByteArray(), QByteArray("ok 7\r\n> "));
    QCOMPARE(matched.count(), 1);
    QCOMPARE(matched.first().first().value<ReplyMatch>().captures, QStringList { "7" });
    // Whole lines, and the line being collected as it stands, with no one switching them on.
    QVERIFY(lines.count() >= 3);
    QCOMPARE(lines.at(0).at(1).toBool(), true);
    QVERIFY(lines.at(0).first().toByteArray().startsWith("early"));
    // Only the end is compared, so an LF left in front of the prompt does not matter.
    QVERIFY(lines.last().first().toByteArray().endsWith("> "));
    QCOMPARE(lines.last().at(1).toBool(), false);
}

// Supplies main() with the application object that the timers and waits need. The moc output is
// included after it because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(ReplyWaiterTest)
#include "tst_reply_waiter.moc"
