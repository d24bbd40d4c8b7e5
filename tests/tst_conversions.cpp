/*
 * Checks the conversions and rules of a serial terminal by feeding them fixed inputs and comparing
 * whole results. Most checks come in pairs: a function ending in _data fills a table of named
 * rows, and its namesake runs once per row, fetches the columns and compares. Text and bytes are
 * held as QByteArray, and the small helpers at the top turn them into the spans and views the
 * tested functions take. Every check makes its own rings, framers and buffers, so no state passes
 * from one to another. Several checks deliberately hand over a used buffer or notes list, because
 * the tested functions must replace old content themselves.
 */
#include "conversions/Checksum.h"
#include "conversions/HistoryText.h"
#include "conversions/IntegerText.h"
#include "rules/LineErrors.h"
#include "rules/LockTable.h"
#include "rules/OpenFailure.h"
#include "rules/PortDescription.h"
#include "conversions/ReceiveFramer.h"
#include "conversions/SendTextEncoder.h"
#include "rules/SerialTiming.h"
#include "conversions/TrafficLine.h"
#include "record/TrafficLineRing.h"
#include "conversions/TrafficLogEntry.h"
#include "conversions/ReplyStatistics.h"

#include <QTest>
#include <cerrno>
#include <random>

namespace {

// Copies the bytes, so the result stays valid when the buffer is reused for the next call. The
// explicit size keeps zero bytes, which a plain C string conversion would take as the end.
QByteArray Bytes(const ByteBuffer& buffer)
{
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size()));
}

// The span borrows the array's memory, so the array must live as long as the span is used. With a
// temporary, as in Span("OK"), that is until the end of the calling statement: long enough for a
// call, but too short for a span kept in a variable.
std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

// Runs the encoder with fresh buffers and without a notes list, so the result depends on the text
// alone. Other checks use it as the reference for what a text sends.
QByteArray Encode(const QByteArray& text)
{
    ByteBuffer sendBuf, hexBuf, decBuf;
    ParseSendText(
        std::string_view(text.constData(), std::size_t(text.size())), sendBuf, hexBuf, decBuf);
    return Bytes(sendBuf);
}

} // namespace

// Qt Test calls the private slots in the order they are declared and pairs a slot with its table
// by name: foo_data() runs before foo(). A table whose name does not match its slot exactly would
// leave that slot without rows. A new check must be declared here as a private slot, or it does
// not run.
class ConversionsTest : public QObject
{
    Q_OBJECT
private slots:
    void encodesTypedText_data();
    void encodesTypedText();
    void encodesMessagesOfAnyLengthWhole();
    void reusesBuffersBetweenCalls();
    void notesWhatTheTextDoesNotShow_data();
    void notesWhatTheTextDoesNotShow();
    void keepsTheFirstNotesOfALongText();
    void pairsHexDigits_data();
    void pairsHexDigits();
    void hexGroupPairsEveryCharacterFromZeroToSmallF();

    void formatsTrafficLines_data();
    void formatsTrafficLines();
    void startsLineWithThirteenCharacterStamp();

    void framesReceivedChunks_data();
    void framesReceivedChunks();
    void lowerMaximumEndsLineAtNextByte();
    void flushAndClearEmptyThePendingLine();
    void stepsThePause_data();
    void stepsThePause();
    void endsWaitingLinesAtThePause_data();
    void endsWaitingLinesAtThePause();

    void ringKeepsNewestLinesWhole_data();
    void ringKeepsNewestLinesWhole();
    void ringFormatsEachLineInItsOwnStyle();
    void ringKeepsLinesWithinByteBudget();
    void writesElapsedStamps_data();
    void writesElapsedStamps();
    void ringShowsTheStampColumnInEveryMode();
    void replyStatisticsGiveTheSpread_data();
    void replyStatisticsGiveTheSpread();
    void startsLogEntries_data();
    void startsLogEntries();

    void convertsIntegerText_data();
    void convertsIntegerText();
    void explainsOpenFailures_data();
    void explainsOpenFailures();
    void explainsLockedPorts_data();
    void explainsLockedPorts();
    void findsTheProcessHoldingAFileLock_data();
    void findsTheProcessHoldingAFileLock();
    void describesPorts_data();
    void describesPorts();
    void countsLineErrorsSinceOpen_data();
    void countsLineErrorsSinceOpen();
    void timesOneCharacterOnTheLine_data();
    void timesOneCharacterOnTheLine();

    void readsHistoryText_data();
    void readsHistoryText();
    void writesEveryHistoryLineWithCrLf();
    void escapesControlCharactersOfHistoryEntries_data();
    void escapesControlCharactersOfHistoryEntries();
    void escapedHistoryEntriesSendTheSameBytes();

    void computesChecksums_data();
    void computesChecksums();
};

// Each row gives a typed text and the bytes it must send. Text outside groups goes out as it is,
// braces hold hex digits in pairs and square brackets hold decimal numbers.
void ConversionsTest::encodesTypedText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain text") << QByteArray("This is a Test") << QByteArray("This is a Test");
    QTest::newRow("hex pair with space") << QByteArray("{F3 E2}") << QByteArray("\xF3\xE2");
    QTest::newRow("one hex byte") << QByteArray("{5A}") << QByteArray("\x5A");
    QTest::newRow("lowercase run") << QByteArray("{f3e2}") << QByteArray("\xF3\xE2");
    QTest::newRow("comma separates") << QByteArray("{F3,E2}") << QByteArray("\xF3\xE2");
    // The groups and the literal text keep their order: "AB" goes first, then 0D 0A from the
    // braces, then 1, 2 and 3 from the brackets.
    QTest::newRow("mixed groups") << QByteArray("AB{0D 0A}[1 2 3]")
                                  << QByteArray("AB\x0D\x0A\x01\x02\x03");
    // A and B make 0xAB; C has no partner and sends nothing, rather than being padded to 0x0C or
    // 0xC0.
    QTest::newRow("odd hex digit dropped") << QByteArray("{ABC}") << QByteArray("\xAB");
    QTest::newRow("single hex digit") << QByteArray("{5}") << QByteArray();
    QTest::newRow("empty hex group") << QByteArray("{}") << QByteArray();
    QTest::newRow("empty decimal group") << QByteArray("[]") << QByteArray();
    // Characters from '0' (0x30) to 'f' (0x66) take a place in a pair even when they are no hex
    // digit, and then count as 0. 'G' is 0x47, so "GG" gives one zero byte, while 'z' (0x7A) lies
    // above the range and takes no place.
    QTest::newRow("G pairs as zero") << QByteArray("{GG}") << QByteArray(1, '\0');
    QTest::newRow("z is skipped") << QByteArray("{zz}") << QByteArray();
    QTest::newRow("punctuation after 9 pairs as zero") << QByteArray("{:@}") << QByteArray(1, '\0');
    // '[' (0x5B) and ']' (0x5D) lie inside the pairing range. Between braces they therefore open
    // and close nothing, and together they make one zero byte.
    QTest::newRow("brackets inside hex group") << QByteArray("{[]}") << QByteArray(1, '\0');
    // '/' is 0x2F, just below '0'. It is skipped without breaking a pair, so the 0 and the A on
    // either side of it still join to 0x0A.
    QTest::newRow("slash below 0 skipped") << QByteArray("{/0/A/}") << QByteArray("\x0A");
    QTest::newRow("g skipped") << QByteArray("{g0A}") << QByteArray("\x0A");
    QTest::newRow("brace inside hex group skipped") << QByteArray("{{41}") << QByteArray("A");
    // The literal is split after \xE9 because a hex escape takes in as many hex digits as follow;
    // in one piece, the 1 would become part of the escape.
    QTest::newRow("high byte in hex group skipped") << QByteArray("{4\xE9"
                                                                  "1}")
                                                    << QByteArray("A");
    QTest::newRow("letter separates decimals") << QByteArray("[12a34]") << QByteArray("\x0C\x22");
    // A number has at most three digits, so a longer run is cut from the left: "1234" gives 123
    // (0x7B) and then 4.
    QTest::newRow("run cut after three digits") << QByteArray("[1234]") << QByteArray("\x7B\x04");
    QTest::newRow("two decimals") << QByteArray("[243 24]") << QByteArray("\xF3\x18");
    // Numbers above 255 keep their low eight bits: 256 becomes 0, and 999 becomes 999 - 3 * 256 =
    // 231, which is 0xE7.
    QTest::newRow("256 wraps") << QByteArray("[256]") << QByteArray(1, '\0');
    QTest::newRow("999 wraps") << QByteArray("[999]") << QByteArray("\xE7");
    QTest::newRow("minus is a separator") << QByteArray("[-5]") << QByteArray("\x05");
    QTest::newRow("leading zeros") << QByteArray("[007]") << QByteArray("\x07");
    QTest::newRow("brace inside decimal group") << QByteArray("[1{2]") << QByteArray("\x01\x02");
    // A group without its closer sends nothing, not even the digits already typed; the text before
    // it still goes out.
    QTest::newRow("unclosed decimal group") << QByteArray("x[1") << QByteArray("x");
    QTest::newRow("unclosed hex group") << QByteArray("x{4") << QByteArray("x");
    QTest::newRow("closers alone are literal") << QByteArray("a]b}c") << QByteArray("a]b}c");
    // The view writes CR and LF as [cr] and [lf], but the send box takes bytes only as numbers.
    QTest::newRow("cr and lf as the view writes them send nothing")
        << QByteArray("AT[cr][lf]") << QByteArray("AT");
    // Letters are separators in a decimal group, so these groups hold no number in any spelling
    // and send nothing.
    QTest::newRow("in any case, spaced or not") << QByteArray("[CR][c r][Lf]") << QByteArray();
    QTest::newRow("in braces") << QByteArray("{cr}{lf}") << QByteArray();
    QTest::newRow("in an unclosed group") << QByteArray("x[cr") << QByteArray("x");
    QTest::newRow("high byte literal") << QByteArray("\xE9") << QByteArray("\xE9");
    QTest::newRow("empty text") << QByteArray() << QByteArray();
}

void ConversionsTest::encodesTypedText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(Encode(text), expected);
}

// Goes well past a typical command's length to show that nothing is cut at a fixed size: 3000
// literal characters, then 1500 bytes written as one hex group and as one decimal group.
void ConversionsTest::encodesMessagesOfAnyLengthWhole()
{
    const QByteArray literal(3000, 'x');
    QCOMPARE(Encode(literal), literal);

    QByteArray hexGroup = "{";
    QByteArray expected;
    for (int index = 0; index < 1500; ++index) {
        // Padding to two digits is essential. Spaces do not end a pair, so a lone "5" would join
        // the first digit of the next number and shift each pair after it.
        hexGroup += QByteArray::number(index % 256, 16).rightJustified(2, '0') + ' ';
        expected += char(index % 256);
    }
    hexGroup += '}';
    QCOMPARE(Encode(hexGroup), expected);

    QByteArray decimalGroup = "[";
    for (int index = 0; index < 1500; ++index)
        decimalGroup += QByteArray::number(index % 256) + ' ';
    decimalGroup += ']';
    // The decimal group counts through the same values as the hex group, so the same expected
    // bytes serve for both.
    QCOMPARE(Encode(decimalGroup), expected);
}

