/*
 * Paints a model's rows as lines of equal height, with the vertical scroll bar's value as the
 * number of the top row, so only rows on screen are fetched for a paint. Rows added or removed
 * lead to UpdateScrollBars, which either follows the newest row or holds the rows being read in
 * place, and to repaints spaced by FrameMs. The base class drives selection by mouse and keyboard
 * through indexAt, visualRect, moveCursor and setSelection. Copying reads the selected rows back
 * from the model, while typed or pasted text leaves as a NoteTyped signal.
 */
#include "record/TrafficView.h"

#include "record/TrafficModel.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Room between the view's edge and the text.
constexpr int Margin = 3;
// Lines longer than this are drawn in part.
constexpr qsizetype LongLineCharacters = 4096;
// Behind a marked line: light enough for every line colour to stay readable on it.
constexpr QRgb MarkedLineColour = qRgb(255, 236, 140);

// Tells whether a key's text can start a note. Enter, Tab, Escape and Backspace carry control
// characters, which are not printable, so they go on to the base class; keys without text do too.
bool IsNoteText(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar character) {
        return character.isPrint();
    });
}

} // namespace

TrafficView::TrafficView(QWidget* parent)
    : QAbstractItemView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    // Bars that came and went would resize the viewport, and with it change how many rows fit.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Scrolling to the bottom turns following on, and scrolling away turns it off. Moves made
    // while the bars are updated or rows are removed do not count: a value clamped by a shrinking
    // range would equal the maximum and turn following on by itself.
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
    // The row count is right for the new range only once the rows are gone, so the bars are
    // settled here and not in rowsAboutToBeRemoved.
    if (model)
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            removingRows = false;
            UpdateScrollBars();
        });
    UpdateScrollBars();
}

// The drop counts, the widest line and the painted end belong to the former rows, so they start
// from nothing. The widest line is found again as lines are painted.
void TrafficView::reset()
{
    QAbstractItemView::reset();
    followNewest = true;
    removingRows = false;
    rowsDroppedAbove = 0;
    rowsDroppedSincePress = 0;
    widestLine = 0;
    paintedEnd = 0;
    UpdateScrollBars();
    viewport()->update();
}

// At least 1, because other methods divide by it.
int TrafficView::RowHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

// Counts whole rows only: 100 pixels at 16 a row give 6, though part of a seventh shows. Never 0,
// so paging always moves.
int TrafficView::VisibleRows() const { return std::max(1, viewport()->height() / RowHeight()); }

int TrafficView::TopRow() const { return verticalScrollBar()->value(); }

void TrafficView::SetLineMarks(std::function<bool(std::uint64_t)> marked)
{
    lineMarks = std::move(marked);
    viewport()->update();
}

void TrafficView::GoToRow(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount(rootIndex()))
        return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    const int top = verticalScrollBar()->value();
    // A row wholly on screen stays where it is. Any other is centred before it becomes current,
    // since the base class would scroll only far enough to bring it in at an edge.
    if (row < top || row >= top + VisibleRows())
        scrollTo(index, PositionAtCenter);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A reader taken to a line stays with it, even where it is among the newest.
    followNewest = false;
    viewport()->update();
}

// The bar clamps the value, so a row near either end may land nearer to that end than fromTop
// asks. Following is turned off after the move, because a move that reaches the maximum turns it
// on.
void TrafficView::PlaceRow(int row, int fromTop)
{
    verticalScrollBar()->setValue(row - fromTop);
    followNewest = false;
}

void TrafficView::FollowNewest()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
    // Set here as well, because a bar already at its maximum reports no change of value.
    followNewest = true;
}

int TrafficView::RowAt(int y) const
{
    const int height = RowHeight();
    // Plain division would round small negative positions to row 0 of the view. With rows 16
    // pixels high, y from -1 to -16 gives the row above the top one, and -17 the row above that.
    // The result may lie outside the model, so callers check or clamp it.
    const int offset = y >= 0 ? y / height : -((height - 1 - y) / height);
    return verticalScrollBar()->value() + offset;
}

int TrafficView::horizontalOffset() const { return horizontalScrollBar()->value(); }

// The base class keeps the point where a drag began in content coordinates and takes this offset
// from it. Counting the rows dropped since the press makes that point move up with its line: if
// the bar stays at 100 while 5 rows go, the offset is 105 rows and the point lies 5 rows higher.
int TrafficView::verticalOffset() const
{
    return (verticalScrollBar()->value() + rowsDroppedSincePress) * RowHeight();
}

bool TrafficView::isIndexHidden(const QModelIndex&) const { return false; }

QRect TrafficView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return QRect();
    // Reaches at least the viewport's right edge however far the view is scrolled sideways, as the
    // rectangle starts at minus the horizontal offset.
    const int width = std::max(widestLine + 2 * Margin, viewport()->width() + horizontalOffset());
    return QRect(-horizontalOffset(), (index.row() - verticalScrollBar()->value()) * RowHeight(),
        width, RowHeight());
}

