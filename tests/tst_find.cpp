/*
 * Tests searching the traffic record, from matching single lines up to the find bar of a shown
 * window. Most tests feed lines straight into the record, press keys as a user would, wait for the
 * search to finish and then read the count, the current row and the pixels of the view. Many share
 * one fixed record of eight lines, whose row numbers the data tables use. The matcher and the
 * bounded store are also tested without a window, where results can be worked out independently.
 */
#include "support/BoxCatcher.h"
#include "support/RecordFeed.h"
#include "support/LoopbackPeer.h"
#include "support/WindowDriver.h"

#include "conversions/LineMatcher.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "record/TrafficSearch.h"
#include "app/TrafficView.h"
#include "sending/SendScheduler.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

namespace {

// Compared exactly with pixels of the view, so it has to equal the colour the view paints behind a
// match.
const QColor MarkColour(255, 236, 140);

// A view, not a copy: the array must outlive its use. A temporary made in the argument lasts to
// the end of the full statement, which is enough for the calls here.
std::span<const std::uint8_t> BytesOf(const QByteArray& bytes)
{
    return std::span(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

// Folds only A to Z and leaves other characters as they are, whatever the locale, so the expected
// results do not hang on system settings.
std::string Lower(std::string text)
{
    for (char& character : text)
        if (character >= 'A' && character <= 'Z')
            character = char(character - 'A' + 'a');
    return text;
}

// Eighty digits, 0 to 9 over and over, to give a line that a very long pattern can be cut from.
QByteArray LongLine()
{
    QByteArray digits;
    for (int index = 0; index < 80; ++index)
        digits += char('0' + index % 10);
    return digits;
}

} // namespace

class FindTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void matchesAsTheFormattedLineDoes();
    void findsTheLinesThatMatch_data();
    void findsTheLinesThatMatch();
    void stepsBothWaysAndWraps();
    void optionsSearchAgain();
    void countsLinesThatArriveAndKeepsTheReader();
    void escapeClosesTheBarAndLeavesTheRepeatRun();

    void onlyMatchesShowsTheMatchingLines_data();
    void onlyMatchesShowsTheMatchingLines();
    void onlyMatchesOffReturnsToTheSameLine_data();
    void onlyMatchesOffReturnsToTheSameLine();
    void onlyMatchesTakesLinesThatArrive();
    void onlyMatchesEndsWithThePattern_data();
    void onlyMatchesEndsWithThePattern();
    void onlyMatchesLeaveAsTheStoreDropsThem();

private:
    // The fixed record: lines in each mode, sent and received, and a note.
    void AddFixedRecord();
    void Show(DisplayMode mode);
    void Receive(const QByteArray& bytes);
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void OpenFindAndType(const QString& pattern);
    // Waits until the search has gone through every row.
    void WaitForCount();
    QString CountText() const;
    void ClickOnlyMatches();
    // Lines numbered from 0, "reply N" where N % 7 == 3 and "line N" elsewhere, ended by CR.
    void ReceiveNumberedLines(int from, int to);
    // The line a row of the view shows, as shown.
    QString RowText(int row) const;
    int CurrentRow() const;
    TrafficView* View() const;

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
};

// The window is made last and destroyed first, so the temporary directory and the box catcher are
// there for the whole of its life.
void FindTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

void FindTest::cleanup()
{
    window.reset();
    boxes.reset();
    directory.reset();
}

// Affects the lines that come afterwards; those already in the record keep the mode they arrived
// in, which is how the fixed record gets its mixture.
void FindTest::Show(DisplayMode mode)
{
    const char* button = mode == DisplayMode::Text ? "rdbText"
        : mode == DisplayMode::Hex                 ? "rdbHex"
                                                   : "rdbDecimal";
    Find<QRadioButton>(*window, button)->setChecked(true);
}

void FindTest::Receive(const QByteArray& bytes) { FeedRecord(Record(*window), bytes); }

// Builds rows 0 to 7 by switching the mode between lines. They are put into the record directly,
// so no link has to be open.
void FindTest::AddFixedRecord()
{
    Show(DisplayMode::Text);
    Record(*window).ShowSent(BytesOf("AT+VER\r"));
    Receive("Version 1.5 OK\r");
    Show(DisplayMode::Hex);
    Receive("ok\r");
    Show(DisplayMode::Decimal);
    Record(*window).ShowSent(BytesOf("\x06\x03"));
    Show(DisplayMode::Text);
    // In text mode a brace byte is shown as {7B}, which keeps it apart from the braces of a byte
    // token.
    Receive("x{y\r");
    Show(DisplayMode::Decimal);
    Receive("OK\r");
    Record(*window).AddNote("Cable OK");
    Show(DisplayMode::Text);
    Receive(LongLine() + "\r");
    QTRY_VERIFY(Record(*window).ModelComplete());
    // Pins the rows the tables count on. A failed check returns from this helper only: the calling
    // test goes on, though it is reported as failed.
    QCOMPARE(TrafficLines(*window),
        QStringList({ "AT+VER[cr]", "Version 1.5 OK[cr]", "{6F}{6B}[cr]", "[6][3]", "x{7B}y[cr]",
            "[79][75][cr]", "[note] Cable OK", QString::fromLatin1(LongLine()) + "[cr]" }));
}

// The key goes to whatever has the focus, as a real one would, and to the window when nothing has.
// Where the focus is thus decides what Esc or Ctrl+A does.
void FindTest::PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), key, modifiers);
}

