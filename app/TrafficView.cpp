// The traffic view's rows on screen: where each lies, scrolling, following the newest, selecting.
#include "app/TrafficView.h"

#include <QScrollBar>

#include <algorithm>
#include <utility>

TrafficView::TrafficView(QWidget* parent)
    : QAbstractItemView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Only moves made by the reader or by a scroll call decide whether to follow; changes from
    // UpdateScrollBars or during a removal are ignored. Reaching the bottom turns following on,
    // leaving it turns it off.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!updatingScrollBars && !removingRows)
            followNewest = value == verticalScrollBar()->maximum();
    });
    repaintTimer.setSingleShot(true);
    connect(&repaintTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
}

void TrafficView::setModel(QAbstractItemModel* model)
{
    QAbstractItemView::setModel(model);
    // The bars can be set only after the rows have gone, when rowCount gives the new total;
    // rowsAboutToBeRemoved has by then counted the loss.
    if (model)
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            removingRows = false;
            UpdateScrollBars();
        });
    UpdateScrollBars();
}

void TrafficView::reset()
{
    QAbstractItemView::reset();
    // An emptied or replaced model starts afresh, so following resumes and counts of rows dropped
    // from the old content must not shift the new one. These are cleared before UpdateScrollBars
    // uses them.
    followNewest = true;
    removingRows = false;
    rowsDroppedAbove = 0;
    rowsDroppedSincePress = 0;
    widestLine = 0;
    paintedEnd = 0;
    UpdateScrollBars();
    viewport()->update();
}

// At least 1, since the height is used as a divisor.
int TrafficView::RowHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int TrafficView::VisibleRows() const { return std::max(1, viewport()->height() / RowHeight()); }

int TrafficView::TopRow() const { return verticalScrollBar()->value(); }

void TrafficView::GoToRow(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount(rootIndex()))
        return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    const int top = verticalScrollBar()->value();
    if (row < top || row >= top + VisibleRows())
        scrollTo(index, PositionAtCenter);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A reader taken to a line stays with it, even where it is among the newest.
    followNewest = false;
    viewport()->update();
}

void TrafficView::PlaceRow(int row, int fromTop)
{
    // The bar limits the value to its range. Landing on the maximum would turn following on
    // through valueChanged, so the flag is cleared afterwards.
    verticalScrollBar()->setValue(row - fromTop);
    followNewest = false;
}

void TrafficView::FollowNewest()
{
    QScrollBar* bar = verticalScrollBar();
    // A bar already at its maximum emits no change, so the flag is set explicitly as well.
    bar->setValue(bar->maximum());
    followNewest = true;
}

int TrafficView::RowAt(int y) const
{
    const int height = RowHeight();
    // Rounds down for points above the viewport too, where plain division would round toward zero.
    // With rows 16 pixels high, y = -1 and y = -16 both give -1, and y = -17 gives -2.
    const int offset = y >= 0 ? y / height : -((height - 1 - y) / height);
    return verticalScrollBar()->value() + offset;
}

int TrafficView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int TrafficView::verticalOffset() const
{
    // With the bar at 100, 5 rows dropped since the press and rows 16 pixels high, the offset is
    // 1680 rather than 1600, which moves the remembered press point up 5 rows with its line.
    return (verticalScrollBar()->value() + rowsDroppedSincePress) * RowHeight();
}

bool TrafficView::isIndexHidden(const QModelIndex&) const { return false; }

QRect TrafficView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return QRect();
    // The left edge lies at minus the horizontal offset, so adding the offset to the viewport's
    // width makes the row reach the right edge however far it is scrolled.
    const int width = std::max(widestLine + 2 * Margin, viewport()->width() + horizontalOffset());
    return QRect(-horizontalOffset(), (index.row() - verticalScrollBar()->value()) * RowHeight(),
        width, RowHeight());
}

QModelIndex TrafficView::indexAt(const QPoint& point) const
{
    if (!model())
        return QModelIndex();
    // Only the height of the point counts: a click beside a short line still hits its row.
    const int row = RowAt(point.y());
    if (row < 0 || row >= model()->rowCount(rootIndex()))
        return QModelIndex();
    return model()->index(row, 0, rootIndex());
}

void TrafficView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || removingRows)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int row = index.row();
    const int shown = VisibleRows();
    int top = bar->value();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        // With 20 rows shown, row 50 gives top 31, so rows 31 to 50 are visible.
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
        break;
    }
    // Tops outside the range, such as a negative one near the first row, are limited by the bar.
    bar->setValue(top);
}

