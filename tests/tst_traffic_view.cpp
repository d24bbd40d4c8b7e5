#include "app/TrafficView.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

constexpr int Cap = 5000;
constexpr std::uint32_t Green = 0xFF008000;
constexpr std::uint32_t Black = 0xFF000000;

// Long enough that the kept lines are more than one flush may insert.
QByteArray Line(int number) { return QByteArray::number(number) + ':' + QByteArray(60, 'x'); }

std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()) };
}

QColor BlockColour(const QTextBlock& block)
{
    return block.begin().fragment().charFormat().foreground().color();
}

// The number at the start of each line in the view, and whether each follows the one before.
bool RunWithoutGaps(const QTextDocument& document)
{
    int previous = -1;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        const int number = block.text().section(':', 0, 0).toInt();
        if (previous >= 0 && number != previous + 1)
            return false;
        previous = number;
    }
    return true;
}

} // namespace

class TrafficViewTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void floodEndsWithEveryKeptLineInOrder();
    void readerKeepsPlaceWhileOlderLinesReturn();
    void lineOutsideBatchGoesInAtOnceUnlessFloodWaits();

private:
    // Hands lines over as one batch, as a link does with what it has received.
    void Flood(int first, int end);

    std::unique_ptr<QPlainTextEdit> edit;
    std::unique_ptr<TrafficView> traffic;
};

void TrafficViewTest::init()
{
    edit = std::make_unique<QPlainTextEdit>();
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->resize(400, 300);
    edit->show();
    traffic = std::make_unique<TrafficView>(edit.get(), Cap);
}

void TrafficViewTest::cleanup()
{
    traffic.reset();
    edit.reset();
}

void TrafficViewTest::Flood(int first, int end)
{
    const TrafficView::Batch batch(*traffic);
    for (int number = first; number < end; ++number)
        traffic->Append(Span(Line(number)), TrafficLineStyle { DisplayMode::Text, {}, Green });
}

// More than one flush may insert: the newest lines come first, the older ones return after, and
// in the end the view holds exactly the newest lines up to the cap, in order, in their colours.
void TrafficViewTest::floodEndsWithEveryKeptLineInOrder()
{
    Flood(0, 3 * Cap);
    const QByteArray sent = QByteArray::number(3 * Cap) + ":sent";
    traffic->Append(Span(sent), TrafficLineStyle { DisplayMode::Text, {}, Black });
    Flood(3 * Cap + 1, 4 * Cap);

    const QTextDocument& document = *edit->document();
    QTRY_COMPARE_WITH_TIMEOUT(document.lastBlock().text(), QString(Line(4 * Cap - 1)), 5000);
    QVERIFY(!traffic->Complete());
    QVERIFY(RunWithoutGaps(document));

    QTRY_VERIFY_WITH_TIMEOUT(traffic->Complete(), 10000);
    QCOMPARE(document.blockCount(), Cap);
    QCOMPARE(
        document.firstBlock().text(), QString(Line(3 * Cap)).replace(QString(60, 'x'), "sent"));
    QCOMPARE(BlockColour(document.firstBlock()), QColor::fromRgba(Black));
    QCOMPARE(BlockColour(document.firstBlock().next()), QColor::fromRgba(Green));
    QCOMPARE(document.lastBlock().text(), QString(Line(4 * Cap - 1)));
    QVERIFY(RunWithoutGaps(document));
}

void TrafficViewTest::readerKeepsPlaceWhileOlderLinesReturn()
{
    Flood(0, Cap);
    QTRY_VERIFY_WITH_TIMEOUT(traffic->UpToDate(), 5000);
    QVERIFY(!traffic->Complete());
    QScrollBar* scrollBar = edit->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum() / 2);
    const QString read = edit->cursorForPosition(QPoint(5, 5)).block().text();

    QTRY_VERIFY_WITH_TIMEOUT(traffic->Complete(), 10000);
    QCOMPARE(edit->document()->firstBlock().text(), QString(Line(0)));
    QCOMPARE(edit->cursorForPosition(QPoint(5, 5)).block().text(), read);
}

void TrafficViewTest::lineOutsideBatchGoesInAtOnceUnlessFloodWaits()
{
    // With a few received lines waiting, they go in first and the line right after them.
    Flood(0, 3);
    traffic->Append(Span("quiet"), TrafficLineStyle { DisplayMode::Text, {}, Black });
    QCOMPARE(edit->document()->blockCount(), 4);
    QCOMPARE(edit->document()->lastBlock().text(), QString("quiet"));

    // Behind a flood it waits its turn, so that a line typed during a flood never stalls the
    // window on the whole backlog.
    Flood(0, Cap);
    traffic->Append(Span("typed"), TrafficLineStyle { DisplayMode::Hex, {}, Black });
    QCOMPARE(edit->document()->lastBlock().text(), QString("quiet"));
    QTRY_COMPARE_WITH_TIMEOUT(
        edit->document()->lastBlock().text(), QString("{74}{79}{70}{65}{64}"), 5000);
    QCOMPARE(edit->document()->lastBlock().previous().text(), QString(Line(Cap - 1)));
}

QTEST_MAIN(TrafficViewTest)
#include "tst_traffic_view.moc"
