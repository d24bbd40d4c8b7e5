// What the reader does with the traffic view: copy what is selected, by key or from its menu, and
// type, which starts a note rather than editing a line.
#include "app/TrafficView.h"

#include "record/TrafficModel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Empty text is turned away first because all_of is true of an empty range; a bare Shift press
// would otherwise start a note. One control character, such as the one Return gives, rejects the
// whole text.
bool IsNoteText(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar character) {
        return character.isPrint();
    });
}

} // namespace

QString TrafficView::SelectedText(CopyForm form) const
{
    const int role =
        form == CopyForm::TimedEntries ? int(TrafficModel::TimedEntryRole) : int(Qt::DisplayRole);
    if (!model() || !selectionModel())
        return QString();
    // Ranges come in the order they were selected and may overlap. Sorted by first row, with next
    // holding the row after the last one visited, each row is copied once: 5–8 and 2–6 become 2–6,
    // then 7–8.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    QString text;
    int next = 0;
    for (const auto& [top, bottom] : ranges)
        for (int row = std::max(top, next); row <= bottom; ++row) {
            next = row + 1;
            // A row whose line has just been dropped, until the next publication removes it.
            const QVariant line = model()->index(row, 0, rootIndex()).data(role);
            if (!line.isValid())
                continue;
            text += line.toString();
            text += QLatin1Char('\n');
            // Checked row by row, so a huge selection stops just past the limit instead of being
            // built whole. The empty result is what CopySelection takes as a refusal.
            if (text.size() > CopyLimitCharacters)
                return QString();
        }
    return text;
}

qsizetype TrafficView::SelectedRowCount() const
{
    qsizetype count = 0;
    if (selectionModel())
        for (const QItemSelectionRange& range : selectionModel()->selection())
            count += range.height();
    return count;
}

// Empty text means two things here: with nothing selected the call does nothing, with a selection
// it reports the refusal. Either way the clipboard keeps what it held.
void TrafficView::CopySelection(CopyForm form)
{
    const QString text = SelectedText(form);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    else if (selectionModel() && selectionModel()->hasSelection())
        emit CopyRefused(SelectedRowCount());
}

void TrafficView::keyboardSearch(const QString&)
{
    // Typing starts a note; searching a million rows by their first letters would only stall.
}

// Whether the copy entries are enabled is settled here, once, so the menu has to be made anew for
// each showing.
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
    // exec returns only when the menu has closed, so the menu outlives its use and goes at the end
    // of this handler.
    const std::unique_ptr<QMenu> menu(CreateContextMenu(this));
    menu->exec(event->globalPos());
}

void TrafficView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelection(CopyForm::TimedEntries);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // Pasted text skips IsNoteText, so line breaks in it reach whoever receives NoteTyped.
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty())
            emit NoteTyped(text);
        event->accept();
        return;
    }
    // Alt with a letter can still carry printable text, so the modifiers are tested as well. Shift
    // is left out, or capitals would start no note.
    const bool command =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && IsNoteText(event->text())) {
        emit NoteTyped(event->text());
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

// During composition the commit string is empty, so only finished text is emitted.
void TrafficView::inputMethodEvent(QInputMethodEvent* event)
{
    // Text composed with dead keys or an input method starts a note like typed text.
    if (!event->commitString().isEmpty())
        emit NoteTyped(event->commitString());
    event->accept();
}
