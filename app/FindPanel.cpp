/*
 * Looks for a typed pattern in the traffic and steers the view to the matches. A change of the
 * pattern, Case or Bytes ends in Restart, which hands a query to the search; the search's signals
 * then refresh the count and the marks and move the view. Keys pressed in the bar's controls reach
 * Step or Close through eventFilter. Narrowing to the matches changes the rows, so ShowOnlyMatches
 * works out the reader's place first and returns to it afterwards.
 */
#include "app/FindPanel.h"

#include "app/HandlerGuard.h"
#include "record/TrafficModel.h"
#include "record/TrafficSearch.h"
#include "app/TrafficView.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QShortcut>

FindPanel::FindPanel(
    QWidget* window, TrafficView* trafficView, TrafficModel* trafficModel, const QFont& patternFont)
    : view(trafficView)
    , model(trafficModel)
    , search(new TrafficSearch(trafficModel, this))
{
    // Build comes first: the control pointers bound below are null until it has run.
    Build(patternFont);
    // The shortcut belongs to the window because one owned by this panel would not fire while the
    // panel is hidden.
    auto* open = new QShortcut(QKeySequence::Find, window);
    open->setContext(Qt::WindowShortcut);
    BindGuarded(this, open, &QShortcut::activated, this, [this] { Open(); });
    BindGuarded(this, pattern, &QLineEdit::textChanged, this, [this] { Restart(); });
    for (QCheckBox* option : { matchCase, bytes })
        BindGuarded(this, option, &QCheckBox::toggled, this, [this] { Restart(); });
    BindGuarded(
        this, onlyMatches, &QCheckBox::toggled, this, [this](bool only) { ShowOnlyMatches(only); });
    for (QWidget* control :
        std::initializer_list<QWidget*> { pattern, matchCase, bytes, onlyMatches })
        control->installEventFilter(this);
    // The marks are drawn by the view, so a change in the matches needs a repaint of its viewport
    // as well as a new count.
    BindGuarded(this, search, &TrafficSearch::Changed, this, [this] {
        ShowCount();
        view->viewport()->update();
    });
    BindGuarded(this, search, &TrafficSearch::CurrentChosen, this,
        [this](std::uint64_t line) { GoTo(line); });
    // The callback uses this panel and its search, so the view must not call it once the panel is
    // gone.
    view->SetLineMarks([this](std::uint64_t line) { return search->IsMatch(line); });
}