// The caller keeps the three buffers and passes them again, so each call must start from empty
// ones. After the long first text, "[7]" must leave the single byte 7 and nothing of the earlier
// message.
void ConversionsTest::reusesBuffersBetweenCalls()
{
    ByteBuffer sendBuf, hexBuf, decBuf;
    ParseSendText("{01 02 03}[4 5 6]long text", sendBuf, hexBuf, decBuf);
    ParseSendText("[7]", sendBuf, hexBuf, decBuf);
    QCOMPARE(Bytes(sendBuf), QByteArray("\x07"));
    // ParseHex and ParseDecimal take the inside of a group, without its marks. A single hex digit
    // and an empty text both yield no byte, and the buffer must come back empty rather than keep
    // what the calls before put there.
    ParseHex("A", hexBuf);
    QVERIFY(hexBuf.empty());
    ParseDecimal("", decBuf);
    QVERIFY(decBuf.empty());
}

// Each row adds the notes that tell the user where the bytes differ from what the text seems to
// say. Positions count from 1 over the whole text, marks included: in "ZON 1 [13" the bracket is
// the seventh character.
void ConversionsTest::notesWhatTheTextDoesNotShow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("notes");
    // Taking the values as typed parameters lets the rows be written as plain literals, with {}
    // for no notes. Data holding a zero byte still needs a QByteArray with its length, since a
    // literal would end at the zero.
    const auto row = [](const char* name, const QByteArray& text, const QByteArray& expected,
                         const QStringList& notes) {
        QTest::newRow(name) << text << expected << notes;
    };
    row("plain text", "This is a Test", "This is a Test", {});
    row("well-formed groups", "AB{0D 0A}[1 2 3]", "AB\x0D\x0A\x01\x02\x03", {});
    row("separators say nothing", "{F3,E2}[243-24]", "\xF3\xE2\xF3\x18", {});
    row("closers alone are literal", "a]b}c", "a]b}c", {});
    row("unclosed decimal group", "ZON 1 [13", "ZON 1 ",
        { "unclosed '[' at 7: nothing after it is sent" });
    row("unclosed hex group after a closed one", "{41}x{4[5]", "Ax",
        { "unclosed '{' at 6: nothing after it is sent" });
    row("odd hex digit", "{ABC}", "\xAB", { "odd hex digit 'C' at 4 dropped" });
    row("single hex digit", "x{5}", "x", { "odd hex digit '5' at 3 dropped" });
    // The colon takes a place in a pair: "12" gives 0x12, ":3" gives 0x03, and the 4 is left over.
    // One stray character thus shifts the pairs after it, which is why both the colon and the 4
    // get a note.
    row("colon pairs as zero", "{12:34}", QByteArray("\x12\x03", 2),
        { "':' at 4 is no hex digit: it counts as 0", "odd hex digit '4' at 6 dropped" });
    // G stands as 0 and z is skipped, so G pairs with the 0 to make one zero byte, and A at
    // position 5 is left without a partner.
    row("letters beyond f", "{Gz0A}", QByteArray(1, '\0'),
        { "'G' at 2 is no hex digit: it counts as 0", "'z' at 3 is no hex digit: skipped",
            "odd hex digit 'A' at 5 dropped" });
    // The typed byte 0xE9 must appear in the note as the letter it is in Latin-1, encoded as
    // UTF-8, because the description is read back as UTF-8.
    row("Latin-1 letter in a hex group",
        "{4\xE9"
        "1}",
        "A", { "'\u00E9' at 3 is no hex digit: skipped" });
    row("run cut after three digits", "[1234]", "\x7B\x04", { "1234 at 2 split into 123 and 4" });
    // The notes stand in the order they arise, not by position. The wrap of 456 (456 - 256 = 200)
    // is known as soon as those three digits are read, but the split of the run beginning at 3
    // only when the run ends.
    row("long run", "[ 1234567]", "\x7B\xC8\x07",
        { "456 at 6 wraps to 200", "1234567 at 3 split into 123, 456 and 7" });
    row("numbers wrap", "[256 999 255]", QByteArray("\x00\xE7\xFF", 3),
        { "256 at 2 wraps to 0", "999 at 6 wraps to 231" });
    // The run reaches the closing bracket, so its last piece is finished by the end of the group
    // instead of by a separator. 999 wraps to 231 (0xE7), and the remaining 9 goes out as its own
    // byte.
    row("run ending the group wraps and splits", "[9999]", "\xE7\x09",
        { "999 at 2 wraps to 231", "9999 at 2 split into 999 and 9" });
    // A group that reads as cr or lf once case, spaces and separators are put aside gets a hint
    // with the number to type instead. Other letters, as in "[xy]", get the same note without the
    // hint.
    row("cr as the view writes it", "AT[cr]", "AT",
        { "'[cr]' at 3 holds no number: nothing is sent for it (CR is {0D} or [13])" });
    row("cr spaced, in capitals", "[CR ]x", "x",
        { "'[CR ]' at 1 holds no number: nothing is sent for it (CR is {0D} or [13])" });
    row("line feed spelt out", "[l-f]", "",
        { "'[l-f]' at 1 holds no number: nothing is sent for it (LF is {0A} or [10])" });
    row("letters", "a[xy]", "a", { "'[xy]' at 2 holds no number: nothing is sent for it" });
    row("empty groups", "[]{}", "",
        { "'[]' at 1 holds no number: nothing is sent for it",
            "'{}' at 3 holds no hex digit: nothing is sent for it" });
    row("hex group of separators", "{ , }", "",
        { "'{ , }' at 1 holds no hex digit: nothing is sent for it" });
    row("hex group of letters beyond f", "{zz}", "",
        { "'z' at 2 is no hex digit: skipped", "'z' at 3 is no hex digit: skipped",
            "'{zz}' at 1 holds no hex digit: nothing is sent for it" });
    // The quoted group must stay on one line and be readable, so each control character is shown
    // as one space.
    row("control characters show as spaces", "[\t\x01]", "",
        { "'[  ]' at 1 holds no number: nothing is sent for it" });
    // The quotation keeps the start of the group, replaces the rest by an ellipsis and still ends
    // with the closing mark, so a long group cannot swell the note.
    row("a long group is cut", "[no number in this group]", "",
        { "'[no number in \u2026]' at 1 holds no number: nothing is sent for it" });
    // The group sends nothing, but the note on the odd digit already says why. The note on a group
    // without hex digits must not come on top of it.
    row("a single hex digit is said once", "{5}", "", { "odd hex digit '5' at 2 dropped" });
}

// Checks bytes and notes together. The bytes are also compared with a run that keeps no notes,
// since asking for notes must not change what is sent.
void ConversionsTest::notesWhatTheTextDoesNotShow()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, notes);
    ByteBuffer sendBuf, hexBuf, decBuf;
    SendTextNotes told;
    told.Add(SendTextNote::Kind::OddHexDigit, 99, "x"); // what an earlier text left behind
    ParseSendText(std::string_view(text.constData(), std::size_t(text.size())), sendBuf, hexBuf,
        decBuf, &told);
    QCOMPARE(Bytes(sendBuf), expected);
    QCOMPARE(Encode(text), expected);
    QStringList described;
    // Notes are kept as data and worded only here, so the comparison covers the kind, the position
    // and the quoted text as well as the final wording.
    for (const SendTextNote& note : told.Kept())
        described << QString::fromStdString(DescribeSendTextNote(note));
    QCOMPARE(described, notes);
    // These rows stay below the limit on kept notes, so the count and the kept list agree. That
    // also shows the note added beforehand was cleared from both.
    QCOMPARE(told.Count(), std::size_t(notes.size()));
}

// A long faulty text must not pile up notes without bound: the first SendTextNotes::Limit are
// kept, while the count goes on to all 1000.
void ConversionsTest::keepsTheFirstNotesOfALongText()
{
    QByteArray text;
    for (int group = 0; group < 1000; ++group)
        text += "{5}";
    ByteBuffer sendBuf, hexBuf, decBuf;
    SendTextNotes notes;
    ParseSendText(std::string_view(text.constData(), std::size_t(text.size())), sendBuf, hexBuf,
        decBuf, &notes);
    QVERIFY(sendBuf.empty());
    QCOMPARE(notes.Count(), std::size_t(1000));
    QCOMPARE(notes.Kept().size(), SendTextNotes::Limit);
    // Each "{5}" is three characters long with its digit in the middle, so the digits stand at 2,
    // 5, 8 and so on. The digit of group n is at 3 * n - 1, and the last kept note belongs to
    // group number Limit.
    QCOMPARE(notes.Kept().back().position, 3 * SendTextNotes::Limit - 1);
}

// The first character gives the high four bits and the second the low four. Characters that are no
// hex digit count as 0: "9Z" is 0x90 and "G1" is 0x01. Even a space counts as 0 here, because
// skipping characters is the work of ParseHex, not of the pairing.
void ConversionsTest::pairsHexDigits_data()
{
    QTest::addColumn<char>("high");
    QTest::addColumn<char>("low");
    QTest::addColumn<int>("expected");
    QTest::newRow("00") << '0' << '0' << 0x00;
    QTest::newRow("FF") << 'F' << 'F' << 0xFF;
    QTest::newRow("ff") << 'f' << 'f' << 0xFF;
    QTest::newRow("aB") << 'a' << 'B' << 0xAB;
    QTest::newRow("9Z") << '9' << 'Z' << 0x90;
    QTest::newRow("G1") << 'G' << '1' << 0x01;
    QTest::newRow("space") << ' ' << '7' << 0x07;
}

void ConversionsTest::pairsHexDigits()
{
    QFETCH(char, high);
    QFETCH(char, low);
    QFETCH(int, expected);
    // Widened to int so that a failure prints numbers rather than characters.
    QCOMPARE(int(HexPairToByte(high, low)), expected);
}

// Runs through all 256 codes, so both edges of the range are met: 0x2F and 0x67 are skipped, 0x30
// and 0x66 pair. Codes from 0x80 up are negative where char is signed, and must be skipped there
// too.
void ConversionsTest::hexGroupPairsEveryCharacterFromZeroToSmallF()
{
    // Every byte value against '1': those from 0x30 to 0x66 pair, all others are skipped.
    ByteBuffer hexBuf;
    for (int code = 0; code < 256; ++code) {
        const char group[2] = { char(code), '1' };
        // The view has an explicit length because the group is not zero-terminated and its first
        // character may itself be zero.
        ParseHex(std::string_view(group, 2), hexBuf);
        const bool pairs = code >= 0x30 && code <= 0x66;
        // A skipped character leaves the '1' without a partner, so no byte comes out. The buffer
        // is shared by the rounds, so a round without a byte also shows that the one before was
        // cleared away.
        QCOMPARE(hexBuf.size(), std::size_t(pairs ? 1 : 0));
        if (pairs)
            QCOMPARE(int(hexBuf[0]), HexPairToByte(char(code), '1'));
    }
}