QModelIndex TrafficView::indexAt(const QPoint& point) const
{
    if (!model())
        return QModelIndex();
    const int row = RowAt(point.y());
    if (row < 0 || row >= model()->rowCount(rootIndex()))
        return QModelIndex();
    return model()->index(row, 0, rootIndex());
}

void TrafficView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // While rows are being removed the base class may pick a new current row and ask for it to be
    // shown; obeying would pull the reader away from the rows on screen.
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
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    case EnsureVisible:
        // Moves no further than needed: with top 10 and 6 rows shown, rows 10 to 15 change
        // nothing, row 8 makes the top 8 and row 20 makes it 15.
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
        break;
    }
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
    // Without a current row, moves are counted from the top row on screen.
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
    // Steps past either end stop at the first or last row.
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
    // Clamping lets a drag beyond the first or last row select up to that row.
    const int bottom = std::clamp(RowAt(area.bottom()), 0, rows - 1);
    selectionModel()->select(
        QItemSelection(model()->index(top, 0, rootIndex()), model()->index(bottom, 0, rootIndex())),
        command);
}

QRegion TrafficView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int top = verticalScrollBar()->value();
    // One row more than fit whole, for the row partly shown at the bottom.
    const int last = top + VisibleRows();
    for (const QItemSelectionRange& range : selection) {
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

// Fits the ranges of both bars to the rows, the viewport and the widest line painted so far. The
// flag is held throughout, so that the value changes made here neither alter following nor repaint
// at once.
void TrafficView::UpdateScrollBars()
{
    updatingScrollBars = true;
    QScrollBar* vertical = verticalScrollBar();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int shown = VisibleRows();
    // Taking the count and zeroing it applies each removal once: a top row of 50 with 8 rows gone
    // above it becomes 42, the same line as before.
    const int top = std::max(0, vertical->value() - std::exchange(rowsDroppedAbove, 0));
    vertical->setRange(0, std::max(0, rows - shown));
    vertical->setPageStep(shown);
    vertical->setSingleStep(1);
    // Comes after setRange, as the bar would clamp the value to its old range.
    vertical->setValue(followNewest ? vertical->maximum() : top);

    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, widestLine + 2 * Margin - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))));
    updatingScrollBars = false;
}

void TrafficView::scrollContentsBy(int, int)
{
    // Moves caused by the model share the limited repaint rate; the reader's own scrolling is
    // drawn without waiting.
    if (updatingScrollBars)
        RequestRepaint();
    else
        viewport()->update();
}

void TrafficView::RequestRepaint()
{
    // The repaint already due will show this change too.
    if (repaintTimer.isActive())
        return;
    // Before the first paint a full frame counts as passed, so the first request is served at
    // once. Later ones wait only for what is left of FrameMs.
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
    // Set before the base class is called, as that may change the current row and so ask for a
    // scroll.
    removingRows = true;
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows being read move up by the rows that go above them.
    const int top = verticalScrollBar()->value();
    // Only rows above the top one count: with the top at 10, removing rows 0 to 3 adds 4, and
    // removing rows 0 to 20 adds 10.
    if (start < top)
        rowsDroppedAbove += std::min(end, top - 1) - start + 1;
    // Counted only while a drag may be under way, and never so far that pixels overflow.
    constexpr int mostCounted = 1 << 24;
    // Only removals from the very top shift every remaining row, the one pressed on included.
    if (start == 0 && mouseHeld)
        rowsDroppedSincePress = std::min(mostCounted, rowsDroppedSincePress + end + 1);
    RequestRepaint();
}

void TrafficView::mousePressEvent(QMouseEvent* event)
{
    // Cleared before the base class handles the press, since it uses verticalOffset to note where
    // the press was.
    rowsDroppedSincePress = 0;
    mouseHeld = true;
    QAbstractItemView::mousePressEvent(event);
}

void TrafficView::mouseReleaseEvent(QMouseEvent* event)
{
    mouseHeld = false;
    QAbstractItemView::mouseReleaseEvent(event);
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
    // Includes a row partly visible at the bottom, and stops at the model's last row.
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
        // Selection wins over a mark, so a selected match shows the highlight colour.
        if (selected)
            painter.fillRect(rowRect, palette().brush(group, QPalette::Highlight));
        else if (lineMarks && lineMarks(index.data(TrafficModel::LineNumberRole).toULongLong()))
            painter.fillRect(rowRect, QColor(MarkedLineColour));
        const QString text = index.data(Qt::DisplayRole).toString();
        painter.setPen(selected ? palette().color(group, QPalette::HighlightedText)
                                : index.data(Qt::ForegroundRole).value<QBrush>().color());
        int width = 0;
        if (text.size() <= LongLineCharacters) {
            painter.drawText(x, rowRect.top() + metrics.ascent(), text);
            width = metrics.horizontalAdvance(text);
        } else {
            // Laying out a line of a million characters takes a second: a long line is placed by
            // the font's fixed pitch, and only what is on screen is drawn.
            const qsizetype first = std::max(0, horizontalOffset() - Margin) / characterWidth;
            // Two characters more than fit whole, to cover those cut by the left and right edges.
            const qsizetype shown = viewport()->width() / characterWidth + 2;
            painter.drawText(x + int(first) * characterWidth, rowRect.top() + metrics.ascent(),
                text.mid(first, shown));
            // Capped at half the int range, so that adding the margins later cannot overflow.
            width = int(std::min<qsizetype>(text.size() * characterWidth, INT_MAX / 2));
        }
        // Grows only from lines that have been painted, and never shrinks before a reset, so the
        // horizontal range does not jump about while scrolling.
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
    // Moves on only when the newest row was painted; paintedEnd is then the line number just after
    // it.
    if (rows > 0 && last == rows - 1)
        paintedEnd =
            model()->index(last, 0, rootIndex()).data(TrafficModel::LineNumberRole).toULongLong()
            + 1;
    // Queued, because changing the bars can scroll the view, which must not happen in the middle
    // of painting.
    if (widened)
        QMetaObject::invokeMethod(this, &TrafficView::UpdateScrollBars, Qt::QueuedConnection);
}

