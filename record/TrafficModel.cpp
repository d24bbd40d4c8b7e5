/*
 * Presents the kept traffic lines to Qt views as rows, and lets the line store run ahead of what
 * the views have been told. Append puts a line into the store at once, while Publish later
 * compares the store's number range with that of the rows and announces the difference as a reset,
 * a removal at the top or an insertion at the bottom. Line numbers stay fixed while rows shift, so
 * lookups convert between the two, by subtraction when every line is a row and by binary search in
 * the ascending chosen numbers otherwise.
 */
#include "record/TrafficModel.h"

TrafficModel::TrafficModel(std::size_t lineCap, std::size_t byteBudget, QObject* parent)
    : QAbstractListModel(parent)
    , lines(lineCap, byteBudget)
{
    publishTimer.setSingleShot(true);
    publishTimer.setTimerType(Qt::PreciseTimer);
    publishTimer.setInterval(PublishDelayMs);
    connect(&publishTimer, &QTimer::timeout, this, &TrafficModel::Publish);
}

// The push may drop old lines whose rows still stand until the next publication; KeptLineOf covers
// that gap. Inside a batch the first line sets the timer and later ones leave it alone, so a
// steady flood cannot keep postponing the publication.
void TrafficModel::Append(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style)
{
    lines.Push(bytes, style);
    if (openBatches == 0)
        Publish();
    else if (!publishTimer.isActive())
        publishTimer.start();
}

void TrafficModel::Clear()
{
    lines.Clear();
    Publish();
}

void TrafficModel::SetStampMode(StampMode mode)
{
    if (mode == stampMode)
        return;
    stampMode = mode;
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), { Qt::DisplayRole });
}

void TrafficModel::Publish()
{
    // A publication outside the timer also covers the lines the timer was waiting for.
    publishTimer.stop();
    const TrafficRows::Change change = rows.Plan(lines.First(), lines.End());
    if (change.restart) {
        beginResetModel();
        rows.Restart(lines.First(), lines.End());
        // The narrowing itself stays on, so the model has no rows until ShowOnly or ShowAlso
        // brings new numbers or ShowAll ends it.
        chosen.clear();
        endResetModel();
        emit LinesRestarted();
        return;
    }
    if (change.droppedAtTop != 0) {
        // Chosen numbers below the store's first line are the rows to go: with 3, 7 and 12 chosen
        // and 8 now the oldest line, two rows leave.
        const std::size_t droppedRows = onlyChosen
            ? std::size_t(
                std::lower_bound(chosen.begin(), chosen.end(), lines.First()) - chosen.begin())
            : std::size_t(change.droppedAtTop);
        // Dropped lines may include no chosen one; the range would then end at row -1, which Qt
        // does not accept.
        if (droppedRows != 0)
            beginRemoveRows(QModelIndex(), 0, int(droppedRows - 1));
        rows.DropAtTop(change.droppedAtTop);
        if (onlyChosen)
            chosen.erase(chosen.begin(), chosen.begin() + std::ptrdiff_t(droppedRows));
        if (droppedRows != 0)
            endRemoveRows();
        emit LinesDropped();
    }
    if (change.addedAtBottom != 0) {
        // Chosen lines become rows as they are chosen (ShowAlso), not as they come.
        if (onlyChosen) {
            rows.AddAtBottom(change.addedAtBottom);
        } else {
            const int firstNew = int(rows.Count());
            // Qt takes the last row inclusively: three lines added to five rows are rows 5 to 7.
            beginInsertRows(QModelIndex(), firstNew, int(firstNew + change.addedAtBottom - 1));
            rows.AddAtBottom(change.addedAtBottom);
            endInsertRows();
        }
        emit LinesAdded();
    }
}

void TrafficModel::ShowOnly(const std::deque<std::uint64_t>& numbers)
{
    beginResetModel();
    onlyChosen = true;
    chosen.clear();
    const auto from = std::lower_bound(numbers.begin(), numbers.end(), FirstLineNumber());
    const auto to = std::lower_bound(from, numbers.end(), rows.End());
    chosen.assign(from, to);
    endResetModel();
}