// Also works with the bar already open. The last check makes sure that the field holds the pattern
// alone, with nothing left from before.
void FindTest::OpenFindAndType(const QString& pattern)
{
    PressKey(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>(*window, "edtFind"));
    QTest::keyClicks(QApplication::focusWidget(), pattern);
    QCOMPARE(Find<QLineEdit>(*window, "edtFind")->text(), pattern);
}

// Either text means a finished search. A count from an earlier search satisfies it as well, so
// changes caused by arriving lines are awaited with QTRY_COMPARE. With an empty pattern the label
// is empty and this would time out.
void FindTest::WaitForCount()
{
    QTRY_VERIFY2(
        CountText() == "no match" || CountText().contains(" of "), qPrintable(CountText()));
}

QString FindTest::CountText() const { return Find<QLabel>(*window, "lblFindCount")->text(); }

// A click toggles: the tests call this once to switch the filter on and again to switch it off.
void FindTest::ClickOnlyMatches()
{
    QTest::mouseClick(Find<QCheckBox>(*window, "chkFindFilter"), Qt::LeftButton);
}

// The end is exclusive. Matches lie at 3, 10, 17 and so on, so 0 to 600 holds 86 of them, the last
// being 598. Returns only when the model has all the rows.
void FindTest::ReceiveNumberedLines(int from, int to)
{
    for (int line = from; line < to; ++line)
        Receive((line % 7 == 3 ? "reply " : "line ") + QByteArray::number(line) + "\r");
    QTRY_VERIFY(Record(*window).ModelComplete());
}

QString FindTest::RowText(int row) const
{
    return View()->model()->index(row, 0).data().toString();
}

TrafficView* FindTest::View() const { return Find<TrafficView>(*window, "reDataInOut"); }

int FindTest::CurrentRow() const { return View()->currentIndex().row(); }