// Each row gives received or sent bytes, a display mode and the text shown. CR and LF are written
// as [cr] and [lf] in all three modes; other bytes become {hex} or [decimal] tokens, or stay
// characters in text mode.
void ConversionsTest::formatsTrafficLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected");
    // The mode travels through the table as an int and is turned back into the enumeration by the
    // check.
    const int text = int(DisplayMode::Text), hex = int(DisplayMode::Hex),
              decimal = int(DisplayMode::Decimal);
    QTest::newRow("text with delimiter")
        << QByteArray("This is a Test\r") << text << QByteArray("This is a Test[cr]");
    QTest::newRow("hex with delimiter")
        << QByteArray("This is a Test\r") << hex
        << QByteArray("{54}{68}{69}{73}{20}{69}{73}{20}{61}{20}{54}{65}{73}{74}[cr]");
    QTest::newRow("decimal") << QByteArray("\x41\x0A\xFF") << decimal
                             << QByteArray("[65][lf][255]");
    // Decimal numbers are written without padding, so tokens differ in width. The length is given
    // because the data begins with a zero byte.
    QTest::newRow("decimal widths")
        << QByteArray("\x00\x07\x63\x64", 4) << decimal << QByteArray("[0][7][99][100]");
    QTest::newRow("text brace, z, escape")
        << QByteArray("\x7B\x7A\x1B") << text << QByteArray("{7B}z{1B}");
    // In text mode a space (0x20) to 'z' (0x7A) stand as themselves, apart from '['. Both
    // neighbours, 0x1F and 0x7B, and the bytes from there up to 0xFF are written as tokens.
    QTest::newRow("text range edges") << QByteArray("\x1F\x20\x7A\x7B\x7C\x7D\x7E\x7F\x80\xFF")
                                      << text << QByteArray("{1F} z{7B}{7C}{7D}{7E}{7F}{80}{FF}");
    // "[" is a token like "{", so that "[cr]" is only ever CR.
    QTest::newRow("text square bracket as token")
        << QByteArray("A[cr]B\r") << text << QByteArray("A{5B}cr]B[cr]");
    QTest::newRow("decimal square bracket unchanged")
        << QByteArray("[") << decimal << QByteArray("[91]");
    QTest::newRow("cr lf in hex mode") << QByteArray("\r\n") << hex << QByteArray("[cr][lf]");
    QTest::newRow("zero byte in hex") << QByteArray(1, '\0') << hex << QByteArray("{00}");
    QTest::newRow("nothing") << QByteArray() << text << QByteArray();
}

// The line begins with leftover text because callers may reuse one string for many lines;
// formatting must replace the content, not append to it. Without a time, no stamp is written.
void ConversionsTest::formatsTrafficLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);
    std::string line = "left over from an earlier line";
    FormatTrafficLine(Span(bytes), DisplayMode(mode), std::nullopt, line);
    QCOMPARE(QByteArray::fromStdString(line), expected);
}

// Hours, minutes and seconds take two digits and milliseconds three, all padded with zeros,
// followed by one space: "09:05:03.042 " is 13 characters. The fixed width keeps the data of
// successive lines aligned.
void ConversionsTest::startsLineWithThirteenCharacterStamp()
{
    std::string line;
    FormatTrafficLine(Span("OK"), DisplayMode::Text, TimeStamp { 9, 5, 3, 42 }, line);
    QCOMPARE(QByteArray::fromStdString(line), QByteArray("09:05:03.042 OK"));
    FormatTrafficLine(Span("A"), DisplayMode::Hex, TimeStamp { 23, 59, 59, 999 }, line);
    QCOMPARE(QByteArray::fromStdString(line), QByteArray("23:59:59.999 {41}"));
}

// Each row feeds chunks to a framer and gives the lines it must hand out and the bytes that must
// still wait. A line ends at the delimiter, which stays part of it, or when it reaches the maximum
// length, whichever comes first.
void ConversionsTest::framesReceivedChunks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("useDelimiter");
    QTest::addColumn<int>("delimiter");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("pending");

    QTest::newRow("delimiter ends a line, rest waits")
        << QList<QByteArray> { "OK\r", "READY" } << true << 0x0D << 255
        << QList<QByteArray> { "OK\r" } << QByteArray("READY");
    // Chunk borders carry no meaning: the line starts in one chunk, grows in the next and ends at
    // the first byte of the third, whose second byte opens a new line.
    QTest::newRow("line in several chunks")
        << QList<QByteArray> { "AB", "C", "\rD" } << true << 0x0D << 255
        << QList<QByteArray> { "ABC\r" } << QByteArray("D");
    QTest::newRow("several lines in one chunk")
        << QList<QByteArray> { "a\rbb\rccc\r" } << true << 0x0D << 255
        << QList<QByteArray> { "a\r", "bb\r", "ccc\r" } << QByteArray();
    // A long chunk is cut as often as needed: 255 + 255 bytes are handed out and 600 - 510 = 90
    // wait.
    QTest::newRow("600 bytes, maximum 255")
        << QList<QByteArray> { QByteArray(600, 'x') } << true << 0x0D << 255
        << QList<QByteArray> { QByteArray(255, 'x'), QByteArray(255, 'x') } << QByteArray(90, 'x');
    QTest::newRow("delimiter off makes CR ordinary")
        << QList<QByteArray> { "OK\rREADY\r" } << false << 0x0D << 255 << QList<QByteArray> {}
        << QByteArray("OK\rREADY\r");
    QTest::newRow("maximum 1") << QList<QByteArray> { "abc" } << true << 0x0D << 1
                               << QList<QByteArray> { "a", "b", "c" } << QByteArray();
    // A maximum of 0 acts like 1. Taken literally, it would leave no room for a byte in a line.
    QTest::newRow("maximum 0 shows every byte") << QList<QByteArray> { "ab" } << false << 0 << 0
                                                << QList<QByteArray> { "a", "b" } << QByteArray();
    // The setting is limited from above too: 100000 counts as 512, so 600 bytes give one line of
    // 512 and leave 88 waiting.
    QTest::newRow("maximum beyond 512 is held at 512")
        << QList<QByteArray> { QByteArray(600, 'y') } << false << 0 << 100000
        << QList<QByteArray> { QByteArray(512, 'y') } << QByteArray(88, 'y');
    // "def" ends by its length before the delimiter is seen, so the CR arrives with nothing
    // waiting and forms a line of its own.
    QTest::newRow("length reached before delimiter")
        << QList<QByteArray> { "abcdef\r" } << true << 0x0D << 3
        << QList<QByteArray> { "abc", "def", "\r" } << QByteArray();
    QTest::newRow("other delimiter byte") << QList<QByteArray> { "a\nb\rc" } << true << 0x0A << 255
                                          << QList<QByteArray> { "a\n" } << QByteArray("b\rc");
    // Zero is a delimiter like other values. The lengths are spelt out so that the zero byte stays
    // in the data and in the expected line.
    QTest::newRow("zero delimiter")
        << QList<QByteArray> { QByteArray("ab\0cd", 5) } << true << 0x00 << 255
        << QList<QByteArray> { QByteArray("ab\0", 3) } << QByteArray("cd");
}

// One framer takes the row's chunks in order, because unfinished bytes must carry over from call
// to call. The lines are collected as copies, since the span passed to the callback owns nothing.
void ConversionsTest::framesReceivedChunks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, useDelimiter);
    QFETCH(int, delimiter);
    QFETCH(int, maxLength);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, pending);

    ReceiveFramer framer;
    const FramingSettings settings { useDelimiter, std::uint8_t(delimiter), maxLength };
    QList<QByteArray> shown;
    for (const QByteArray& chunk : chunks) {
        const qsizetype before = shown.size();
        const bool finished =
            framer.Accumulate(Span(chunk), settings, [&](std::span<const std::uint8_t> line) {
                shown << QByteArray(
                    reinterpret_cast<const char*>(line.data()), qsizetype(line.size()));
            });
        // The return value speaks of this chunk alone: true when it ended at least one line. The
        // pause logic relies on this to tell a new waiting line from one that has grown.
        QCOMPARE(finished, shown.size() > before);
    }
    QCOMPARE(shown, lines);
    // What waits can be looked at without being taken out, and the separate count must agree with
    // it.
    const auto waiting = framer.Pending();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(waiting.data()), qsizetype(waiting.size())),
        pending);
    QCOMPARE(framer.PendingCount(), std::size_t(pending.size()));
}

// The settings come with each call, so the maximum can fall below what already waits. Nothing is
// cut back: ten bytes wait, the limit drops to 5, and the next byte joins them and ends a line of
// 11. The byte after it begins a new line under the new limit.
void ConversionsTest::lowerMaximumEndsLineAtNextByte()
{
    ReceiveFramer framer;
    int shownLength = 0;
    const auto sink = [&](std::span<const std::uint8_t> line) { shownLength = int(line.size()); };
    framer.Accumulate(Span(QByteArray(10, 'a')), { true, 0x0D, 255 }, sink);
    QCOMPARE(shownLength, 0);
    framer.Accumulate(Span("bc"), { true, 0x0D, 5 }, sink);
    QCOMPARE(shownLength, 11);
    QCOMPARE(framer.PendingCount(), std::size_t(1));
}

// Flush hands out the waiting bytes as a line and leaves none behind; with nothing waiting, no
// bytes are handed out. Clear discards them instead, so after "abc" is cleared the next line must
// be "d\r" and not "abcd\r".
void ConversionsTest::flushAndClearEmptyThePendingLine()
{
    ReceiveFramer framer;
    QByteArray flushed;
    const auto sink = [&](std::span<const std::uint8_t> line) {
        flushed = QByteArray(reinterpret_cast<const char*>(line.data()), qsizetype(line.size()));
    };
    framer.Flush(sink);
    QVERIFY(flushed.isEmpty());
    framer.Accumulate(Span("READY"), { true, 0x0D, 255 }, sink);
    framer.Flush(sink);
    QCOMPARE(flushed, QByteArray("READY"));
    QCOMPARE(framer.PendingCount(), std::size_t(0));

    framer.Accumulate(Span("abc"), { true, 0x0D, 255 }, sink);
    framer.Clear();
    framer.Accumulate(Span("d\r"), { true, 0x0D, 255 }, sink);
    QCOMPARE(flushed, QByteArray("d\r"));
}

// The table covers all sixteen cases: two ways of measuring the pause, times three yes-or-no
// facts. The two ways differ in a single case, where a waiting line grows while its pause runs.
void ConversionsTest::stepsThePause_data()
{
    QTest::addColumn<PauseFrom>("from");
    QTest::addColumn<bool>("lineWaiting");
    QTest::addColumn<bool>("finishedLine");
    QTest::addColumn<bool>("pauseRunning");
    QTest::addColumn<PauseStep>("step");
    for (const PauseFrom from : { PauseFrom::FirstByte, PauseFrom::LastByte }) {
        const char* name = from == PauseFrom::FirstByte ? "first byte" : "last byte";
        // With nothing waiting there is nothing for the pause to end, so it stops whatever the
        // other two facts say.
        for (const bool finishedLine : { false, true })
            for (const bool pauseRunning : { false, true })
                QTest::addRow("%s, nothing waits%s%s", name, finishedLine ? ", a line ended" : "",
                    pauseRunning ? ", pause running" : "")
                    << from << false << finishedLine << pauseRunning << PauseStep::Stop;
        QTest::addRow("%s, a line begins", name)
            << from << true << false << false << PauseStep::Restart;
        // The running pause belonged to the line that has just ended. It must start afresh, or the
        // new line would be shown too early.
        QTest::addRow("%s, a line begins after another ended", name)
            << from << true << true << true << PauseStep::Restart;
        QTest::addRow("%s, a line begins after another ended, no pause running", name)
            << from << true << true << false << PauseStep::Restart;
    }
    // Measured from the first byte, the pause goes on unchanged, so a steady trickle cannot
    // postpone the line without end. Measured from the last byte, each arrival starts it again.
    QTest::newRow("first byte, the waiting line grows")
        << PauseFrom::FirstByte << true << false << true << PauseStep::Keep;
    QTest::newRow("last byte, the waiting line grows")
        << PauseFrom::LastByte << true << false << true << PauseStep::Restart;
}

