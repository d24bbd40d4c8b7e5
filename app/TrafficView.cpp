#include "app/TrafficView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

TrafficView::TrafficView(QPlainTextEdit* view, int lineCap)
    : view(view)
    , lineCap(lineCap)
{
    flushTimer.setSingleShot(true);
    flushTimer.setInterval(FlushDelayMs);
    QObject::connect(&flushTimer, &QTimer::timeout, view, [this] { Flush(); });
}

void TrafficView::Append(std::string_view line, const QColor& colour)
{
    if (pending.size() == std::size_t(lineCap)) {
        pendingCharacters -= pending.front().text.size();
        pending.pop_front();
    }
    pending.push_back({ QString::fromLatin1(line.data(), qsizetype(line.size())), colour.rgba() });
    pendingCharacters += qsizetype(line.size());
    if (openBatches == 0)
        Flush();
}

void TrafficView::Clear()
{
    flushTimer.stop();
    pending.clear();
    pendingCharacters = 0;
    view->clear();
}

void TrafficView::Flush()
{
    flushTimer.stop();
    if (pending.empty())
        return;
    QTextDocument* document = view->document();
    QScrollBar* scrollBar = view->verticalScrollBar();
    const bool followEnd = scrollBar->value() == scrollBar->maximum();
    const int firstVisibleLine = scrollBar->value();

    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    bool startNewBlock = !document->isEmpty();
    QString run;
    for (std::size_t index = 0; index < pending.size(); ++index) {
        const PendingLine& line = pending[index];
        if (!run.isEmpty())
            run += QChar::ParagraphSeparator;
        run += line.text;
        const bool runEnds =
            index + 1 == pending.size() || pending[index + 1].colour != line.colour;
        if (!runEnds)
            continue;
        QTextCharFormat format;
        format.setForeground(QColor::fromRgba(line.colour));
        if (startNewBlock)
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(run, format);
        startNewBlock = true;
        run.clear();
    }
    pending.clear();
    pendingCharacters = 0;
    // Dropping the oldest lines by position costs a fraction of what a block count limit does.
    const int linesDropped = document->blockCount() - lineCap;
    if (linesDropped > 0) {
        QTextCursor oldest(document);
        oldest.setPosition(
            document->findBlockByNumber(linesDropped).position(), QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    cursor.endEditBlock();

    if (followEnd) {
        scrollBar->setValue(scrollBar->maximum());
    } else {
        // Lines dropped from the top would otherwise pull the text being read away.
        if (linesDropped > 0)
            scrollBar->setValue(std::max(0, firstVisibleLine - linesDropped));
    }
}

TrafficView::Batch::Batch(TrafficView& traffic)
    : traffic(traffic)
{
    ++traffic.openBatches;
}

TrafficView::Batch::~Batch()
{
    if (--traffic.openBatches != 0 || traffic.pending.empty())
        return;
    if (traffic.pendingCharacters >= FlushCharacters)
        traffic.Flush();
    else if (!traffic.flushTimer.isActive())
        traffic.flushTimer.start();
}
