/*
 * Checks the Telnet codec in both directions against literal byte sequences. For input, a stream
 * is fed to a decoder, whole or in pieces, and the plain data and protocol events that come out
 * are compared with expected values. Subnegotiation events are then the input for reading COM port
 * answers, the option with code 44. For output, the escaping and command builders are compared
 * byte for byte. No test needs a socket or an event loop.
 */
#include "conversions/TelnetCodec.h"

#include <QTest>

namespace {

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;

// Data and events pile up in separate lists, so their order relative to each other is lost: 'a', a
// negotiation, 'b' gives the data "ab" and one event.
struct Decoded
{
    Bytes data;
    std::vector<Event> events;
};

// The cuts are offsets from the start of the stream, not lengths, and must ascend without passing
// its end, or cut - start wraps around. Cuts { 2, 5 } on 8 bytes feed 2, 3 and 3 bytes. One
// decoder takes all the pieces, so a sequence split by a cut depends on the state it keeps between
// calls.
Decoded DecodeInPieces(const Bytes& stream, std::initializer_list<std::size_t> cuts)
{
    Decoded decoded;
    Decoder decoder;
    std::size_t start = 0;
    for (const std::size_t cut : cuts) {
        decoder.Feed(std::span(stream).subspan(start, cut - start), decoded.data, decoded.events);
        start = cut;
    }
    decoder.Feed(std::span(stream).subspan(start), decoded.data, decoded.events);
    return decoded;
}

} // namespace

class TelnetCodecTest : public QObject
{
    Q_OBJECT
private slots:
    void splitsDataFromCommands_data();
    void splitsDataFromCommands();
    void givesTheSameWhereverTheBytesAreCut();
    void boundsASubnegotiationThatNeverEnds();
    void escapesDataAndCommandValues();
    void readsServerAnswers();
    void describesTheConfirmedLine();
};

void TelnetCodecTest::splitsDataFromCommands_data()
{
    QTest::addColumn<Bytes>("stream");
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<std::vector<Event>>("events");
    QTest::newRow("plain") << Bytes { 1, 2, 3 } << Bytes { 1, 2, 3 } << std::vector<Event> {};
    QTest::newRow("doubled FF") << Bytes { 0xFF, 0xFF, 0x41, 0xFF, 0xFF }
                                << Bytes { 0xFF, 0x41, 0xFF } << std::vector<Event> {};
    QTest::newRow("negotiations") << Bytes { 'a', Iac, Do, 44, 'b', Iac, Wont, 1 }
                                  << Bytes { 'a', 'b' }
                                  << std::vector<Event> { Negotiation { Do, 44 },
                                         Negotiation { Wont, 1 } };
    QTest::newRow("answer with doubled FF")
        << Bytes { Iac, SubnegotiationBegin, 44, 107, 0xFF, 0xFF, Iac, SubnegotiationEnd, 'z' }
        << Bytes { 'z' } << std::vector<Event> { Subnegotiation { 44, { 107, 0xFF }, false } };
    // A byte after IAC that is no known command, here 0x05, is still taken out of the data and
    // reported.
    QTest::newRow("no command after IAC") << Bytes { 'a', Iac, 0x05, 'b', Iac,
        241 } << Bytes { 'a', 'b' } << std::vector<Event> { Command { 0x05 }, Command { 241 } };
    // The unfinished subnegotiation is dropped without an event, and 'q' counts as data again
    // although no end marker came.
    QTest::newRow("command breaks into a subnegotiation") << Bytes { Iac, SubnegotiationBegin, 44,
        101, Iac, Will, 3, 'q' } << Bytes { 'q' } << std::vector<Event> { Negotiation { Will, 3 } };
    QTest::newRow("subnegotiation inside data")
        << Bytes { 'x', Iac, SubnegotiationBegin, 44, Iac, SubnegotiationEnd, 'y' }
        << Bytes { 'x', 'y' } << std::vector<Event> { Subnegotiation { 44, {}, false } };
}

void TelnetCodecTest::splitsDataFromCommands()
{
    QFETCH(Bytes, stream);
    QFETCH(Bytes, data);
    QFETCH(std::vector<Event>, events);
    const Decoded decoded = DecodeInPieces(stream, {});
    QVERIFY(decoded.data == data);
    QVERIFY(decoded.events == events);
}