void ConversionsTest::stepsThePause()
{
    QFETCH(PauseFrom, from);
    QFETCH(bool, lineWaiting);
    QFETCH(bool, finishedLine);
    QFETCH(bool, pauseRunning);
    QFETCH(PauseStep, step);
    QCOMPARE(NextPauseStep(from, lineWaiting, finishedLine, pauseRunning), step);
}

void ConversionsTest::endsWaitingLinesAtThePause_data()
{
    // Chunks as (milliseconds after the first, bytes); the lines they make with a pause of
    // pauseMs.
    QTest::addColumn<PauseFrom>("from");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");
    const QList<int> slow { 0, 120, 240, 360, 480 };
    const QByteArrayList ready { "R", "E", "A", "D", "Y" };
    // The pause runs from 0 to 300. R, E and A arrive by 240, D at 360 comes too late and starts a
    // new line, and Y at 480 joins it.
    QTest::newRow("first byte: a slow line is cut at the pause")
        << PauseFrom::FirstByte << 300 << slow << ready << QByteArrayList { "REA", "DY" };
    // Each byte moves the end 300 ms past its own arrival. The gaps are 120 ms, so the pause does
    // not run out until the data stops.
    QTest::newRow("last byte: a slow line stays whole")
        << PauseFrom::LastByte << 300 << slow << ready << QByteArrayList { "READY" };
    QTest::newRow("first byte: more bytes within the pause")
        << PauseFrom::FirstByte << 300 << QList<int> { 0, 150 } << QByteArrayList { "RE", "AD" }
        << QByteArrayList { "READ" };
    QTest::newRow("last byte: a silence ends the line")
        << PauseFrom::LastByte << 300 << QList<int> { 0, 450 } << QByteArrayList { "AB", "CD" }
        << QByteArrayList { "AB", "CD" };
    // At 100 the CR ends "OK\r" without waiting for a pause. The x behind it starts its own pause,
    // which would end at 400, so y at 200 still joins.
    QTest::newRow("last byte: the delimiter still ends a line at once")
        << PauseFrom::LastByte << 300 << QList<int> { 0, 100, 200 }
        << QByteArrayList { "OK", "\rx", "y" } << QByteArrayList { "OK\r", "xy" };
    // The pause for x would end at 300. The CR at 200 ends that line, and y gets a pause of its
    // own until 500. Had the old end been kept, z at 380 would have come too late to join y.
    QTest::newRow("first byte: a line begun after another ended waits its own pause")
        << PauseFrom::FirstByte << 300 << QList<int> { 0, 200, 380 }
        << QByteArrayList { "x", "\ry", "z" } << QByteArrayList { "x\r", "yz" };
    // Frames 100 ms apart: a short pause keeps them apart, the default joins them.
    QTest::newRow("a short pause ends each frame")
        << PauseFrom::FirstByte << 50 << QList<int> { 0, 100 } << QByteArrayList { "AB", "CD" }
        << QByteArrayList { "AB", "CD" };
    QTest::newRow("the default pause joins them")
        << PauseFrom::FirstByte << 300 << QList<int> { 0, 100 } << QByteArrayList { "AB", "CD" }
        << QByteArrayList { "ABCD" };
}

// The framer and the pause step together, as the record drives them, on a clock of the test's:
// a pause that runs out before the next chunk comes shows the waiting line.
void ConversionsTest::endsWaitingLinesAtThePause()
{
    // Times are plain numbers from the table, so the check needs no real timer, does not wait and
    // gives the same result on a slow machine.
    QFETCH(PauseFrom, from);
    QFETCH(int, pauseMs);
    QFETCH(QList<int>, times);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, lines);
    ReceiveFramer framer;
    QByteArrayList shown;
    const auto sink = [&](std::span<const std::uint8_t> line) {
        shown << QByteArray(reinterpret_cast<const char*>(line.data()), qsizetype(line.size()));
    };
    // The moment the running pause ends, on the table's clock; empty while no pause runs.
    std::optional<int> pauseEnds;
    for (qsizetype index = 0; index < chunks.size(); ++index) {
        // The pause is settled before the new chunk goes in, otherwise the late bytes would be
        // joined to the line the silence had ended. A chunk arriving exactly at the end still
        // counts as in time.
        if (pauseEnds && *pauseEnds < times[index]) {
            framer.Flush(sink);
            pauseEnds.reset();
        }
        const bool finishedLine = framer.Accumulate(Span(chunks[index]), { true, 0x0D, 255 }, sink);
        // The step is asked for after the chunk went in, with the count that waits now, while the
        // pause still has its state from before the chunk. Asking earlier would miss a line that
        // this chunk finished or began.
        switch (
            NextPauseStep(from, framer.PendingCount() > 0, finishedLine, pauseEnds.has_value())) {
        case PauseStep::Stop:
            pauseEnds.reset();
            break;
        case PauseStep::Restart:
            pauseEnds = times[index] + pauseMs;
            break;
        case PauseStep::Keep:
            break;
        }
    }
    // After the last chunk the silence has no end, so a pause still running is bound to run out
    // and show its line.
    if (pauseEnds)
        framer.Flush(sink);
    QCOMPARE(shown, lines);
    QCOMPARE(framer.PendingCount(), std::size_t(0));
}

// Each row says whether a text is an integer and, if so, which. Leading spaces, a sign, and hex
// after $, x or 0x are accepted; trailing characters, tabs and a sign before hex are not.
void ConversionsTest::convertsIntegerText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << QByteArray("0") << true << 0;
    QTest::newRow("decimal") << QByteArray("255") << true << 255;
    QTest::newRow("leading spaces") << QByteArray("   42") << true << 42;
    QTest::newRow("plus") << QByteArray("+7") << true << 7;
    QTest::newRow("minus") << QByteArray("-5") << true << -5;
    QTest::newRow("leading zeros") << QByteArray("007") << true << 7;
    QTest::newRow("largest") << QByteArray("2147483647") << true << 2147483647;
    // Written as a long long and converted because 2147483648 does not fit an int, and the minus
    // is applied to the number only afterwards.
    QTest::newRow("smallest") << QByteArray("-2147483648") << true << int(-2147483648LL);
    QTest::newRow("dollar hex") << QByteArray("$1F") << true << 31;
    QTest::newRow("x hex") << QByteArray("x10") << true << 16;
    QTest::newRow("X hex") << QByteArray("Xff") << true << 255;
    QTest::newRow("0x hex") << QByteArray("0x10") << true << 16;
    QTest::newRow("0X hex") << QByteArray(" 0XaB") << true << 171;
    // Hex digits give the 32 bits themselves, not a magnitude, so eight F's are -1. A ninth digit,
    // as in $100000000, no longer fits and is refused.
    QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << true << -1;
    // One step past either end of the range is refused instead of wrapping round to the other end.
    QTest::newRow("beyond largest") << QByteArray("2147483648") << false << 0;
    QTest::newRow("beyond smallest") << QByteArray("-2147483649") << false << 0;
    QTest::newRow("hex beyond 32 bits") << QByteArray("$100000000") << false << 0;
    QTest::newRow("empty") << QByteArray("") << false << 0;
    QTest::newRow("spaces only") << QByteArray("  ") << false << 0;
    QTest::newRow("trailing space") << QByteArray("42 ") << false << 0;
    QTest::newRow("inner space") << QByteArray("4 2") << false << 0;
    QTest::newRow("tab is no space") << QByteArray("\t1") << false << 0;
    QTest::newRow("letters") << QByteArray("abc") << false << 0;
    QTest::newRow("sign alone") << QByteArray("-") << false << 0;
    QTest::newRow("two signs") << QByteArray("--1") << false << 0;
    QTest::newRow("prefix alone") << QByteArray("$") << false << 0;
    QTest::newRow("0x alone") << QByteArray("0x") << false << 0;
    QTest::newRow("signed hex") << QByteArray("-$1") << false << 0;
    QTest::newRow("exponent") << QByteArray("1e3") << false << 0;
    QTest::newRow("bad hex digit") << QByteArray("$1G") << false << 0;
}

// The value is compared for valid texts alone; the 0 in the other rows is a filler, and reading an
// empty result would be undefined.
void ConversionsTest::convertsIntegerText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto parsed = ParseInteger(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

// The rows choose the number of lines kept, the number pushed and their rough length: a ring that
// is not full, one that wraps 25 times, one with lines of 1.5 million bytes, and the smallest ring
// possible.
void ConversionsTest::ringKeepsNewestLinesWhole_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("lineLength");
    QTest::newRow("fewer than capacity") << 100 << 40 << 64;
    QTest::newRow("wraps many times") << 1000 << 25000 << 300;
    QTest::newRow("lines larger than a block") << 3 << 8 << 1500000;
    QTest::newRow("capacity of one") << 1 << 5 << 10;
}

// Lines of different lengths cross the boundaries of the ring's byte blocks; every kept line must
// come back with its own bytes, and the dropped ones must not hold memory.
void ConversionsTest::ringKeepsNewestLinesWhole()
{
    QFETCH(int, capacity);
    QFETCH(int, lineCount);
    QFETCH(int, lineLength);
    const auto lineBytes = [&](int number) {
        const int length = lineLength - number % 7;
        QByteArray bytes(length, char('a' + number % 26));
        bytes.prepend(QByteArray::number(number) + ':');
        return bytes;
    };
    TrafficLineRing ring { std::size_t(capacity) };
    for (int number = 0; number < lineCount; ++number)
        ring.Push(Span(lineBytes(number)), TrafficLineStyle {});
    // Lines are numbered from 0 for the ring's whole life. End is the number the next line will
    // get and First the oldest one kept: with 3 of 8 lines kept, they are 8 and 5.
    QCOMPARE(ring.End(), std::uint64_t(lineCount));
    QCOMPARE(ring.First(), std::uint64_t(std::max(0, lineCount - capacity)));
    std::size_t keptBytes = 0;
    for (std::uint64_t number = ring.First(); number < ring.End(); ++number) {
        const std::span<const std::uint8_t> kept = ring.Bytes(number);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(kept.data()), qsizetype(kept.size())),
            lineBytes(int(number)));
        keptBytes += kept.size();
    }
    const std::size_t keptLines = std::size_t(ring.End() - ring.First());
    // Bounds the memory by what is kept, not by what was pushed. There may be about one block per
    // kept line, or as many as the kept bytes fill plus a small allowance for partly used blocks,
    // whichever is less. Blocks held for dropped lines would soon exceed this in the row with
    // 25000 lines.
    QVERIFY(ring.BlockCount() <= std::min(keptLines, keptBytes / ring.BlockSize() + 2) + 1);

    // Clear drops the lines but not the numbering: First moves up to End, and the next line gets
    // the number that would have come anyway. A number held from before therefore cannot come to
    // mean a different line.
    ring.Clear();
    QCOMPARE(ring.First(), ring.End());
    ring.Push(Span("after"), TrafficLineStyle {});
    QCOMPARE(ring.End(), std::uint64_t(lineCount + 1));
    QCOMPARE(ring.Bytes(ring.First()).size(), std::size_t(5));
}

