#pragma once

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>

class QMenu;

// The traffic view: one row per line of its model, painted only where visible, in the line's
// colour (TrafficModel::ColourRole) and the view's (fixed-pitch) font, so that a million lines
// cost nothing to show. Rows are selected whole and copied as text: with each line's time and
// direction, or as shown. The view follows the newest row unless the reader has scrolled away
// from it; then the rows being read stay in place while older rows go.
// Typing into it does not edit it: the text typed is handed on as the start of a note.
class TrafficView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit TrafficView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

    // The most text a copy may take: more would hold the window and hundreds of megabytes.
    static constexpr qsizetype CopyLimitCharacters = 128 * 1024 * 1024;
    // How often the view is repainted at most while rows come and go.
    static constexpr int FrameMs = 16;

    // What a copy gives of each line: its log entry without the date (the model's TimedEntryRole),
    // so that pasted lines still say which way they went; or the line as the view shows it.
    enum class CopyForm { TimedEntries, AsShown };
    // The selected lines, oldest first, each ended by a line feed; nothing when they would be more
    // than CopyLimitCharacters.
    QString SelectedText(CopyForm form) const;
    void CopySelection(CopyForm form);
    qsizetype SelectedRowCount() const;
    void keyboardSearch(const QString& search) override;
    // The menu the view offers on a right click: Copy, Copy as shown, Select All, Clear.
    QMenu* CreateContextMenu(QWidget* parent);
    // The line number (the model's LineNumberRole) after the newest row painted so far.
    qulonglong PaintedEnd() const { return paintedEnd; }
    // The rows the viewport shows, the last one perhaps only in part.
    int VisibleRows() const;
    // The first row the viewport shows.
    int TopRow() const;
    // Rows whose line number marked gives are painted on a background of their own.
    void SetLineMarks(std::function<bool(std::uint64_t)> marked);
    // Makes the row current and the only one selected, brings it to the middle of the view unless
    // it is shown, and keeps it in place as new rows come.
    void GoToRow(int row);
    // Whether the view follows the newest row.
    bool FollowsNewest() const { return followNewest; }
    // Shows row fromTop rows below the top of the viewport, as far as the rows allow, and keeps it
    // in place as new rows come.
    void PlaceRow(int row, int fromTop);
    // Shows the newest row, and each newer one as it comes.
    void FollowNewest();

signals:
    // The user typed text (or pasted it) into the view.
    void NoteTyped(const QString& text);
    void ClearRequested();
    // The selection was too large to copy.
    void CopyRefused(qsizetype lines);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Room between the view's edge and the text.
    static constexpr int Margin = 3;

    int RowHeight() const;
    int RowAt(int y) const;
    // Sets both scroll bars' ranges from the rows and the widest line seen, keeping the rows being
    // read in place or following the newest.
    void UpdateScrollBars();
    // Repaints now, or when a frame has passed since the last paint: rows change with every drain
    // of a flood, far more often than anyone can see.
    void RequestRepaint();

    bool followNewest = true;
    bool updatingScrollBars = false;
    // Between the model's announcing that rows go and their going: what the base class scrolls to
    // meanwhile (a current row moved off the dropped ones) is not the reader's doing.
    bool removingRows = false;
    // Rows dropped at the top since the mouse was last pressed. Content coordinates count them, so
    // that the point where a drag selection began stays on its line while older lines go.
    int rowsDroppedSincePress = 0;
    bool mouseHeld = false;
    // Rows dropped above since the scroll bars were last set: the rows being read moved up by so
    // many.
    int rowsDroppedAbove = 0;
    // The widest line painted since the view was emptied, in pixels. The range of the horizontal
    // scroll bar grows to it, so that a long line scrolls into view once it has been seen.
    int widestLine = 0;
    qulonglong paintedEnd = 0;
    std::function<bool(std::uint64_t)> lineMarks;
    QElapsedTimer sinceLastPaint;
    QTimer repaintTimer;
};