// The token tables agree with looking in the line as formatted, for lines made of the bytes whose
// tokens look most alike, and patterns cut from them across token boundaries.
void FindTest::matchesAsTheFormattedLineDoes()
{
    // The length is given because the array is picked from by index. The brace occurs twice, as {
    // and as \x7B, and so is drawn twice as often.
    const QByteArray alphabet("\r\n[]{}aAzZ0179 \x7B\x7F\xFF\x06", 19);
    // A fixed seed gives the same lines and patterns on each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (const DisplayMode mode : { DisplayMode::Text, DisplayMode::Hex, DisplayMode::Decimal }) {
        std::vector<QByteArray> lines;
        std::vector<std::string> shown;
        for (int line = 0; line < 200; ++line) {
            QByteArray bytes;
            // From 0 to 15 bytes, so empty lines are matched too.
            const int length = random.bounded(16);
            for (int index = 0; index < length; ++index)
                bytes += alphabet[random.bounded(int(alphabet.size()))];
            std::string text;
            AppendTrafficTokens(BytesOf(bytes), mode, text);
            lines.push_back(bytes);
            shown.push_back(text);
        }
        for (int trial = 0; trial < 300; ++trial) {
            const std::string& source = shown[std::size_t(random.bounded(int(shown.size())))];
            // An empty text has nothing to cut a pattern from.
            if (source.empty())
                continue;
            const std::size_t start = std::size_t(random.bounded(int(source.size())));
            // Asks for 1 to 13 characters; substr stops at the end of the text, and as start lies
            // inside it the pattern has at least one.
            std::string pattern = source.substr(start, std::size_t(random.bounded(1, 14)));
            // In about one trial of three the first character has bit 0x20 flipped. That changes
            // the case of a letter, but it also turns [ into {, two characters that a search
            // ignoring case must still tell apart.
            if (random.bounded(3) == 0)
                pattern[0] = char(pattern[0] ^ 0x20);
            const bool matchCase = random.bounded(2) == 0;
            // One matcher goes over all 200 lines, so anything it wrongly carried from one line to
            // the next would show up.
            LineMatcher matcher(FindQuery { pattern, matchCase, false });
            for (std::size_t line = 0; line < lines.size(); ++line) {
                // The expected answer comes from a plain search in the formatted text, which uses
                // none of the matcher's own work.
                const bool expected = matchCase
                    ? shown[line].find(pattern) != std::string::npos
                    : Lower(shown[line]).find(Lower(pattern)) != std::string::npos;
                QVERIFY2(matcher.Matches(BytesOf(lines[line]), mode, TrafficLineKind::Received)
                        == expected,
                    qPrintable(QStringLiteral("mode %1, case %2: '%3' in '%4'")
                                   .arg(int(mode))
                                   .arg(matchCase)
                                   .arg(QString::fromStdString(pattern),
                                       QString::fromStdString(shown[line]))));
            }
        }
    }
}

void FindTest::findsTheLinesThatMatch_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("bytes");
    // Row numbers of the fixed record, in the order the search should visit them.
    QTest::addColumn<QList<int>>("rows");
    // Seventy digits starting with a 5; in the line of eighty they fit at one place only, offset
    // 5.
    const QString longPattern = QString::fromLatin1(LongLine().mid(5, 70));
    QTest::newRow("word, either case") << "version" << false << false << QList<int> { 1 };
    // Row 2 holds the bytes of "ok" but is shown as {6F}{6B}, and row 5 as [79][75]. A search in
    // the shown text finds neither.
    QTest::newRow("either case by default") << "ok" << false << false << QList<int> { 1, 6 };
    QTest::newRow("case as typed") << "OK" << true << false << QList<int> { 1, 6 };
    QTest::newRow("case as typed, none") << "Ok" << true << false << QList<int>();
    // Rows 3 and 6 are missing: the two bytes sent had no carriage return, and a note has none.
    QTest::newRow("shown token in every mode")
        << "[cr]" << false << false << QList<int> { 0, 1, 2, 4, 5, 7 };
    QTest::newRow("hex tokens") << "{6f}{6B}" << false << false << QList<int> { 2 };
    QTest::newRow("hex token, case as typed") << "{6f}" << true << false << QList<int>();
    // Starts inside the {7B} of row 4 and ends inside its [cr], so it spans three tokens without
    // covering the outer two.
    QTest::newRow("across tokens in text") << "B}y[c" << false << false << QList<int> { 4 };
    QTest::newRow("decimal tokens") << "6][3" << false << false << QList<int> { 3 };
    QTest::newRow("inside decimal tokens") << "9][7" << false << false << QList<int> { 5 };
    QTest::newRow("note as shown") << "[note] cable" << false << false << QList<int> { 6 };
    QTest::newRow("no such text") << "ERROR" << false << false << QList<int>();
    QTest::newRow("longer than the tables") << longPattern << false << false << QList<int> { 7 };
    // Differs from the line only in its last character, so comparing just the start of a long
    // pattern is not enough.
    QTest::newRow("longer, no match") << longPattern + "x" << false << false << QList<int>();
    // Searching by bytes ignores how a line is shown, so row 5 in decimal now matches. The note in
    // row 6 does not, though its text has an OK.
    QTest::newRow("bytes as text") << "OK" << false << true << QList<int> { 1, 5 };
    // Bytes are compared exactly even with the case option off, so the OK of rows 1 and 5 is not
    // found.
    QTest::newRow("bytes ignore the case option") << "ok" << false << true << QList<int> { 2 };
    QTest::newRow("hex bytes") << "{6F 6B}" << false << true << QList<int> { 2 };
    QTest::newRow("decimal bytes") << "[6 3]" << false << true << QList<int> { 3 };
    QTest::newRow("CR in every mode") << "{0D}" << false << true << QList<int> { 0, 1, 2, 4, 5, 7 };
    // 79, 75 and 13 are O, K and carriage return: row 1 in text and row 5 in decimal both end with
    // them.
    QTest::newRow("bytes across modes") << "[79 75 13]" << false << true << QList<int> { 1, 5 };
    QTest::newRow("brace byte") << "{7B}" << false << true << QList<int> { 4 };
    QTest::newRow("no such bytes") << "{4F 4C}" << false << true << QList<int>();
    // Braces with nothing between them give an empty pattern, which must match no line instead of
    // every line.
    QTest::newRow("no bytes at all") << "{ }" << false << true << QList<int>();
}