// Each line comes back in its own mode, kind and colour, with its time shown or not; Copy gives
// every line's time, whether shown or not, and its direction.
void ConversionsTest::ringFormatsEachLineInItsOwnStyle()
{
    TrafficLineRing ring(10);
    const TimeStamp lastOfTheDay { 23, 59, 59, 999 };
    // The style gives the display mode, the time, whether the time is shown, the colour and the
    // kind. With the kind left out, as here, the line counts as received.
    ring.Push(
        Span("A\r"), TrafficLineStyle { DisplayMode::Text, TimeStamp { 7, 8, 9, 10 }, false, 1 });
    ring.Push(Span("A\r"),
        TrafficLineStyle { DisplayMode::Hex, lastOfTheDay, true, 2, TrafficLineKind::Sent });
    ring.Push(Span("A\r"), TrafficLineStyle { DisplayMode::Decimal, TimeStamp {}, true, 3 });
    // Notes and link messages are words, not traffic. They are shown as they stand despite the hex
    // mode, so the é keeps its two UTF-8 bytes and "{1}" is left alone.
    ring.Push(Span("caf\xC3\xA9 {1}"),
        TrafficLineStyle {
            DisplayMode::Hex, TimeStamp { 1, 2, 3, 4 }, true, 4, TrafficLineKind::Note });
    ring.Push(Span("closed"),
        TrafficLineStyle { DisplayMode::Decimal, lastOfTheDay, false, 5, TrafficLineKind::Link });
    // A cut send is still traffic, so it follows its mode and "[" becomes a token. In the view its
    // kind leaves no mark; in the copied entry it is named sent-cut.
    ring.Push(Span("["),
        TrafficLineStyle {
            DisplayMode::Text, TimeStamp { 12, 0, 0, 0 }, false, 6, TrafficLineKind::SentCut });
    const QStringList shown { "A[cr]", "23:59:59.999 {41}[cr]", "00:00:00.000 [65][cr]",
        "01:02:03.004 [note] caf\xC3\xA9 {1}", "[link] closed", "{5B}" };
    // Stands for the reply time column of a line without a reply time: 13 spaces, the width the
    // column has with a value.
    const QString noReply(13, QLatin1Char(' '));
    // Copied entries name the direction in eight characters and a space, so the columns line up.
    // The direction takes the place of the [note] and [link] marks, which are therefore missing
    // here.
    const QStringList copied { "07:08:09.010 received " + noReply + "A[cr]",
        "23:59:59.999 sent     " + noReply + "{41}[cr]",
        "00:00:00.000 received " + noReply + "[65][cr]",
        "01:02:03.004 note     " + noReply + "caf\xC3\xA9 {1}",
        "23:59:59.999 link     " + noReply + "closed",
        "12:00:00.000 sent-cut " + noReply + "{5B}" };
    const QList<TrafficLineKind> kinds { TrafficLineKind::Received, TrafficLineKind::Sent,
        TrafficLineKind::Received, TrafficLineKind::Note, TrafficLineKind::Link,
        TrafficLineKind::SentCut };
    std::string line;
    for (std::uint64_t number = 0; number < 6; ++number) {
        const qsizetype index = qsizetype(number);
        ring.Format(number, line);
        QCOMPARE(QByteArray::fromStdString(line), shown[index].toUtf8());
        ring.FormatTimedEntry(number, line);
        QCOMPARE(QByteArray::fromStdString(line), copied[index].toUtf8());
        // The lines were pushed with the colours 1 to 6, so the colour is the line number plus
        // one.
        QCOMPARE(ring.Colour(number), std::uint32_t(number + 1));
        QCOMPARE(ring.Kind(number), kinds[index]);
        QCOMPARE(ring.Style(number).kind, kinds[index]);
    }
}

// Follows a ring of up to 100 lines but only 10 bytes. Four lines of 4 + 3 + 2 + 1 bytes fill the
// budget exactly and are all kept, so the limit itself is allowed.
void ConversionsTest::ringKeepsLinesWithinByteBudget()
{
    // The budget drops the oldest lines, but never the newest, however long.
    TrafficLineRing ring(100, 10, 4);
    for (const char* text : { "aaaa", "bbb", "cc", "d" })
        ring.Push(Span(text), TrafficLineStyle {});
    QCOMPARE(ring.End() - ring.First(), std::uint64_t(4));
    QCOMPARE(ring.KeptBytes(), std::size_t(10));
    // The fifth byte-line makes 11 bytes. Dropping the oldest line, with 4, leaves 7, and nothing
    // more is dropped than needed.
    ring.Push(Span("e"), TrafficLineStyle {});
    QCOMPARE(ring.First(), std::uint64_t(1));
    QCOMPARE(ring.KeptBytes(), std::size_t(7));
    // The 26 bytes alone exceed the budget. All older lines go, but the newest, number 5, stays,
    // so that the latest data can be seen.
    ring.Push(Span("a line far over the budget"), TrafficLineStyle {});
    QCOMPARE(ring.First(), std::uint64_t(5));
    QCOMPARE(ring.Bytes(5).size(), std::size_t(26));
    // The long line is no longer the newest and loses its protection. One byte remains, and the
    // long line's memory must be given back as well.
    ring.Push(Span("f"), TrafficLineStyle {});
    QCOMPARE(ring.First(), std::uint64_t(6));
    QCOMPARE(ring.KeptBytes(), std::size_t(1));
    QVERIFY(ring.BlockCount() <= 2);
}

// Each stamp is 13 characters wide, padded on the left, with a sign even for 0. Past seven digits
// of milliseconds it changes to whole seconds, since the number would otherwise outgrow the
// column.
void ConversionsTest::writesElapsedStamps_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<QString>("stamp");
    // A line without an elapsed time gets blanks of the full width, so its data stays in line with
    // the others.
    QTest::newRow("none") << NoElapsed << "             ";
    QTest::newRow("zero") << 0 << "       +0 ms ";
    QTest::newRow("a reply") << 59 << "      +59 ms ";
    QTest::newRow("a line before its send") << -3 << "       -3 ms ";
    QTest::newRow("longest in milliseconds") << 9'999'999 << " +9999999 ms ";
    // Seconds are cut, not rounded: 10000999 ms is 10000.999 s and shows as 10000.
    QTest::newRow("whole seconds from then on") << 10'000'999 << "    +10000 s ";
    QTest::newRow("most the column holds")
        << std::numeric_limits<std::int32_t>::max() << "  +2147483 s ";
    QTest::newRow("most negative") << -std::numeric_limits<std::int32_t>::max() << "  -2147483 s ";
}

// Unlike the functions that build a whole line, this one appends. The "x" in front must survive,
// and is taken off again when the width is compared.
void ConversionsTest::writesElapsedStamps()
{
    QFETCH(int, milliseconds);
    QFETCH(QString, stamp);
    std::string line = "x";
    AppendElapsedStamp(milliseconds, line);
    QCOMPARE(QString::fromStdString(line), "x" + stamp);
    // As wide as a time of day, so switching what the column shows never moves the data.
    QCOMPARE(line.size() - 1, StampColumnWidth);
}

// Each line carries every time its stamp may show; lines shown without a stamp show none in any
// mode.
void ConversionsTest::ringShowsTheStampColumnInEveryMode()
{
    TrafficLineRing ring(8);
    // The two elapsed times are set by name after the shared values, which keeps the rows below
    // down to what differs between them.
    const auto style = [](TrafficLineKind kind, bool shown, std::int32_t sincePrevious,
                           std::int32_t sinceSent) {
        TrafficLineStyle lineStyle { DisplayMode::Text, TimeStamp { 8, 9, 20, 123 }, shown, 0,
            kind };
        lineStyle.sincePreviousMs = sincePrevious;
        lineStyle.sinceSentMs = sinceSent;
        return lineStyle;
    };
    ring.Push(Span("AT\r"), style(TrafficLineKind::Sent, true, NoElapsed, NoElapsed));
    ring.Push(Span("OK\r"), style(TrafficLineKind::Received, true, 59, 59));
    ring.Push(Span("cable"), style(TrafficLineKind::Note, true, 1000, NoElapsed));
    ring.Push(Span("late\r"), style(TrafficLineKind::Received, true, 20, 1079));
    ring.Push(Span("quiet\r"), style(TrafficLineKind::Received, false, 5, 1084));
    // One list per stamp mode, picked below by the mode's numeric value, so the lists must stand
    // in the order of the enumeration. The sent line has no earlier line or send to measure from,
    // and the note carries no time since the send; both show blanks there.
    const QList<QStringList> expected {
        { "08:09:20.123 AT[cr]", "08:09:20.123 OK[cr]", "08:09:20.123 [note] cable",
            "08:09:20.123 late[cr]", "quiet[cr]" },
        { "             AT[cr]", "      +59 ms OK[cr]", "    +1000 ms [note] cable",
            "      +20 ms late[cr]", "quiet[cr]" },
        { "             AT[cr]", "      +59 ms OK[cr]", "             [note] cable",
            "    +1079 ms late[cr]", "quiet[cr]" },
    };
    std::string line;
    for (const StampMode mode :
        { StampMode::TimeOfDay, StampMode::SincePreviousLine, StampMode::SinceLastSent }) {
        QStringList shown;
        for (std::uint64_t number = ring.First(); number < ring.End(); ++number) {
            // The mode is chosen when a line is formatted, not when it is pushed, so a change of
            // column applies to lines already kept.
            ring.Format(number, line, mode);
            shown << QString::fromStdString(line);
        }
        QCOMPARE(shown, expected[int(mode)]);
    }
    // The raw times stay readable from the style, whatever the view shows.
    QCOMPARE(ring.Style(3).sinceSentMs, 1079);
    QCOMPARE(ring.Style(2).sincePreviousMs, 1000);
}

// Each row gives reply times in milliseconds and their least, median and greatest value. A median
// of -1 stands for "none can be given", which no real median can be, since negative times count as
// 0.
void ConversionsTest::replyStatisticsGiveTheSpread_data()
{
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<double>("median");
    QTest::addColumn<int>("maximum");
    QTest::newRow("one") << QList<int> { 40 } << 40 << 40.0 << 40;
    QTest::newRow("odd count, any order") << QList<int> { 50, 30, 40 } << 30 << 40.0 << 50;
    // Sorted, the times are 39, 40, 41 and 44; with no single middle value, the median is (40 +
    // 41) / 2 = 40.5.
    QTest::newRow("even count: mean of the middle two")
        << QList<int> { 41, 40, 39, 44 } << 39 << 40.5 << 44;
    QTest::newRow("repeated times") << QList<int> { 7, 7, 7, 1, 7 } << 1 << 7.0 << 7;
    QTest::newRow("negative counts as 0") << QList<int> { -3, 10, 20 } << 0 << 10.0 << 20;
    // A time of 3600000 ms is outside the range in which times are counted exactly. It still takes
    // its place at the top, so the median of 10, 20 and that one is 20.
    QTest::newRow("one beyond the exact range")
        << QList<int> { 10, 20, 3'600'000 } << 10 << 20.0 << 3'600'000;
    // Here the middle time itself is outside the exact range, so there is no median, while the
    // least and greatest are still exact.
    QTest::newRow("median beyond the exact range")
        << QList<int> { 10, 3'600'000, 3'600'001 } << 10 << -1.0 << 3'600'001;
}