void TrafficModel::ShowAlso(const std::deque<std::uint64_t>& numbers)
{
    if (!onlyChosen)
        return;
    // Only numbers past the last chosen one are added, and only published ones. With 4 and 9
    // chosen, rows ending before 12 and 4, 9, 11, 15 passed in, 11 becomes row 2 and 15 needs a
    // later call.
    const std::uint64_t after = chosen.empty() ? FirstLineNumber() : chosen.back() + 1;
    const auto from = std::lower_bound(numbers.begin(), numbers.end(), after);
    const auto to = std::lower_bound(from, numbers.end(), rows.End());
    if (from == to)
        return;
    const int firstNew = int(chosen.size());
    beginInsertRows(QModelIndex(), firstNew, int(firstNew + (to - from) - 1));
    chosen.insert(chosen.end(), from, to);
    endInsertRows();
}

void TrafficModel::ShowAll()
{
    if (!onlyChosen)
        return;
    beginResetModel();
    onlyChosen = false;
    // Given back, not just emptied: a million chosen lines hold 8 MB.
    std::deque<std::uint64_t>().swap(chosen);
    endResetModel();
}

std::optional<std::uint64_t> TrafficModel::KeptLineOf(int row) const
{
    if (row < 0 || std::size_t(row) >= (onlyChosen ? chosen.size() : rows.Count()))
        return std::nullopt;
    const std::uint64_t number =
        onlyChosen ? chosen[std::size_t(row)] : rows.LineOf(std::size_t(row));
    // The store finds a record by number modulo capacity, so asking for a dropped line could read
    // a newer line's record. Such a row gives empty data instead.
    if (number < lines.First())
        return std::nullopt;
    return number;
}

std::optional<int> TrafficModel::RowOfLine(std::uint64_t number) const
{
    if (number < FirstLineNumber() || number >= rows.End())
        return std::nullopt;
    if (!onlyChosen)
        return int(number - rows.First());
    const auto at = std::lower_bound(chosen.begin(), chosen.end(), number);
    if (at == chosen.end() || *at != number)
        return std::nullopt;
    return int(at - chosen.begin());
}

int TrafficModel::RowAtOrAfter(std::uint64_t number) const
{
    if (onlyChosen)
        return int(std::lower_bound(chosen.begin(), chosen.end(), number) - chosen.begin());
    return int(std::clamp(number, rows.First(), rows.End()) - rows.First());
}

QString TrafficModel::LineText(std::uint64_t number) const
{
    // Both text methods share this one mutable buffer, so although const they must not run on two
    // threads at once.
    lines.Format(number, formatted, stampMode);
    return QString::fromUtf8(formatted.data(), qsizetype(formatted.size()));
}

QString TrafficModel::TimedEntryText(std::uint64_t number) const
{
    lines.FormatTimedEntry(number, formatted);
    return QString::fromUtf8(formatted.data(), qsizetype(formatted.size()));
}

int TrafficModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(onlyChosen ? chosen.size() : rows.Count());
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    const std::optional<std::uint64_t> number = KeptLineOf(index.row());
    if (!number || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return LineText(*number);
    case ColourRole:
        return uint(lines.Colour(*number));
    case KindRole:
        return int(lines.Kind(*number));
    case LineNumberRole:
        return qulonglong(*number);
    case TimedEntryRole:
        return TimedEntryText(*number);
    default:
        return QVariant();
    }
}

Qt::ItemFlags TrafficModel::flags(const QModelIndex& index) const
{
    // A record of the traffic: lines can be selected and copied, never edited.
    return QAbstractListModel::flags(index) & ~Qt::ItemIsEditable;
}

TrafficModel::Batch::Batch(TrafficModel& model)
    : model(model)
{
    ++model.openBatches;
}

TrafficModel::Batch::~Batch()
{
    // Batches may nest; the last one to close makes sure unpublished lines have a timer running,
    // without restarting one already under way.
    if (--model.openBatches == 0 && !model.UpToDate() && !model.publishTimer.isActive())
        model.publishTimer.start();
}