void FindPanel::Build(const QFont& patternFont)
{
    setObjectName(QStringLiteral("findBar"));
    pattern = new QLineEdit;
    pattern->setObjectName(QStringLiteral("edtFind"));
    pattern->setFont(patternFont);
    pattern->setPlaceholderText(QStringLiteral("Find: Enter next, Shift+Enter previous"));
    pattern->setToolTip(
        QStringLiteral("Text as the lines show it; with Bytes, bytes as Data To Send takes them "
                       "({0D 0A} or [13 10]). Enter or F3: next match; Shift+Enter or Shift+F3: "
                       "previous; Esc closes the bar"));
    matchCase = new QCheckBox(QStringLiteral("Case"));
    matchCase->setObjectName(QStringLiteral("chkFindCase"));
    matchCase->setToolTip(QStringLiteral("Letters match only in the case typed"));
    bytes = new QCheckBox(QStringLiteral("Bytes"));
    bytes->setObjectName(QStringLiteral("chkFindBytes"));
    bytes->setToolTip(
        QStringLiteral("Find the bytes the pattern stands for, whatever each line's mode"));
    onlyMatches = new QCheckBox(QStringLiteral("Only matches"));
    onlyMatches->setObjectName(QStringLiteral("chkFindFilter"));
    onlyMatches->setToolTip(
        QStringLiteral("Show only the matching lines while the bar is open; lines that come and "
                       "match are shown too"));
    count = new QLabel;
    count->setObjectName(QStringLiteral("lblFindCount"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pattern, 1);
    layout->addWidget(matchCase);
    layout->addWidget(bytes);
    layout->addWidget(onlyMatches);
    layout->addWidget(count);
    hide();
}

void FindPanel::Open()
{
    // Read before show, which changes the answer. A bar opened again searches anew for the pattern
    // it kept; one already open keeps its search and its current match.
    const bool wasOpen = isVisible();
    show();
    pattern->setFocus(Qt::ShortcutFocusReason);
    pattern->selectAll();
    if (!wasOpen)
        Restart();
}

void FindPanel::Close()
{
    // The full list comes back before the search stops, because the place to return to is worked
    // out from the search's current match.
    ShowOnlyMatches(false);
    search->Stop();
    hide();
    view->setFocus(Qt::OtherFocusReason);
}

void FindPanel::Restart()
{
    // A hidden bar or an empty pattern means no search, so every line is shown again.
    if (!isVisible() || pattern->text().isEmpty()) {
        ShowOnlyMatches(false);
        search->Stop();
        return;
    }
    FindQuery query;
    query.matchCase = matchCase->isChecked();
    query.bytes = bytes->isChecked();
    // A byte pattern is read as the send box reads a message, a character a byte; the lines'
    // text is ASCII and notes are UTF-8.
    const QByteArray text = query.bytes ? pattern->text().toLatin1() : pattern->text().toUtf8();
    query.text.assign(text.constData(), std::size_t(text.size()));
    search->Start(query, TopLine());
    // Must follow Start: without an active search, ShowOnlyMatches takes the request as one for
    // every line.
    ShowOnlyMatches(onlyMatches->isChecked());
}

void FindPanel::ShowOnlyMatches(bool only)
{
    only = only && search->Active();
    // Leaving here when nothing changes also keeps the place saved at the first narrowing from
    // being overwritten.
    if (only == model->ShowsOnlyChosen())
        return;
    const bool readOn = TopLineShown() != onlyMatchesTop || search->Current() != onlyMatchesCurrent;
    const Place place = only || readOn ? Remember() : beforeOnlyMatches;
    search->ShowOnlyMatches(only);
    Return(place);
    if (only) {
        beforeOnlyMatches = place;
        // Taken after Return, so that they record what the narrowed view settled on, which is what
        // the next switch compares with.
        onlyMatchesTop = TopLineShown();
        onlyMatchesCurrent = search->Current();
    }
}

std::optional<std::uint64_t> FindPanel::TopLineShown() const
{
    const QModelIndex top = model->index(view->TopRow(), 0);
    if (!top.isValid())
        return std::nullopt;
    return top.data(TrafficModel::LineNumberRole).toULongLong();
}

FindPanel::Place FindPanel::Remember() const
{
    Place place;
    place.followsNewest = view->FollowsNewest();
    const int top = view->TopRow();
    // The match counts as on screen from the top row up to, but not including, top plus the
    // visible rows. With top 40 and 20 visible rows, a match in row 45 is kept 5 rows from the
    // top, while one in row 60 gives way to the top line.
    if (const std::optional<std::uint64_t> current = search->Current())
        if (const std::optional<int> row = model->RowOfLine(*current);
            row && *row >= top && *row < top + view->VisibleRows()) {
            place.line = *current;
            place.fromTop = *row - top;
            return place;
        }
    place.line = TopLineShown();
    return place;
}

void FindPanel::Return(const Place& place)
{
    // The rows were made anew, and the selection with them: the current match is selected again,
    // as going to it had left it.
    if (const std::optional<std::uint64_t> current = search->Current())
        if (const std::optional<int> row = model->RowOfLine(*current))
            view->selectionModel()->setCurrentIndex(view->model()->index(*row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Making a row current can scroll an item view, so the position is set after the selection.
    // The remembered line may be missing from the narrowed list, hence the row at or after it;
    // with no line remembered, the position is left alone.
    if (place.followsNewest)
        view->FollowNewest();
    else if (place.line)
        view->PlaceRow(model->RowAtOrAfter(*place.line), place.fromTop);
}

std::uint64_t FindPanel::TopLine() const
{
    // With no row at the top, as in an empty view, the search starts from the model's first line
    // number.
    return TopLineShown().value_or(model->FirstLineNumber());
}

void FindPanel::Step(bool forward)
{
    if (!search->Active())
        return;
    if (const std::optional<std::uint64_t> line = search->Step(forward, TopLine()))
        GoTo(*line);
}

void FindPanel::GoTo(std::uint64_t line)
{
    // A line without a row in the model is passed over and the view stays where it is.
    if (const std::optional<int> row = model->RowOfLine(line))
        view->GoToRow(*row);
}

void FindPanel::ShowCount()
{
    QString text;
    if (search->Active()) {
        const std::size_t count = search->Count();
        // The index counts from zero, so index 2 among 17 matches reads "3 of 17". While a search
        // is still running with nothing found, the text stays empty rather than claiming "no
        // match" too early.
        if (const std::optional<std::size_t> index = search->CurrentIndex())
            text = QStringLiteral("%1 of %2").arg(*index + 1).arg(count);
        else if (count != 0)
            text = QStringLiteral("%1 matches").arg(count);
        else if (!search->Searching())
            text = QStringLiteral("no match");
    }
    count->setText(text);
}

bool FindPanel::eventFilter(QObject* watched, QEvent* event)
{
    // F3 in the bar is the next match, not the window's quick-send key: claimed before any
    // shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
        // Once accepted here, the key arrives again as an ordinary KeyPress and is handled as a
        // step below.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only Shift is tested, so the keypad's Enter, which carries a modifier of its own, still
    // steps forward.
    const bool backwards = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Escape:
        // Taken here, so that the window's Esc (which stops a repeat run) waits for a key of its
        // own.
        Close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        Step(!backwards);
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