// First adds a time and clears it: the count must be 0 and the median absent. A leftover 999 would
// otherwise change the count, and often the greatest value, in the row that follows.
void ConversionsTest::replyStatisticsGiveTheSpread()
{
    QFETCH(QList<int>, times);
    QFETCH(int, minimum);
    QFETCH(double, median);
    QFETCH(int, maximum);
    ReplyStatistics statistics;
    statistics.Add(999);
    statistics.Clear();
    QCOMPARE(statistics.Count(), std::uint64_t(0));
    QVERIFY(!statistics.Median());
    for (const int time : times)
        statistics.Add(time);
    QCOMPARE(statistics.Count(), std::uint64_t(times.size()));
    QCOMPARE(statistics.Minimum(), minimum);
    QCOMPARE(statistics.Maximum(), maximum);
    QCOMPARE(statistics.Median().value_or(-1.0), median);
}

// A log entry begins with date and time, the direction padded to eight characters, and the reply
// time column. Lines without a reply time carry blanks of the same width.
void ConversionsTest::startsLogEntries_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("replyMs");
    QTest::addColumn<QString>("start");
    const QString blank(12, QLatin1Char(' '));
    QTest::newRow("sent") << int(TrafficLineKind::Sent) << NoElapsed
                          << "2026-01-02 03:04:05.006 sent     " + blank + " ";
    QTest::newRow("received without a send before")
        << int(TrafficLineKind::Received) << NoElapsed
        << "2026-01-02 03:04:05.006 received " + blank + " ";
    QTest::newRow("received with its reply time")
        << int(TrafficLineKind::Received) << 59 << "2026-01-02 03:04:05.006 received       +59 ms ";
    // 10800000 ms is past what the column shows in milliseconds, so it reads 10800 s.
    QTest::newRow("received a long while after")
        << int(TrafficLineKind::Received) << 10'800'000
        << "2026-01-02 03:04:05.006 received     +10800 s ";
    QTest::newRow("note") << int(TrafficLineKind::Note) << NoElapsed
                          << "2026-01-02 03:04:05.006 note     " + blank + " ";
    QTest::newRow("link") << int(TrafficLineKind::Link) << NoElapsed
                          << "2026-01-02 03:04:05.006 link     " + blank + " ";
    QTest::newRow("sent-cut") << int(TrafficLineKind::SentCut) << NoElapsed
                              << "2026-01-02 03:04:05.006 sent-cut " + blank + " ";
}

// The date, time and space take 24 characters, the direction 9 and the reply column 13, so the
// data begins at offset 46. Programs that cut the log by column depend on these offsets, so they
// are checked as well as the text.
void ConversionsTest::startsLogEntries()
{
    QFETCH(int, kind);
    QFETCH(int, replyMs);
    QFETCH(QString, start);
    std::string text = "left over";
    FormatLogEntryStart(LocalDateTime { 2026, 1, 2, TimeStamp { 3, 4, 5, 6 } },
        TrafficLineKind(kind), replyMs, text);
    QCOMPARE(QString::fromStdString(text), start);
    // The data starts at the same column in every entry, whatever it carries.
    QCOMPARE(text.size(), LogEntryDataOffset);
    // The nine characters before the reply column are the direction and its space. EntryDirection
    // must already give the padded form, eight characters for every kind, or the comparison fails.
    QCOMPARE(text.substr(LogEntryReplyOffset - 9, 9),
        std::string(EntryDirection(TrafficLineKind(kind))) + " ");
}

// CR, LF and CRLF each end a line. The end closes a line instead of separating two, so a final
// CRLF adds no empty entry, while a blank line between others is kept.
void ConversionsTest::readsHistoryText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("crlf lines") << QByteArray("a\r\nb\r\n") << QStringList { "a", "b" };
    QTest::newRow("cr, lf and crlf")
        << QByteArray("a\rb\nc\r\nd") << QStringList { "a", "b", "c", "d" };
    QTest::newRow("empty line kept")
        << QByteArray("a\r\n\r\nb\r\n") << QStringList { "a", "", "b" };
    // Only CR followed by LF counts as one end. In the reverse order each is an end by itself, and
    // an empty line lies between them.
    QTest::newRow("lf then cr is two ends") << QByteArray("a\n\rb") << QStringList { "a", "", "b" };
    // Reading stops at the zero byte: b is kept, and c and d are not. The length of 9 carries the
    // zero and what follows into the row.
    QTest::newRow("zero byte ends the text")
        << QByteArray("a\r\nb\0c\r\nd", 9) << QStringList { "a", "b" };
    QTest::newRow("empty file") << QByteArray() << QStringList {};
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList { "" };
}

void ConversionsTest::readsHistoryText()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, items);
    QStringList read;
    for (const std::string& item :
        ParseHistoryText(std::string_view(text.constData(), std::size_t(text.size()))))
        read << QString::fromStdString(item);
    QCOMPARE(read, items);
}

// Writing and reading must undo each other. Every entry, the last and the empty one included, gets
// its CRLF; without it on an empty last entry, that entry would vanish on reading. The bytes 0xE9
// are not valid UTF-8, so they show that text passes through as bytes. No entries give an empty
// text.
void ConversionsTest::writesEveryHistoryLineWithCrLf()
{
    const std::vector<std::string> items { "first", "", "[1 2]{0D}", "\xE9t\xE9" };
    const std::string text = FormatHistoryText(items);
    QCOMPARE(
        QByteArray::fromStdString(text), QByteArray("first\r\n\r\n[1 2]{0D}\r\n\xE9t\xE9\r\n"));
    QCOMPARE(ParseHistoryText(text), items);
    QVERIFY(FormatHistoryText({}).empty());
}

// Entries are stored one per line, so a control character must be written in another way. Outside
// a group it becomes a hex group, and inside a group, where such a group would not be understood,
// a space.
void ConversionsTest::escapesControlCharactersOfHistoryEntries_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QByteArray("AT+CSQ [13]{0A}") << QByteArray("AT+CSQ [13]{0A}");
    QTest::newRow("line feed") << QByteArray("a\nb") << QByteArray("a{0A}b");
    // The escaped ranges are 0x00 to 0x1F and 0x7F to 0x9F. 0xA0 and 0xFF are printable in Latin-1
    // and stay. The length keeps the zero byte in the row.
    QTest::newRow("cr lf, tab, zero, delete and C1") << QByteArray(
        "\r\n\t\0\x7F\x85\x9F\xA0\xFF", 9) << QByteArray("{0D}{0A}{09}{00}{7F}{85}{9F}\xA0\xFF");
    // Each control character gives its own space, so CR LF becomes two. In both kinds of group a
    // space sends nothing and separates as the control character did, so the bytes sent stay the
    // same.
    QTest::newRow("inside groups a space")
        << QByteArray("{0D\n0A}[13\r\n10]") << QByteArray("{0D 0A}[13  10]");
    QTest::newRow("after a group closes")
        << QByteArray("[1]\n{2}\n") << QByteArray("[1]{0A}{2}{0A}");
    // Brackets are closed by brackets alone. The brace changes nothing, so the first line feed is
    // still inside the group and becomes a space, and the one after ']' becomes {0A}. Escaping
    // must track groups just as the encoder does.
    QTest::newRow("other closer stays in the group")
        << QByteArray("[1}\n2]\n") << QByteArray("[1} 2]{0A}");
    QTest::newRow("opener inside a group opens nothing")
        << QByteArray("{[\n]}\n") << QByteArray("{[ ]}{0A}");
    // An unclosed group sends nothing from its opener on, so the line feed in it may become a
    // space without changing the bytes.
    QTest::newRow("unclosed group runs to the end")
        << QByteArray("x\n[1\n2") << QByteArray("x{0A}[1 2");
    QTest::newRow("shorthand split by a line feed")
        << QByteArray("[c\nr][cr]") << QByteArray("[c r][cr]");
}

// Each history line is what the send box would hold: it reads back as one entry, without a control
// character, and sends the bytes the entry sent.
void ConversionsTest::escapesControlCharactersOfHistoryEntries()
{
    // Three things are compared: the line itself, the bytes it sends against those of the entry,
    // and its way through writing and reading, which must give exactly one equal entry.
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, line);
    const std::string escaped =
        EscapeHistoryEntry(std::string_view(entry.constData(), std::size_t(entry.size())));
    QCOMPARE(QByteArray::fromStdString(escaped), line);
    QCOMPARE(Encode(line), Encode(entry));
    QCOMPARE(ParseHistoryText(FormatHistoryText({ escaped })), std::vector { escaped });
}

// Tries 20000 random texts for the same two promises as the table: the line sends what the entry
// sent, and reads back as one entry. This reaches mixtures of open groups and control characters
// that nobody would think to list.
void ConversionsTest::escapedHistoryEntriesSendTheSameBytes()
{
    // Texts built mostly from what changes the encoder's course: group marks, digits, shorthand
    // letters and control characters.
    static const char characters[] =
        "[]{}[]{}0123456789AaFfGgcrlfCRLFz ,:\r\n\t\0\x01\x1F\x7F\x85\xE9";
    // The size is taken from the array, because the zero among the characters would end a string
    // conversion early. The one subtracted is the terminating zero, which does not belong to the
    // set.
    const QByteArray alphabet(characters, sizeof characters - 1);
    // A fixed seed makes each run of the program draw the same texts, so a failure can be
    // repeated.
    std::mt19937 generator(20240531);
    // Both bounds are included, hence the minus one. The length may be 0, so the empty entry is
    // tried too.
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        QByteArray entry;
        for (int count = length(generator); count > 0; --count)
            entry += alphabet[pick(generator)];
        const std::string line =
            EscapeHistoryEntry(std::string_view(entry.constData(), std::size_t(entry.size())));
        const QByteArray written = QByteArray::fromStdString(line);
        // Compared by hand, because the failure message needs the entry as hex: its control
        // characters could not be read otherwise. QFAIL leaves the function, so the first failing
        // text is the one reported.
        if (Encode(written) != Encode(entry)
            || ParseHistoryText(FormatHistoryText({ line })) != std::vector { line })
            QFAIL(qPrintable(
                QString("entry %1 became the line %2")
                    .arg(QString::fromLatin1(entry.toHex(' ')), QString::fromLatin1(written))));
    }
}

// A character takes one start bit, the data bits, a parity bit if used, and the stop bits. At 9600
// 8N1 that is 10 bits, or 1041.67 microseconds, given as 1042. At 300 8E2 it is 12 bits, or
// exactly 40000.
void ConversionsTest::timesOneCharacterOnTheLine_data()
{
    // Qt Test wants each value to have the type of its column, so the numbers are written as
    // qint64 and not as plain ints.
    QTest::addColumn<qint64>("baudRate");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<bool>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<qint64>("microseconds");
    QTest::newRow("9600 8N1") << qint64(9600) << 8 << false << 1 << qint64(1042);
    QTest::newRow("300 8E2") << qint64(300) << 8 << true << 2 << qint64(40000);
    QTest::newRow("115200 7O1") << qint64(115200) << 7 << true << 1 << qint64(87);
    QTest::newRow("921600 8N1") << qint64(921600) << 8 << false << 1 << qint64(11);
    // Without a rate the result is 0; a division by the rate must not take place.
    QTest::newRow("no rate") << qint64(0) << 8 << false << 1 << qint64(0);
}