// The bar counts the matching lines, goes to each in turn from the first, marks every one on
// screen and no other line.
void FindTest::findsTheLinesThatMatch()
{
    QFETCH(QString, pattern);
    QFETCH(bool, matchCase);
    QFETCH(bool, bytes);
    QFETCH(QList<int>, rows);
    AddFixedRecord();
    // The bar has to be open before its check boxes can be clicked. They are set before typing, so
    // the search runs with them from the first key.
    PressKey(Qt::Key_F, Qt::ControlModifier);
    if (matchCase)
        QTest::mouseClick(Find<QCheckBox>(*window, "chkFindCase"), Qt::LeftButton);
    if (bytes)
        QTest::mouseClick(Find<QCheckBox>(*window, "chkFindBytes"), Qt::LeftButton);
    OpenFindAndType(pattern);
    WaitForCount();
    if (rows.isEmpty()) {
        QCOMPARE(CountText(), QString("no match"));
        QVERIFY(!View()->selectionModel()->hasSelection());
        return;
    }
    QCOMPARE(CountText(), QString("1 of %1").arg(rows.size()));
    // The search goes to the first match by itself. One Return for each match then leads through
    // the others and back: rows 1 and 6 give 1, 6, 1.
    QList<int> visited { CurrentRow() };
    for (int step = 0; step < rows.size(); ++step) {
        PressKey(Qt::Key_Return);
        visited << CurrentRow();
    }
    QCOMPARE(visited, rows + QList<int> { rows.front() });
    // Stepping moves the selection along; it does not gather the visited rows.
    QCOMPARE(View()->selectionModel()->selectedRows().size(), 1);

    const QImage shown = View()->viewport()->grab().toImage();
    // The pixel positions below rest on rows one line spacing high, with row 0 at the top of the
    // view.
    const int height = View()->fontMetrics().lineSpacing();
    for (int row = 0; row < TrafficLines(*window).size(); ++row) {
        // The current row is selected and painted as such, so its colour says nothing about the
        // mark.
        if (row == CurrentRow())
            continue;
        // Taken near the left edge at half the row's height: with 16 pixels a row, row 3 is read
        // at y = 56. Both ways are checked, matches marked and other rows not.
        const bool marked = QColor(shown.pixel(1, row * height + height / 2)) == MarkColour;
        QVERIFY2(marked == rows.contains(row), qPrintable(QString("row %1").arg(row)));
    }
}

void FindTest::stepsBothWaysAndWraps()
{
    AddFixedRecord();
    OpenFindAndType("[cr]");
    WaitForCount();
    QCOMPARE(CountText(), QString("1 of 6"));
    // The matches are rows 0, 1, 2, 4, 5 and 7, so row 4 is the fourth. Return, keypad Enter and
    // F3 go forward and Shift turns Return and F3 back. Going back from row 0 wraps to row 7, and
    // forward from there to row 0.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        const char* count;
    } steps[] = {
        { Qt::Key_Return, Qt::NoModifier, 1, "2 of 6" },
        { Qt::Key_F3, Qt::NoModifier, 2, "3 of 6" },
        { Qt::Key_Enter, Qt::KeypadModifier, 4, "4 of 6" },
        { Qt::Key_Return, Qt::ShiftModifier, 2, "3 of 6" },
        { Qt::Key_F3, Qt::ShiftModifier, 1, "2 of 6" },
        { Qt::Key_F3, Qt::ShiftModifier, 0, "1 of 6" },
        { Qt::Key_Return, Qt::ShiftModifier, 7, "6 of 6" },
        { Qt::Key_F3, Qt::NoModifier, 0, "1 of 6" },
    };
    for (const auto& step : steps) {
        PressKey(step.key, step.modifiers);
        QCOMPARE(CurrentRow(), step.row);
        QCOMPARE(CountText(), QString(step.count));
        // Stepping leaves the focus in the field, so the user can go on typing.
        QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>(*window, "edtFind"));
    }
}

