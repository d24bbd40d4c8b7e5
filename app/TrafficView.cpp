#include "app/TrafficView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

TrafficView::TrafficView(QPlainTextEdit* view, int lineCap)
    : view(view)
    , lines(std::size_t(std::max(lineCap, 1)))
{
    flushTimer.setSingleShot(true);
    flushTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&flushTimer, &QTimer::timeout, view, [this] { Flush(Backfill::Now); });
}

void TrafficView::Append(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style)
{
    lines.Push(bytes, style);
    if (openBatches != 0)
        return;
    if (WaitingFitsOneFlush())
        Flush(Backfill::Later);
    else
        ScheduleFlush();
}

void TrafficView::Clear()
{
    flushTimer.stop();
    lines.Clear();
    documentFirst = documentEnd = lines.End();
    view->clear();
}

bool TrafficView::WaitingFitsOneFlush() const
{
    std::size_t budget = FlushCharacters;
    const std::uint64_t oldestWaiting = std::max(documentEnd, lines.First());
    return FittingStart(oldestWaiting, lines.End(), budget) == oldestWaiting;
}

std::uint64_t TrafficView::FittingStart(
    std::uint64_t oldest, std::uint64_t end, std::size_t& budget) const
{
    std::uint64_t start = end;
    while (start > oldest) {
        const std::size_t length = lines.ShownLengthEstimate(start - 1) + 1;
        if (length > budget && start != end)
            break;
        budget -= std::min(length, budget);
        --start;
    }
    return start;
}

void TrafficView::ScheduleFlush()
{
    if (flushTimer.isActive())
        return;
    flushTimer.start(int(std::clamp<qint64>(FlushSpacingFactor * lastFlushMs, FlushDelayMs, 1000)));
}

void TrafficView::Flush(Backfill backfill)
{
    flushTimer.stop();
    if (Complete())
        return;
    QElapsedTimer cost;
    cost.start();
    QTextDocument* document = view->document();
    QScrollBar* scrollBar = view->verticalScrollBar();
    const bool followEnd = scrollBar->value() == scrollBar->maximum();
    int firstVisibleLine = scrollBar->value();

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    std::size_t budget = FlushCharacters;
    const std::uint64_t oldestKept = lines.First();
    if (documentEnd < lines.End()) {
        const std::uint64_t start =
            FittingStart(std::max(documentEnd, oldestKept), lines.End(), budget);
        if (start != documentEnd) {
            // More waits than one flush may insert, or the view's lines are all older than the
            // cap keeps: start again from the newest lines and put the older ones back later.
            cursor.select(QTextCursor::Document);
            cursor.removeSelectedText();
            documentFirst = documentEnd = start;
            firstVisibleLine = 0;
        }
        Insert(cursor, start, lines.End(), Place::AtEnd);
        documentEnd = lines.End();
    }
    int linesAbove = 0;
    if (documentFirst > oldestKept && budget > 0 && backfill == Backfill::Now) {
        const std::uint64_t start = FittingStart(oldestKept, documentFirst, budget);
        Insert(cursor, start, documentFirst, Place::AtStart);
        linesAbove = int(documentFirst - start);
        documentFirst = start;
    } else if (documentFirst < oldestKept) {
        // Dropping the oldest lines by position costs a fraction of what a block count limit does.
        const int linesDropped = int(oldestKept - documentFirst);
        QTextCursor oldest(document);
        oldest.setPosition(
            document->findBlockByNumber(linesDropped).position(), QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
        linesAbove = -linesDropped;
        documentFirst = oldestKept;
    }
    cursor.endEditBlock();

    if (followEnd)
        scrollBar->setValue(scrollBar->maximum());
    else if (linesAbove != 0)
        // Lines added or dropped above would otherwise move the text being read.
        scrollBar->setValue(std::max(0, firstVisibleLine + linesAbove));
    lastFlushMs = cost.elapsed();
    if (!Complete())
        ScheduleFlush();
}

void TrafficView::Insert(QTextCursor& cursor, std::uint64_t from, std::uint64_t to, Place place)
{
    if (from == to)
        return;
    const bool documentEmpty = documentFirst == documentEnd;
    cursor.movePosition(place == Place::AtEnd ? QTextCursor::End : QTextCursor::Start);
    bool separatorFirst = place == Place::AtEnd && !documentEmpty;
    QString run;
    std::uint64_t runFirst = from;
    QTextCharFormat format;
    for (std::uint64_t number = from; number < to; ++number) {
        if (number != runFirst)
            run += QChar::ParagraphSeparator;
        lines.Format(number, formatted);
        run += QLatin1StringView(formatted.data(), qsizetype(formatted.size()));
        const std::uint32_t colour = lines.Style(number).colour;
        if (number + 1 != to && lines.Style(number + 1).colour == colour)
            continue;
        format.setForeground(QColor::fromRgba(colour));
        if (separatorFirst)
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(run, format);
        separatorFirst = true;
        run.clear();
        runFirst = number + 1;
    }
    if (place == Place::AtStart && !documentEmpty)
        cursor.insertBlock(QTextBlockFormat(), format);
}

TrafficView::Batch::Batch(TrafficView& traffic)
    : traffic(traffic)
{
    ++traffic.openBatches;
}

TrafficView::Batch::~Batch()
{
    if (--traffic.openBatches == 0 && !traffic.UpToDate())
        traffic.ScheduleFlush();
}