void ConversionsTest::timesOneCharacterOnTheLine()
{
    QFETCH(qint64, baudRate);
    QFETCH(int, dataBits);
    QFETCH(bool, parity);
    QFETCH(int, stopBits);
    QFETCH(qint64, microseconds);
    QCOMPARE(CharacterTimeMicroseconds(baudRate, dataBits, parity, stopBits), microseconds);
}

// Each row gives what is known about a failed attempt to open a port and the sentence the user
// reads. In the holder column an empty text means no holder was found, and "-" one whose name is
// unknown.
void ConversionsTest::explainsOpenFailures_data()
{
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("userGroups");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("refusedSetting");
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QString>("explanation");
    const QString path = "/dev/ttyUSB0";
    // The advice to join the group appears only where it can help: the error is one of permission,
    // the group is known and the user is not in it.
    QTest::newRow("not in the device's group")
        << EACCES << "dialout" << QStringList { "ana", "plugdev" } << ""
        << ""
        << "Permission denied"
        << path
            + " belongs to root:dialout, and ana is not in the group dialout: run \"sudo "
              "adduser $USER dialout\", then log in again";
    // Membership is already there, so the same advice would lead nowhere; the sentence states the
    // facts instead.
    QTest::newRow("in the group, still refused")
        << EACCES << "dialout" << QStringList { "ana", "dialout" } << ""
        << ""
        << "Permission denied"
        << path + " belongs to root:dialout, and ana is in the group but may not read and write it";
    // EPERM is explained like EACCES. The missing system text makes no difference, since this
    // sentence does not quote it.
    QTest::newRow("another group, EPERM") << EPERM << "uucp" << QStringList { "ana" } << ""
                                          << ""
                                          << ""
                                          << path
            + " belongs to root:uucp, and ana is not in the group uucp: run \"sudo adduser "
              "$USER uucp\", then log in again";
    // Without a group name nothing can be said about membership, so the sentence falls back to the
    // system's own words.
    QTest::newRow("group unknown")
        << EACCES << "" << QStringList { "ana" } << ""
        << ""
        << "Permission denied" << path + ": permission denied (Permission denied)";
    QTest::newRow("held by a program seen")
        << EBUSY << "dialout" << QStringList {} << "ModemManager"
        << ""
        << "" << path + " is in use by ModemManager (PID 4242)";
    QTest::newRow("held by a program without a name")
        << EBUSY << "" << QStringList {} << "-"
        << ""
        << "" << path + " is in use by the program with PID 4242";
    QTest::newRow("held by a program unseen") << EBUSY << "dialout" << QStringList {} << ""
                                              << ""
                                              << "" << path + " is in use by another program";
    // ENOENT, ENODEV and ENXIO give the same sentence: whether the path or the device behind it is
    // missing, the port is not there.
    QTest::newRow("no such path") << ENOENT << "" << QStringList {} << ""
                                  << ""
                                  << "No such file or directory" << path + " is not present";
    QTest::newRow("no such device") << ENODEV << "dialout" << QStringList {} << ""
                                    << ""
                                    << "" << path + " is not present";
    QTest::newRow("no device behind the node") << ENXIO << "dialout" << QStringList {} << ""
                                               << ""
                                               << "" << path + " is not present";
    // The port opened but the driver turned down a setting, so the error number may be 0. The
    // system text goes in parentheses, and these are left out when it is empty, as in the next
    // row.
    QTest::newRow("setting refused")
        << 0 << "dialout" << QStringList { "dialout" } << ""
        << "baud rate 12345"
        << "Invalid argument"
        << "The driver of " + path + " refused the baud rate 12345 (Invalid argument)";
    // A refused setting is the more precise cause, so it is reported even with an error number
    // that has its own sentence.
    QTest::newRow("setting refused wins over the error")
        << EIO << "" << QStringList {} << ""
        << "data bits 5"
        << ""
        << "The driver of " + path + " refused the data bits 5";
    QTest::newRow("any other error")
        << EIO << "dialout" << QStringList {} << ""
        << ""
        << "Input/output error" << path + " could not be opened (Input/output error)";
}

// Path, owner, user and process number are the same for all rows, which is why the expected
// sentences can contain them as fixed text.
void ConversionsTest::explainsOpenFailures()
{
    QFETCH(int, errorNumber);
    QFETCH(QString, group);
    QFETCH(QStringList, userGroups);
    QFETCH(QString, holder);
    QFETCH(QString, refusedSetting);
    QFETCH(QString, systemText);
    QFETCH(QString, explanation);
    OpenFailureFacts facts;
    facts.path = "/dev/ttyUSB0";
    facts.errorNumber = errorNumber;
    facts.systemText = systemText.toStdString();
    facts.ownerName = "root";
    facts.groupName = group.toStdString();
    facts.userName = "ana";
    for (const QString& name : userGroups)
        facts.userGroups.push_back(name.toStdString());
    // The holder is set only when the row names one, because a missing holder and a holder without
    // a name lead to different sentences.
    if (!holder.isEmpty())
        facts.holder = OpenFailureFacts::Holder { holder == "-" ? "" : holder.toStdString(), 4242 };
    facts.refusedSetting = refusedSetting.toStdString();
    QCOMPARE(QString::fromStdString(ExplainOpenFailure(facts)), explanation);
}

// The lock is said as the busy case is, with the holder where it was found.
void ConversionsTest::explainsLockedPorts_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("explanation");
    const QString path = "/dev/ttyUSB0";
    QTest::newRow("holder named") << "gpsd" << path + " is locked by gpsd (PID 4242)";
    QTest::newRow("holder without a name")
        << "-" << path + " is locked by the program with PID 4242";
    QTest::newRow("holder unseen") << "" << path + " is locked by another program";
}

void ConversionsTest::explainsLockedPorts()
{
    QFETCH(QString, holder);
    QFETCH(QString, explanation);
    OpenFailureFacts facts;
    facts.path = "/dev/ttyUSB0";
    facts.errorNumber = EBUSY;
    // The error number is the one of the busy case, so this flag alone turns "in use" into
    // "locked".
    facts.locked = true;
    if (!holder.isEmpty())
        facts.holder = OpenFailureFacts::Holder { holder == "-" ? "" : holder.toStdString(), 4242 };
    QCOMPARE(QString::fromStdString(ExplainOpenFailure(facts)), explanation);
}

// The file is on device 0:0x1b (devpts), inode 3; the table's device numbers are hexadecimal.
void ConversionsTest::findsTheProcessHoldingAFileLock_data()
{
    QTest::addColumn<QByteArray>("locks");
    // The column is a long, so the numbers carry an L to match its type.
    QTest::addColumn<long>("holder");
    QTest::newRow("flock held") << QByteArray("1: FLOCK  ADVISORY  WRITE 1293 00:1b:3 0 EOF\n")
                                << 1293L;
    QTest::newRow("shared flock keeps it out too")
        << QByteArray("1: FLOCK  ADVISORY  READ  77 00:1b:3 0 EOF\n") << 77L;
    // The first three entries each miss in one point: the class, inode 30 instead of 3, and minor
    // 27 instead of 1b. The inode must be compared as a whole number, since 30 begins with the
    // wanted digit. The last entry must be read without a line end.
    QTest::newRow("among other locks, no end of line") << QByteArray(
        "1: POSIX  ADVISORY  WRITE 10 00:1b:3 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 11 00:1b:30 0 EOF\n"
        "3: FLOCK  ADVISORY  WRITE 12 00:27:3 0 EOF\n"
        "4: FLOCK  ADVISORY  WRITE 13 00:1b:3 0 EOF") << 13L;
    // An arrow marks a process still waiting for the lock. Its fields are otherwise the same, so
    // without looking at the arrow the waiter in a row of its own would be named as the holder.
    QTest::newRow("a waiter is no holder")
        << QByteArray("1: FLOCK  ADVISORY  WRITE 20 00:1b:3 0 EOF\n"
                      "1: -> FLOCK  ADVISORY  WRITE 21 00:1b:3 0 EOF\n")
        << 20L;
    QTest::newRow("only a waiter")
        << QByteArray("1: -> FLOCK  ADVISORY  WRITE 21 00:1b:3 0 EOF\n") << 0L;
    QTest::newRow("posix lock on the file")
        << QByteArray("1: POSIX  ADVISORY  WRITE 10 00:1b:3 0 EOF\n") << 0L;
    // Locks of this class belong to an open file, not a process, and the table gives -1 in place
    // of a process number.
    QTest::newRow("open file description lock")
        << QByteArray("1: OFDLCK ADVISORY  WRITE -1 00:1b:3 0 EOF\n") << 0L;
    QTest::newRow("holder the table cannot name")
        << QByteArray("1: FLOCK  ADVISORY  WRITE 0 00:1b:3 0 EOF\n") << 0L;
    // 0x1b is 27 in decimal, so a reader taking the table's numbers as decimal would match this
    // entry wrongly. Read as hex, 27 is minor number 39, another device.
    QTest::newRow("decimal device number is another device")
        << QByteArray("1: FLOCK  ADVISORY  WRITE 5 00:27:3 0 EOF\n") << 0L;
    // The entry ends before its inode, so it must be passed over rather than matched on the device
    // alone.
    QTest::newRow("cut short") << QByteArray("1: FLOCK  ADVISORY  WRITE 5 00:1b") << 0L;
    QTest::newRow("empty") << QByteArray() << 0L;
}

void ConversionsTest::findsTheProcessHoldingAFileLock()
{
    QFETCH(QByteArray, locks);
    QFETCH(long, holder);
    const std::optional<long> found = FindFlockHolder(
        std::string_view(locks.constData(), std::size_t(locks.size())), LockedFile { 0, 0x1b, 3 });
    // An absent result is compared as 0, which the rows use for "no holder".
    QCOMPARE(found.value_or(0), holder);
}

// Parts are joined by a middle dot, and unknown parts are left out together with their dot. In the
// id columns, -1 stands for an id that is not known.
void ConversionsTest::describesPorts_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("productId");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("description");
    QTest::newRow("everything known") << "FT232R USB UART"
                                      << "FTDI" << 0x0403 << 0x6001 << "A50285BI"
                                      << "FT232R USB UART · FTDI · 0403:6001 · serial A50285BI";
    // The manufacturer is left out when the product name already contains it, so that it is not
    // read twice.
    QTest::newRow("manufacturer in the product name") << "Silicon Labs CP2102"
                                                      << "Silicon Labs" << 0x10c4 << 0xea60 << ""
                                                      << "Silicon Labs CP2102 · 10c4:ea60";
    // Ids are written as four lowercase hex digits, zeros in front included, the form in which USB
    // ids are commonly listed.
    QTest::newRow("ids with leading zeros") << ""
                                            << "" << 0x0001 << 0x000a << ""
                                            << "0001:000a";
    // A vendor id without a product id still helps, so the missing half is shown as question
    // marks. With neither id, as in the last row, the whole part is left out.
    QTest::newRow("only the vendor") << ""
                                     << "Acme" << 0x1234 << -1 << ""
                                     << "Acme · 1234:????";
    QTest::newRow("nothing known") << ""
                                   << "" << -1 << -1 << ""
                                   << "";
}