QModelIndex TrafficView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (!model())
        return QModelIndex();
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    // Without a current row, movement starts from the first row shown.
    int row = current.isValid() ? current.row() : verticalScrollBar()->value();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= VisibleRows();
        break;
    case MovePageDown:
        row += VisibleRows();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    // Steps past either end stop there: a page up of 20 from row 5 gives -15, which becomes row 0.
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

void TrafficView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    const int rows = model()->rowCount(rootIndex());
    if (rows == 0)
        return;
    const QRect area = rect.normalized();
    // Points come in content coordinates less the offset, which counts the rows dropped since
    // the press; the rows' own numbers do not.
    const int top = std::clamp(RowAt(area.top()), 0, rows - 1);
    // A drag beyond the first or last row selects up to that row, even when both ends lie outside.
    const int bottom = std::clamp(RowAt(area.bottom()), 0, rows - 1);
    selectionModel()->select(
        QItemSelection(model()->index(top, 0, rootIndex()), model()->index(bottom, 0, rootIndex())),
        command);
}

QRegion TrafficView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int top = verticalScrollBar()->value();
    // One row past the full ones, to include a row shown in part at the bottom.
    const int last = top + VisibleRows();
    for (const QItemSelectionRange& range : selection) {
        // Cuts the range to what is shown: with top 100, rows 90 to 105 give a rectangle from y =
        // 0 that is 6 rows high.
        const int from = std::max(range.top(), top);
        const int to = std::min(range.bottom(), last);
        if (from <= to)
            region += QRect(
                0, (from - top) * RowHeight(), viewport()->width(), (to - from + 1) * RowHeight());
    }
    return region;
}

void TrafficView::updateGeometries()
{
    UpdateScrollBars();
    QAbstractItemView::updateGeometries();
}

void TrafficView::UpdateScrollBars()
{
    // Must stay set through every bar change below: it keeps valueChanged from altering
    // followNewest and makes scrollContentsBy limit its repaints.
    updatingScrollBars = true;
    QScrollBar* vertical = verticalScrollBar();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int shown = VisibleRows();
    // The count is used up here, so a second call does not shift again. A top of 500 with 30 rows
    // dropped above becomes 470, the same line as before.
    const int top = std::max(0, vertical->value() - std::exchange(rowsDroppedAbove, 0));
    // The maximum is the top row that puts the last row at the bottom: 1000 rows with 20 shown
    // give 980, and fewer rows than fit give 0.
    vertical->setRange(0, std::max(0, rows - shown));
    vertical->setPageStep(shown);
    vertical->setSingleStep(1);
    vertical->setValue(followNewest ? vertical->maximum() : top);

    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, widestLine + 2 * Margin - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))));
    updatingScrollBars = false;
}

void TrafficView::scrollContentsBy(int, int)
{
    // Scrolling caused by arriving or departing rows may wait for the next frame; the reader's own
    // scrolling is repainted without that delay.
    if (updatingScrollBars)
        RequestRepaint();
    else
        viewport()->update();
}

void TrafficView::RequestRepaint()
{
    // The pending repaint will show this change too, so it is not put off further.
    if (repaintTimer.isActive())
        return;
    // Before any paint has been timed, a full frame counts as passed and the update is immediate.
    // Otherwise, 10 ms after a paint, the timer waits the remaining 6.
    const qint64 since = sinceLastPaint.isValid() ? sinceLastPaint.elapsed() : FrameMs;
    if (since >= FrameMs)
        viewport()->update();
    else
        repaintTimer.start(int(FrameMs - since));
}

void TrafficView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    UpdateScrollBars();
    RequestRepaint();
}

void TrafficView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Set before the base call, which may change the current row and so ask for a scroll.
    removingRows = true;
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows being read move up by the rows that go above them.
    const int top = verticalScrollBar()->value();
    // Counts only removed rows above the top one: removing 0 to 29 adds 30 at top 500, but only 10
    // at top 10.
    if (start < top)
        rowsDroppedAbove += std::min(end, top - 1) - start + 1;
    // Counted only while a drag may be under way, and never so far that pixels overflow.
    constexpr int mostCounted = 1 << 24;
    if (start == 0 && mouseHeld)
        rowsDroppedSincePress = std::min(mostCounted, rowsDroppedSincePress + end + 1);
    RequestRepaint();
}

void TrafficView::mousePressEvent(QMouseEvent* event)
{
    // Cleared before the base class handles the press, since it records the press point using
    // verticalOffset.
    rowsDroppedSincePress = 0;
    mouseHeld = true;
    QAbstractItemView::mousePressEvent(event);
}

void TrafficView::mouseReleaseEvent(QMouseEvent* event)
{
    // Stops further counting, but the count itself stays until the next press or reset, so the
    // offset does not jump on release.
    mouseHeld = false;
    QAbstractItemView::mouseReleaseEvent(event);
}