QString TrafficView::SelectedText(CopyForm form) const
{
    const int role =
        form == CopyForm::TimedEntries ? int(TrafficModel::TimedEntryRole) : int(Qt::DisplayRole);
    if (!model() || !selectionModel())
        return QString();
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    // Ranges come in the order they were selected; sorting puts the text in row order.
    std::sort(ranges.begin(), ranges.end());
    QString text;
    int next = 0;
    for (const auto& [top, bottom] : ranges)
        for (int row = std::max(top, next); row <= bottom; ++row) {
            // Keeps overlapping ranges from repeating rows: after 2 to 5, a range of 4 to 8 starts
            // at 6.
            next = row + 1;
            // A row whose line has just been dropped, until the next publication removes it.
            const QVariant line = model()->index(row, 0, rootIndex()).data(role);
            if (!line.isValid())
                continue;
            text += line.toString();
            text += QLatin1Char('\n');
            // Gives up whole rather than returning part of the selection; CopySelection then
            // reports the refusal.
            if (text.size() > CopyLimitCharacters)
                return QString();
        }
    return text;
}

// Adds up range heights without visiting the rows, so it stays quick when a great many are
// selected.
qsizetype TrafficView::SelectedRowCount() const
{
    qsizetype count = 0;
    if (selectionModel())
        for (const QItemSelectionRange& range : selectionModel()->selection())
            count += range.height();
    return count;
}

void TrafficView::CopySelection(CopyForm form)
{
    const QString text = SelectedText(form);
    // An empty text leaves the clipboard as it was. If rows are selected all the same, the refusal
    // is signalled with their number.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    else if (selectionModel() && selectionModel()->hasSelection())
        emit CopyRefused(SelectedRowCount());
}

void TrafficView::keyboardSearch(const QString&)
{
    // Typing starts a note; searching a million rows by their first letters would only stall.
}

// The menu belongs to parent unless the caller deletes it sooner. The copying items are enabled by
// the selection at this moment, so a menu is built for each use.
QMenu* TrafficView::CreateContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const bool selected = selectionModel() && selectionModel()->hasSelection();
    QAction* copy =
        menu->addAction(tr("Copy"), this, [this] { CopySelection(CopyForm::TimedEntries); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selected);
    QAction* copyAsShown =
        menu->addAction(tr("Copy as shown"), this, [this] { CopySelection(CopyForm::AsShown); });
    copyAsShown->setEnabled(selected);
    QAction* selectAll = menu->addAction(tr("Select All"), this, &TrafficView::selectAll);
    selectAll->setShortcut(QKeySequence::SelectAll);
    menu->addSeparator();
    menu->addAction(tr("Clear"), this, &TrafficView::ClearRequested);
    return menu;
}

void TrafficView::contextMenuEvent(QContextMenuEvent* event)
{
    // exec returns once the menu has closed, and the pointer then deletes it; otherwise menus
    // would pile up under the view until it goes.
    const std::unique_ptr<QMenu> menu(CreateContextMenu(this));
    menu->exec(event->globalPos());
}

void TrafficView::keyPressEvent(QKeyEvent* event)
{
    // Copies timed entries, like the menu's Copy item, and not the text as shown.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection(CopyForm::TimedEntries);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty())
            emit NoteTyped(text);
        event->accept();
        return;
    }
    // Keys held with Ctrl, Alt or Meta are commands, not typing, and go to the base class even
    // when they carry printable text.
    const bool command =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && IsNoteText(event->text())) {
        emit NoteTyped(event->text());
        event->accept();
        return;
    }
    // What is left, such as arrows, paging and Select All, gets the base class's handling, which
    // calls moveCursor for the cursor keys.
    QAbstractItemView::keyPressEvent(event);
}

void TrafficView::inputMethodEvent(QInputMethodEvent* event)
{
    // Text composed with dead keys or an input method starts a note like typed text.
    if (!event->commitString().isEmpty())
        emit NoteTyped(event->commitString());
    event->accept();
}