void TelnetCodecTest::givesTheSameWhereverTheBytesAreCut()
{
    const Bytes stream { 'a', 0xFF, 0xFF, Iac, Do, 44, Iac, SubnegotiationBegin, 44, 101, 0, 1,
        0xFF, 0xFF, 0, Iac, SubnegotiationEnd, 'b', Iac, 241, Iac, Iac, 'c' };
    const Decoded whole = DecodeInPieces(stream, {});
    QCOMPARE(whole.data, (Bytes { 'a', 0xFF, 'b', 0xFF, 'c' }));
    QCOMPARE(whole.events.size(), std::size_t(3));
    // Both loops include 0, the stream's size and equal cuts, so empty pieces are covered as well;
    // the 23 bytes give 300 pairs.
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        for (std::size_t second = first; second <= stream.size(); ++second) {
            const Decoded cut = DecodeInPieces(stream, { first, second });
            QVERIFY2(cut.data == whole.data && cut.events == whole.events,
                qPrintable(QStringLiteral("cut at %1 and %2").arg(first).arg(second)));
        }
    }
}

void TelnetCodecTest::boundsASubnegotiationThatNeverEnds()
{
    Decoder decoder;
    Bytes data;
    std::vector<Event> events;
    const Bytes start { Iac, SubnegotiationBegin, 44, 101 };
    decoder.Feed(start, data, events);
    const Bytes flood(1'000'000, 0x55);
    decoder.Feed(flood, data, events);
    // The end marker must still be recognised after the excess is discarded, otherwise 'k' would
    // be swallowed too.
    const Bytes end { Iac, SubnegotiationEnd, 'k' };
    decoder.Feed(end, data, events);
    QCOMPARE(data, Bytes { 'k' });
    QCOMPARE(events.size(), std::size_t(1));
    const auto& subnegotiation = std::get<Subnegotiation>(events[0]);
    QVERIFY(subnegotiation.cut);
    QCOMPARE(subnegotiation.payload.size(), SubnegotiationLimit);
    // The payload begins with 101, a valid answer code, so it is the cut flag that must make the
    // reader refuse it.
    QVERIFY(!ReadComPortAnswer(subnegotiation));
}

void TelnetCodecTest::escapesDataAndCommandValues()
{
    QCOMPARE(EscapeData(Bytes { 0xFF, 0, 0xFF, 0xFF }),
        (Bytes { 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF }));
    // The rate goes out as four bytes, highest first: 115200 is 0x0001C200, hence 0, 1, 0xC2, 0.
    QCOMPARE(SetBaudRateBytes(115200),
        (Bytes { Iac, SubnegotiationBegin, 44, 1, 0, 1, 0xC2, 0, Iac, SubnegotiationEnd }));
    // Escaping applies to the value inside the frame: 0, 0xFF, 0, 0xFF grows to six bytes, while
    // the framing IACs stay single.
    QCOMPARE(SetBaudRateBytes(0xFF00FF),
        (Bytes { Iac, SubnegotiationBegin, 44, 1, 0, 0xFF, 0xFF, 0, 0xFF, 0xFF, Iac,
            SubnegotiationEnd }));
    const Bytes mask { 0xFF };
    QCOMPARE(ComPortCommandBytes(comport::SetModemStateMask, mask),
        (Bytes { Iac, SubnegotiationBegin, 44, 11, 0xFF, 0xFF, Iac, SubnegotiationEnd }));
    QCOMPARE(NegotiationBytes(Will, 44), (Bytes { Iac, Will, 44 }));
}

void TelnetCodecTest::readsServerAnswers()
{
    // A server answers with the client's command code plus 100, so 101 is reported as command 1.
    const std::optional<ComPortAnswer> baud =
        ReadComPortAnswer(Subnegotiation { 44, { 101, 0, 1, 0xC2, 0 }, false });
    QVERIFY(baud);
    QCOMPARE(baud->command, comport::SetBaudRate);
    QCOMPARE(ReadBaudRate(baud->value), std::optional<std::uint32_t>(115200));
    QVERIFY(!ReadBaudRate(Bytes { 1, 2 }));
    // A client's command, another option, nothing at all: no answer.
    QVERIFY(!ReadComPortAnswer(Subnegotiation { 44, { 1, 0, 0, 0, 0 }, false }));
    QVERIFY(!ReadComPortAnswer(Subnegotiation { 24, { 101 }, false }));
    QVERIFY(!ReadComPortAnswer(Subnegotiation { 44, {}, false }));
}

void TelnetCodecTest::describesTheConfirmedLine()
{
    QCOMPARE(DescribeLine({ 115200, 8, 1, 1 }), std::string("115200 8N1"));
    QCOMPARE(DescribeLine({ 9600, 7, 3, 2 }), std::string("9600 7E2"));
    // Parity 1, 2 and 3 print as N, O and E; stop value 3 means one and a half bits, not three.
    QCOMPARE(DescribeLine({ 300, 5, 2, 3 }), std::string("300 5O1.5"));
    QCOMPARE(DescribeLine({}), std::string("? ???"));
    // Each field falls back to its own question mark, so a known rate is still shown beside three
    // unusable values.
    QCOMPARE(DescribeLine({ 1200, 9, 6, 0 }), std::string("1200 ???"));
}

QTEST_APPLESS_MAIN(TelnetCodecTest)
#include "tst_telnet_codec.moc"