// Switching an option searches again at once, and clearing the pattern clears the count.
void FindTest::optionsSearchAgain()
{
    AddFixedRecord();
    OpenFindAndType("ok");
    WaitForCount();
    QCOMPARE(CountText(), QString("1 of 2"));
    QTest::mouseClick(Find<QCheckBox>(*window, "chkFindCase"), Qt::LeftButton);
    WaitForCount();
    // The two matches were OK in capitals, and the row with small letters is shown as hex tokens.
    QCOMPARE(CountText(), QString("no match"));
    QTest::mouseClick(Find<QCheckBox>(*window, "chkFindBytes"), Qt::LeftButton);
    WaitForCount();
    // As bytes, "ok" is in row 2 alone, whatever the case box says.
    QCOMPARE(CountText(), QString("1 of 1"));
    QCOMPARE(CurrentRow(), 2);
    // Ctrl+F in an open bar selects the pattern, so one Backspace removes both letters. The count
    // is gone with the key press, without a wait.
    PressKey(Qt::Key_F, Qt::ControlModifier);
    PressKey(Qt::Key_Backspace);
    QCOMPARE(CountText(), QString());
    const QImage shown = View()->viewport()->grab().toImage();
    const int height = View()->fontMetrics().lineSpacing();
    QVERIFY(QColor(shown.pixel(1, 1 * height + height / 2)) != MarkColour);
}

// Lines that come during a search are searched too; a reader taken to a match, even among the
// newest lines, stays there as they come.
void FindTest::countsLinesThatArriveAndKeepsTheReader()
{
    for (int line = 0; line < 300; ++line)
        Receive(line == 295 ? QByteArray("reply OK\r") : "line " + QByteArray::number(line) + "\r");
    QTRY_VERIFY(Record(*window).ModelComplete());
    OpenFindAndType("reply ok");
    WaitForCount();
    QCOMPARE(CountText(), QString("1 of 1"));
    QCOMPARE(CurrentRow(), 295);
    const int top = View()->TopRow();
    // The match is on screen, close to the end, where a view that follows new lines would carry
    // the reader away from it.
    QVERIFY(top <= 295 && 295 < top + View()->VisibleRows());

    for (int line = 0; line < 100; ++line)
        Receive(
            line % 40 == 5 ? QByteArray("reply OK\r") : "more " + QByteArray::number(line) + "\r");
    QTRY_COMPARE(CountText(), QString("1 of 4"));
    // Gives a late scroll time to happen before the top row is compared.
    QTest::qWait(50);
    QCOMPARE(View()->TopRow(), top);
    QCOMPARE(CurrentRow(), 295);
    PressKey(Qt::Key_Return);
    QCOMPARE(CountText(), QString("2 of 4"));
    QCOMPARE(CurrentRow(), 305);
}

