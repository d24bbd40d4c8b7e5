// How the traffic view paints: only the rows on screen, each in its line's colour.
#include "app/TrafficView.h"

#include "record/TrafficModel.h"

#include <QColor>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Lines longer than this are drawn in part.
constexpr qsizetype LongLineCharacters = 4096;
// Behind a marked line: light enough for every line colour to stay readable on it.
constexpr QRgb MarkedLineColour = qRgb(255, 236, 140);

} // namespace

void TrafficView::SetLineMarks(std::function<bool(std::uint64_t)> marked)
{
    lineMarks = std::move(marked);
    viewport()->update();
}

void TrafficView::paintEvent(QPaintEvent*)
{
    sinceLastPaint.start();
    if (!model())
        return;
    QPainter painter(viewport());
    const int rows = model()->rowCount(rootIndex());
    const int height = RowHeight();
    const int top = verticalScrollBar()->value();
    const int last = std::min(rows - 1, top + viewport()->height() / height);
    const QFontMetrics metrics = fontMetrics();
    const int x = Margin - horizontalOffset();
    const int characterWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selection = selectionModel();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    bool widened = false;
    for (int row = top; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect rowRect(0, (row - top) * height, viewport()->width(), height);
        const bool selected = selection && selection->isSelected(index);
        if (selected)
            painter.fillRect(rowRect, palette().brush(group, QPalette::Highlight));
        else if (lineMarks && lineMarks(index.data(TrafficModel::LineNumberRole).toULongLong()))
            painter.fillRect(rowRect, QColor(MarkedLineColour));
        const QString text = index.data(Qt::DisplayRole).toString();
        painter.setPen(selected ? palette().color(group, QPalette::HighlightedText)
                                : QColor::fromRgba(index.data(TrafficModel::ColourRole).toUInt()));
        int width = 0;
        if (text.size() <= LongLineCharacters) {
            painter.drawText(x, rowRect.top() + metrics.ascent(), text);
            width = metrics.horizontalAdvance(text);
        } else {
            // Laying out a line of a million characters takes a second: a long line is placed by
            // the font's fixed pitch, and only what is on screen is drawn.
            const qsizetype first = std::max(0, horizontalOffset() - Margin) / characterWidth;
            const qsizetype shown = viewport()->width() / characterWidth + 2;
            painter.drawText(x + int(first) * characterWidth, rowRect.top() + metrics.ascent(),
                text.mid(first, shown));
            width = int(std::min<qsizetype>(text.size() * characterWidth, INT_MAX / 2));
        }
        if (width > widestLine) {
            widestLine = width;
            widened = true;
        }
        if (row == current.row() && hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rowRect;
            option.backgroundColor = palette().color(group, QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
    if (rows > 0 && last == rows - 1)
        paintedEnd =
            model()->index(last, 0, rootIndex()).data(TrafficModel::LineNumberRole).toULongLong()
            + 1;
    if (widened)
        QMetaObject::invokeMethod(this, &TrafficView::UpdateScrollBars, Qt::QueuedConnection);
}
