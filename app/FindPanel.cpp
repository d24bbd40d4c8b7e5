#include "app/FindPanel.h"

#include "app/HandlerGuard.h"
#include "app/WindowUi.h"
#include "record/TrafficModel.h"
#include "record/TrafficSearch.h"
#include "app/TrafficView.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QShortcut>

FindPanel::FindPanel(QMainWindow* window, const WindowUi& windowUi, TrafficModel* trafficModel)
    : QObject(window)
    , ui(windowUi)
    , model(trafficModel)
    , search(new TrafficSearch(trafficModel, this))
{
    auto* open = new QShortcut(QKeySequence::Find, window);
    open->setContext(Qt::WindowShortcut);
    BindGuarded(window, open, &QShortcut::activated, this, [this] { Open(); });
    BindGuarded(window, ui.edtFind, &QLineEdit::textChanged, this, [this] { Restart(); });
    for (QCheckBox* option : { ui.chkFindCase, ui.chkFindBytes })
        BindGuarded(window, option, &QCheckBox::toggled, this, [this] { Restart(); });
    BindGuarded(window, ui.chkFindFilter, &QCheckBox::toggled, this,
        [this](bool only) { ShowOnlyMatches(only); });
    for (QWidget* control : std::initializer_list<QWidget*> {
             ui.edtFind, ui.chkFindCase, ui.chkFindBytes, ui.chkFindFilter })
        control->installEventFilter(this);
    BindGuarded(window, search, &TrafficSearch::Changed, this, [this] {
        ShowCount();
        ui.reDataInOut->viewport()->update();
    });
    BindGuarded(window, search, &TrafficSearch::CurrentChosen, this,
        [this](std::uint64_t line) { GoTo(line); });
    ui.reDataInOut->SetLineMarks([this](std::uint64_t line) { return search->IsMatch(line); });
}

void FindPanel::Open()
{
    const bool wasOpen = ui.findBar->isVisible();
    ui.findBar->show();
    ui.edtFind->setFocus(Qt::ShortcutFocusReason);
    ui.edtFind->selectAll();
    if (!wasOpen)
        Restart();
}

void FindPanel::Close()
{
    ShowOnlyMatches(false);
    search->Stop();
    ui.findBar->hide();
    ui.reDataInOut->setFocus(Qt::OtherFocusReason);
}

void FindPanel::Restart()
{
    if (!ui.findBar->isVisible() || ui.edtFind->text().isEmpty()) {
        ShowOnlyMatches(false);
        search->Stop();
        return;
    }
    FindQuery query;
    query.matchCase = ui.chkFindCase->isChecked();
    query.bytes = ui.chkFindBytes->isChecked();
    // A byte pattern is read as the send box reads a message, a character a byte; the lines'
    // text is ASCII and notes are UTF-8.
    const QByteArray text =
        query.bytes ? ui.edtFind->text().toLatin1() : ui.edtFind->text().toUtf8();
    query.text.assign(text.constData(), std::size_t(text.size()));
    search->Start(query, TopLine());
    ShowOnlyMatches(ui.chkFindFilter->isChecked());
}

void FindPanel::ShowOnlyMatches(bool only)
{
    only = only && search->Active();
    if (only == model->ShowsOnlyChosen())
        return;
    const bool readOn = TopLineShown() != onlyMatchesTop || search->Current() != onlyMatchesCurrent;
    const Place place = only || readOn ? Remember() : beforeOnlyMatches;
    search->ShowOnlyMatches(only);
    Return(place);
    if (only) {
        beforeOnlyMatches = place;
        onlyMatchesTop = TopLineShown();
        onlyMatchesCurrent = search->Current();
    }
}

std::optional<std::uint64_t> FindPanel::TopLineShown() const
{
    const QModelIndex top = model->index(ui.reDataInOut->TopRow(), 0);
    if (!top.isValid())
        return std::nullopt;
    return top.data(TrafficModel::LineNumberRole).toULongLong();
}

FindPanel::Place FindPanel::Remember() const
{
    TrafficView* view = ui.reDataInOut;
    Place place;
    place.followsNewest = view->FollowsNewest();
    const int top = view->TopRow();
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
    TrafficView* view = ui.reDataInOut;
    // The rows were made anew, and the selection with them: the current match is selected again,
    // as going to it had left it.
    if (const std::optional<std::uint64_t> current = search->Current())
        if (const std::optional<int> row = model->RowOfLine(*current))
            view->selectionModel()->setCurrentIndex(view->model()->index(*row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (place.followsNewest)
        view->FollowNewest();
    else if (place.line)
        view->PlaceRow(model->RowAtOrAfter(*place.line), place.fromTop);
}

std::uint64_t FindPanel::TopLine() const
{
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
    if (const std::optional<int> row = model->RowOfLine(line))
        ui.reDataInOut->GoToRow(*row);
}

void FindPanel::ShowCount()
{
    QString text;
    if (search->Active()) {
        const std::size_t count = search->Count();
        if (const std::optional<std::size_t> index = search->CurrentIndex())
            text = QStringLiteral("%1 of %2").arg(*index + 1).arg(count);
        else if (count != 0)
            text = QStringLiteral("%1 matches").arg(count);
        else if (!search->Searching())
            text = QStringLiteral("no match");
    }
    ui.lblFindCount->setText(text);
}

bool FindPanel::eventFilter(QObject* watched, QEvent* event)
{
    // F3 in the bar is the next match, not the window's quick-send key: claimed before any
    // shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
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