// Esc in the bar closes it and nothing more; the window's Esc then stops the run.
void FindTest::escapeClosesTheBarAndLeavesTheRepeatRun()
{
    auto* bar = Find<QWidget>(*window, "findBar");
    QVERIFY(!bar->isVisible());
    // The repeat run needs an open connection to send on, so a local peer accepts one.
    LoopbackPeer server;
    ConnectTcp(*window, server.Port());
    QTcpSocket* peer = server.WaitForConnection();
    QVERIFY(peer);
    // Many repeats, so that the run does not come to its own end before the second Esc is tried.
    TypeAndLeave(*window, "edtTimesToRepeat", "1000");
    TypeAndLeave(*window, "edtRepeatDelay", "50");
    Click(*window, "btnRepeat");
    QTRY_VERIFY(Scheduler(*window).RepeatRunActive());

    OpenFindAndType("test");
    QVERIFY(bar->isVisible());
    PressKey(Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(Scheduler(*window).RepeatRunActive());
    // Closing the bar hands the focus to the view. The next Esc therefore starts there and reaches
    // the window's own handling.
    QCOMPARE(QApplication::focusWidget(), View());
    PressKey(Qt::Key_Escape);
    QVERIFY(!Scheduler(*window).RepeatRunActive());
}

// The same cases as without the filter. Their row numbers belong to the full record, so the test
// turns them into texts before it filters.
void FindTest::onlyMatchesShowsTheMatchingLines_data() { findsTheLinesThatMatch_data(); }

// With Only matches the view holds the matching lines and no other; the bar still counts and steps
// through them, they are marked, and they are selected and copied as rows. Switched off, every
// line is back.
void FindTest::onlyMatchesShowsTheMatchingLines()
{
    QFETCH(QString, pattern);
    QFETCH(bool, matchCase);
    QFETCH(bool, bytes);
    QFETCH(QList<int>, rows);
    AddFixedRecord();
    const QStringList all = TrafficLines(*window);
    QStringList expected;
    for (const int row : rows)
        expected << all[row];
    PressKey(Qt::Key_F, Qt::ControlModifier);
    if (matchCase)
        QTest::mouseClick(Find<QCheckBox>(*window, "chkFindCase"), Qt::LeftButton);
    if (bytes)
        QTest::mouseClick(Find<QCheckBox>(*window, "chkFindBytes"), Qt::LeftButton);
    // Switched on while the pattern is still empty; the typing that follows brings the filter into
    // effect.
    ClickOnlyMatches();
    OpenFindAndType(pattern);
    WaitForCount();
    QTRY_COMPARE(TrafficLines(*window), expected);
    if (rows.isEmpty()) {
        QCOMPARE(CountText(), QString("no match"));
    } else {
        QCOMPARE(CountText(), QString("1 of %1").arg(rows.size()));
        QList<int> visited { CurrentRow() };
        for (int step = 0; step < rows.size(); ++step) {
            PressKey(Qt::Key_Return);
            visited << CurrentRow();
        }
        // Filtered rows are numbered afresh from 0. For the matches 1 and 6 the rows visited are
        // 0, 1, 0.
        QList<int> shownRows;
        for (int row = 0; row < rows.size(); ++row)
            shownRows << row;
        QCOMPARE(visited, shownRows + QList<int> { 0 });

        const QImage shown = View()->viewport()->grab().toImage();
        const int height = View()->fontMetrics().lineSpacing();
        for (int row = 0; row < rows.size(); ++row)
            if (row != CurrentRow())
                QVERIFY2(QColor(shown.pixel(1, row * height + height / 2)) == MarkColour,
                    qPrintable(QString("row %1").arg(row)));

        // Without this Ctrl+A would select the text in the find field and not the rows.
        View()->setFocus();
        PressKey(Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(View()->SelectedText(TrafficView::CopyForm::AsShown), expected.join('\n') + '\n');
        // Emptied first, so text from an earlier case cannot pass for the new copy.
        QApplication::clipboard()->clear();
        PressKey(Qt::Key_C, Qt::ControlModifier);
        // The copy may end with a newline; the empty part after it is dropped so that the count
        // equals the rows.
        const QStringList copied =
            QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(copied.size(), rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            // Ctrl+C puts something before the data of each line and leaves out the "[note] " tag,
            // seven characters long. Only the end of each copied line is compared.
            const QString data =
                expected[row].startsWith("[note] ") ? expected[row].mid(7) : expected[row];
            QVERIFY2(copied[row].endsWith(" " + data), qPrintable(copied[row]));
        }
    }
    // Without a wait: the full record must be back as soon as the box is clicked, also when
    // nothing had matched.
    ClickOnlyMatches();
    QCOMPARE(TrafficLines(*window), all);
}

void FindTest::onlyMatchesOffReturnsToTheSameLine_data()
{
    // The top row to scroll to after the search, or -1 to stay where typing left the view.
    QTest::addColumn<int>("scrolledTo");
    QTest::addColumn<int>("stepsWhileOnlyMatches");
    // Typing finds line 101, on screen below the top line 100.
    QTest::newRow("current match on screen") << -1 << 0;
    QTest::newRow("current match scrolled away") << 200 << 0;
    QTest::newRow("stepped on while only matches") << -1 << 2;
    QTest::newRow("scrolled away, then stepped on") << 200 << 1;
}

// Switching Only matches on keeps the current match where it was on screen (else the top line's
// place); switched off before reading on, the view is back where it was; after stepping to another
// match, that match stays where it is on screen.
void FindTest::onlyMatchesOffReturnsToTheSameLine()
{
    QFETCH(int, scrolledTo);
    QFETCH(int, stepsWhileOnlyMatches);
    ReceiveNumberedLines(0, 600);
    QVERIFY(View()->VisibleRows() < 40);
    View()->verticalScrollBar()->setValue(100);
    OpenFindAndType("reply");
    WaitForCount();
    QCOMPARE(CountText(), QString("15 of 86"));
    QCOMPARE(CurrentRow(), 101);
    // The match was already on screen, so going to it did not scroll.
    QCOMPARE(View()->TopRow(), 100);
    if (scrolledTo >= 0)
        View()->verticalScrollBar()->setValue(scrolledTo);
    const int top = View()->TopRow();

    ClickOnlyMatches();
    QCOMPARE(View()->model()->rowCount(), 86);
    if (scrolledTo < 0) {
        // The current match, line 101, is the 15th match, where it was on screen.
        QCOMPARE(CurrentRow(), 14);
        QCOMPARE(CurrentRow() - View()->TopRow(), 1);
    } else {
        // The top line is no match: the first match after it takes its place.
        QCOMPARE(RowText(View()->TopRow()), QString("reply 206[cr]"));
    }
    for (int step = 0; step < stepsWhileOnlyMatches; ++step)
        PressKey(Qt::Key_Return);
    // Kept as text, because the row number changes when the filter goes: row 14 becomes row 101
    // again.
    const QString current = RowText(CurrentRow());
    const int currentFromTop = CurrentRow() - View()->TopRow();
    ClickOnlyMatches();
    QCOMPARE(View()->model()->rowCount(), 600);
    QCOMPARE(RowText(CurrentRow()), current);
    if (stepsWhileOnlyMatches == 0) {
        // The exact old top line, though filtering had put another there: from 200 it went to the
        // match at 206, and it must come back to 200.
        QCOMPARE(View()->TopRow(), top);
    } else {
        // Once the reader has stepped on, the old top line no longer counts; the new match keeps
        // its distance from the top instead.
        QCOMPARE(CurrentRow() - View()->TopRow(), currentFromTop);
    }
    // The rows were exchanged twice, yet one row is selected and it is the current one.
    QCOMPARE(View()->selectionModel()->selectedRows().size(), 1);
    QVERIFY(View()->selectionModel()->isRowSelected(CurrentRow()));
}

// Lines that come while only the matches are shown are searched: those that match become rows and
// are counted, and a reader above the newest rows stays where they are; one at the bottom follows.
void FindTest::onlyMatchesTakesLinesThatArrive()
{
    ReceiveNumberedLines(0, 300);
    View()->verticalScrollBar()->setValue(0);
    PressKey(Qt::Key_F, Qt::ControlModifier);
    ClickOnlyMatches();
    OpenFindAndType("reply");
    WaitForCount();
    QCOMPARE(CountText(), QString("1 of 43"));
    QCOMPARE(View()->TopRow(), 0);
    // There must be more matches than fit on screen, or the top row would be 0 even for a view
    // that follows new lines.
    QVERIFY(View()->VisibleRows() < 43);

    ReceiveNumberedLines(300, 400);
    QTRY_COMPARE(CountText(), QString("1 of 57"));
    QStringList expected;
    for (int line = 3; line < 400; line += 7)
        expected << QString("reply %1[cr]").arg(line);
    QTRY_COMPARE(TrafficLines(*window), expected);
    QTest::qWait(50);
    QCOMPARE(View()->TopRow(), 0);
    QCOMPARE(CurrentRow(), 0);

    View()->verticalScrollBar()->setValue(View()->verticalScrollBar()->maximum());
    ReceiveNumberedLines(400, 450);
    QTRY_COMPARE(CountText(), QString("1 of 64"));
    QTRY_COMPARE(View()->model()->rowCount(), 64);
    QTRY_COMPARE(View()->TopRow() + View()->VisibleRows(), 64);
    QCOMPARE(RowText(63), QString("reply 444[cr]"));
}

void FindTest::onlyMatchesEndsWithThePattern_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc closes the bar") << true;
    QTest::newRow("pattern erased") << false;
}

// Closing the bar or erasing the pattern shows every line again; the switch stays on for the next
// search.
void FindTest::onlyMatchesEndsWithThePattern()
{
    QFETCH(bool, escape);
    AddFixedRecord();
    const QStringList all = TrafficLines(*window);
    PressKey(Qt::Key_F, Qt::ControlModifier);
    ClickOnlyMatches();
    OpenFindAndType("ok");
    QTRY_COMPARE(TrafficLines(*window), QStringList({ all[1], all[6] }));
    if (escape) {
        PressKey(Qt::Key_Escape);
        QVERIFY(!Find<QWidget>(*window, "findBar")->isVisible());
    } else {
        // Leaves the pattern "o", which the same two rows match, so the filter must still hold.
        // The next Backspace takes the last letter.
        PressKey(Qt::Key_Backspace);
        WaitForCount();
        QCOMPARE(TrafficLines(*window), QStringList({ all[1], all[6] }));
        PressKey(Qt::Key_Backspace);
    }
    // Every line is back at once, with no search to wait for.
    QCOMPARE(TrafficLines(*window), all);
    QCOMPARE(CountText(), QString());
    QVERIFY(Find<QCheckBox>(*window, "chkFindFilter")->isChecked());

    // After Esc the bar opens again with its old pattern and searches by itself; an erased pattern
    // has to be typed anew.
    PressKey(Qt::Key_F, Qt::ControlModifier);
    if (!escape)
        QTest::keyClicks(QApplication::focusWidget(), "ok");
    QTRY_COMPARE(TrafficLines(*window), QStringList({ all[1], all[6] }));
}

// The store keeps a bounded number of lines: the matches it drops leave the rows, and those that
// come take their place, as in a full view of a million lines.
void FindTest::onlyMatchesLeaveAsTheStoreDropsThem()
{
    // Room for ten lines and no limit by bytes, so which line is dropped depends on the count
    // alone.
    TrafficModel model(10, TrafficLineRing::NoByteBudget);
    TrafficSearch search(&model);
    const auto add = [&model](int from, int to) {
        for (int line = from; line < to; ++line)
            model.Append(BytesOf((line % 3 == 0 ? "match " : "other ") + QByteArray::number(line)),
                TrafficLineStyle {});
    };
    const auto shown = [&model] {
        QStringList lines;
        for (int row = 0; row < model.rowCount(); ++row)
            lines << model.index(row, 0).data().toString();
        return lines;
    };
    add(0, 10);
    search.Start(FindQuery { "match", false, false }, 0);
    QTRY_VERIFY(!search.Searching());
    search.ShowOnlyMatches(true);
    QCOMPARE(shown(), QStringList({ "match 0", "match 3", "match 6", "match 9" }));
    // Attached after the filter is on, so it records only the rows that leave as lines are
    // dropped.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    add(10, 14);
    QTRY_COMPARE(search.Count(), std::size_t(3));
    QCOMPARE(shown(), QStringList({ "match 6", "match 9", "match 12" }));
    QCOMPARE(removed.size(), 2);
    // Line numbers stay with their lines while rows shift, so going from row to line number and
    // back must give the same row.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(
            model.RowOfLine(model.index(row, 0).data(TrafficModel::LineNumberRole).toULongLong()),
            std::optional(row));

    // Far more lines than the store holds: only 30 to 39 remain, and all the earlier matches are
    // replaced.
    add(14, 40);
    QTRY_COMPARE(search.Count(), std::size_t(4));
    QCOMPARE(shown(), QStringList({ "match 30", "match 33", "match 36", "match 39" }));

    // With the filter off the rows are the whole store again, its oldest line first.
    search.ShowOnlyMatches(false);
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(shown().mid(0, 2), QStringList({ "match 30", "other 31" }));
}

QTEST_MAIN(FindTest)
#include "tst_find.moc"