void ConversionsTest::describesPorts()
{
    QFETCH(QString, product);
    QFETCH(QString, manufacturer);
    QFETCH(int, vendorId);
    QFETCH(int, productId);
    QFETCH(QString, serialNumber);
    QFETCH(QString, description);
    // Both ids start out absent and are filled in only when the row has them; casting -1 would
    // instead give the real-looking id ffff.
    PortIdentity identity { product.toStdString(), manufacturer.toStdString(), std::nullopt,
        std::nullopt, serialNumber.toStdString() };
    if (vendorId >= 0)
        identity.vendorId = std::uint16_t(vendorId);
    if (productId >= 0)
        identity.productId = std::uint16_t(productId);
    QCOMPARE(QString::fromStdString(DescribePort(identity)), description);
}

// The driver's counters run on from before the port was opened, so what is shown is the difference
// between now and then.
void ConversionsTest::countsLineErrorsSinceOpen_data()
{
    QTest::addColumn<quint32>("atOpen");
    QTest::addColumn<quint32>("now");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none since open")
        << 7u << 7u << "overrun 0 · framing 0 · parity 0 · buffer overrun 0";
    QTest::newRow("some since open")
        << 7u << 10u << "overrun 3 · framing 3 · parity 3 · buffer overrun 3";
    // The counters are unsigned 32-bit numbers that start again at 0. Unsigned subtraction still
    // gives the right count: from 0xFFFFFFFE by way of 0xFFFFFFFF and 0 to 1 is 3 steps.
    QTest::newRow("counter wrapped")
        << 0xFFFFFFFEu << 1u << "overrun 3 · framing 3 · parity 3 · buffer overrun 3";
}

void ConversionsTest::countsLineErrorsSinceOpen()
{
    // The same pair of values goes into all four counters, so one row checks the wrap for each.
    // That cannot show two counters swapped, which is what the values 1 to 4 at the end are for.
    QFETCH(quint32, atOpen);
    QFETCH(quint32, now);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(
                 DescribeLineErrors({ now, now, now, now }, { atOpen, atOpen, atOpen, atOpen })),
        shown);
    // Each counter is counted on its own.
    QCOMPARE(QString::fromStdString(DescribeLineErrors({ 1, 2, 3, 4 }, {})),
        QString("overrun 1 · framing 2 · parity 3 · buffer overrun 4"));
}

// Each check against its catalogue check value (over the ASCII digits 1 to 9, 31 to 39), and
// against frames whose bytes have the top bit set, where a check computed in signed bytes goes
// wrong. The expected values come from a bit-at-a-time reference, not from the code under test.
// Frames and checks are in hex.
void ConversionsTest::computesChecksums_data()
{
    // Each row gives the value as a number and the bytes to append to a frame, in the algorithm's
    // usual order and swapped. One-byte checks have no order, so both columns are equal there.
    QTest::addColumn<ChecksumAlgorithm>("algorithm");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<std::uint32_t>("value");
    QTest::addColumn<QByteArray>("onTheWire");
    QTest::addColumn<QByteArray>("swapped");
    // The digits add up to 9 * 0x35 = 0x1DD, of which the low byte, DD, is kept.
    QTest::newRow("Sum-8, check value")
        << ChecksumAlgorithm::Sum8 << QByteArray("313233343536373839") << 0xDDu << QByteArray("DD")
        << QByteArray("DD");
    QTest::newRow("XOR-8, check value")
        << ChecksumAlgorithm::Xor8 << QByteArray("313233343536373839") << 0x31u << QByteArray("31")
        << QByteArray("31");
    QTest::newRow("CRC-8/SMBUS, check value")
        << ChecksumAlgorithm::Crc8Smbus << QByteArray("313233343536373839") << 0xF4u
        << QByteArray("F4") << QByteArray("F4");
    // This check is sent low byte first, so 0x4B37 goes out as 37 4B, and swapping gives the order
    // in which the number is written. The other checks of more than one byte go out high byte
    // first.
    QTest::newRow("CRC-16/MODBUS, check value")
        << ChecksumAlgorithm::Crc16Modbus << QByteArray("313233343536373839") << 0x4B37u
        << QByteArray("374B") << QByteArray("4B37");
    QTest::newRow("CRC-16/CCITT-FALSE, check value")
        << ChecksumAlgorithm::Crc16CcittFalse << QByteArray("313233343536373839") << 0x29B1u
        << QByteArray("29B1") << QByteArray("B129");
    QTest::newRow("CRC-16/XMODEM, check value")
        << ChecksumAlgorithm::Crc16Xmodem << QByteArray("313233343536373839") << 0x31C3u
        << QByteArray("31C3") << QByteArray("C331");
    QTest::newRow("CRC-32, check value")
        << ChecksumAlgorithm::Crc32 << QByteArray("313233343536373839") << 0xCBF43926u
        << QByteArray("CBF43926") << QByteArray("2639F4CB");
    // The sum is 0x30F, so 0F remains. Bytes such as 0x80 and 0xFF must add as 128 and 255, not as
    // negative numbers.
    QTest::newRow("Sum-8, 0x80 and 0xFF")
        << ChecksumAlgorithm::Sum8 << QByteArray("0110008000FF80FF") << 0x0Fu << QByteArray("0F")
        << QByteArray("0F");
    QTest::newRow("XOR-8, 0x80 and 0xFF")
        << ChecksumAlgorithm::Xor8 << QByteArray("0110008000FF80FF") << 0x11u << QByteArray("11")
        << QByteArray("11");
    QTest::newRow("CRC-8/SMBUS, 0x80 and 0xFF")
        << ChecksumAlgorithm::Crc8Smbus << QByteArray("0110008000FF80FF") << 0x39u
        << QByteArray("39") << QByteArray("39");
    QTest::newRow("CRC-16/MODBUS, 0x80 and 0xFF")
        << ChecksumAlgorithm::Crc16Modbus << QByteArray("0110008000FF80FF") << 0x6880u
        << QByteArray("8068") << QByteArray("6880");
    QTest::newRow("CRC-16/CCITT-FALSE, 0x80 and 0xFF")
        << ChecksumAlgorithm::Crc16CcittFalse << QByteArray("0110008000FF80FF") << 0xA94Du
        << QByteArray("A94D") << QByteArray("4DA9");
    QTest::newRow("CRC-16/XMODEM, 0x80 and 0xFF")
        << ChecksumAlgorithm::Crc16Xmodem << QByteArray("0110008000FF80FF") << 0x9873u
        << QByteArray("9873") << QByteArray("7398");
    QTest::newRow("CRC-32, 0x80 and 0xFF")
        << ChecksumAlgorithm::Crc32 << QByteArray("0110008000FF80FF") << 0xD7A9B080u
        << QByteArray("D7A9B080") << QByteArray("80B0A9D7");
    QTest::newRow("CRC-8/SMBUS, all 0xFF")
        << ChecksumAlgorithm::Crc8Smbus << QByteArray("FFFFFFFFFFFFFFFF") << 0xD7u
        << QByteArray("D7") << QByteArray("D7");
    QTest::newRow("CRC-16/MODBUS, all 0xFF")
        << ChecksumAlgorithm::Crc16Modbus << QByteArray("FFFFFFFFFFFFFFFF") << 0x8F01u
        << QByteArray("018F") << QByteArray("8F01");
    QTest::newRow("CRC-16/CCITT-FALSE, all 0xFF")
        << ChecksumAlgorithm::Crc16CcittFalse << QByteArray("FFFFFFFFFFFFFFFF") << 0x97DFu
        << QByteArray("97DF") << QByteArray("DF97");
    QTest::newRow("CRC-16/XMODEM, all 0xFF")
        << ChecksumAlgorithm::Crc16Xmodem << QByteArray("FFFFFFFFFFFFFFFF") << 0xA6E1u
        << QByteArray("A6E1") << QByteArray("E1A6");
    QTest::newRow("CRC-32, all 0xFF")
        << ChecksumAlgorithm::Crc32 << QByteArray("FFFFFFFFFFFFFFFF") << 0x2144DF1Cu
        << QByteArray("2144DF1C") << QByteArray("1CDF4421");
    QTest::newRow("CRC-16/MODBUS, 0x80 alone")
        << ChecksumAlgorithm::Crc16Modbus << QByteArray("80") << 0xE0BEu << QByteArray("BEE0")
        << QByteArray("E0BE");
    QTest::newRow("CRC-32, 0x80 alone")
        << ChecksumAlgorithm::Crc32 << QByteArray("80") << 0x3FBA6CADu << QByteArray("3FBA6CAD")
        << QByteArray("AD6CBA3F");
    QTest::newRow("CRC-16/MODBUS, read request")
        << ChecksumAlgorithm::Crc16Modbus << QByteArray("010300000001") << 0x0A84u
        << QByteArray("840A") << QByteArray("0A84");
    // With no data, a CRC gives its starting value after any final inversion. The 16-bit checks
    // here begin at FFFF and return it unchanged, while CRC-32 begins with all ones and inverts
    // them at the end, giving 0.
    QTest::newRow("CRC-16/MODBUS, nothing") << ChecksumAlgorithm::Crc16Modbus << QByteArray("")
                                            << 0xFFFFu << QByteArray("FFFF") << QByteArray("FFFF");
    QTest::newRow("CRC-16/CCITT-FALSE, nothing")
        << ChecksumAlgorithm::Crc16CcittFalse << QByteArray("") << 0xFFFFu << QByteArray("FFFF")
        << QByteArray("FFFF");
    QTest::newRow("CRC-32, nothing") << ChecksumAlgorithm::Crc32 << QByteArray("") << 0x00000000u
                                     << QByteArray("00000000") << QByteArray("00000000");
}

// Checks the computing and the writing of the bytes separately: the byte order is tested on the
// expected value from the table, so an error in one does not hide or cause a failure in the other.
void ConversionsTest::computesChecksums()
{
    QFETCH(ChecksumAlgorithm, algorithm);
    QFETCH(QByteArray, frame);
    QFETCH(std::uint32_t, value);
    QFETCH(QByteArray, onTheWire);
    QFETCH(QByteArray, swapped);
    const QByteArray bytes = QByteArray::fromHex(frame);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    QCOMPARE(ComputeChecksum(algorithm, { data, std::size_t(bytes.size()) }), value);
    const auto wire = [&](bool swap) {
        // Four bytes hold the widest check, CRC-32. The returned width says how many were filled,
        // and only those are compared.
        std::uint8_t out[4];
        const std::size_t width = ChecksumBytes(algorithm, value, swap, out);
        return QByteArray(reinterpret_cast<const char*>(out), qsizetype(width)).toHex().toUpper();
    };
    QCOMPARE(wire(false), onTheWire);
    QCOMPARE(wire(true), swapped);
    // The expected bytes are written as two hex digits each, so half their length is the width the
    // algorithm must report.
    QCOMPARE(std::size_t(onTheWire.size() / 2), ChecksumWidth(algorithm));
}

// Makes a main function without a Qt application object, so the checks must not need one, for
// example for widgets. The moc output is included below because the class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_APPLESS_MAIN(ConversionsTest)
#include "tst_conversions.moc"
