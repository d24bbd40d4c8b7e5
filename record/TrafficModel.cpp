#include "record/TrafficModel.h"

#include <QBrush>
#include <QColor>

TrafficModel::TrafficModel(std::size_t lineCap, std::size_t byteBudget, QObject* parent)
    : QAbstractListModel(parent)
    , lines(lineCap, byteBudget)
{
    publishTimer.setSingleShot(true);
    publishTimer.setTimerType(Qt::PreciseTimer);
    publishTimer.setInterval(PublishDelayMs);
    connect(&publishTimer, &QTimer::timeout, this, &TrafficModel::Publish);
}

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

void TrafficModel::Publish()
{
    publishTimer.stop();
    const TrafficRows::Change change = rows.Plan(lines.First(), lines.End());
    if (change.restart) {
        beginResetModel();
        rows.Restart(lines.First(), lines.End());
        endResetModel();
        return;
    }
    if (change.droppedAtTop != 0) {
        beginRemoveRows(QModelIndex(), 0, int(change.droppedAtTop - 1));
        rows.DropAtTop(change.droppedAtTop);
        endRemoveRows();
    }
    if (change.addedAtBottom != 0) {
        const int firstNew = int(rows.Count());
        beginInsertRows(QModelIndex(), firstNew, int(firstNew + change.addedAtBottom - 1));
        rows.AddAtBottom(change.addedAtBottom);
        endInsertRows();
    }
}

std::optional<std::uint64_t> TrafficModel::KeptLineOf(int row) const
{
    if (row < 0 || std::size_t(row) >= rows.Count())
        return std::nullopt;
    const std::uint64_t number = rows.LineOf(std::size_t(row));
    if (number < lines.First())
        return std::nullopt;
    return number;
}

std::optional<int> TrafficModel::RowOfLine(std::uint64_t number) const
{
    if (number < FirstLineNumber() || number >= rows.End())
        return std::nullopt;
    return int(number - rows.First());
}

QString TrafficModel::LineText(std::uint64_t number) const
{
    lines.Format(number, formatted);
    return QString::fromUtf8(formatted.data(), qsizetype(formatted.size()));
}

QString TrafficModel::TimedEntryText(std::uint64_t number) const
{
    lines.FormatTimedEntry(number, formatted);
    return QString::fromUtf8(formatted.data(), qsizetype(formatted.size()));
}

int TrafficModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.Count());
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    const std::optional<std::uint64_t> number = KeptLineOf(index.row());
    if (!number || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return LineText(*number);
    case Qt::ForegroundRole:
        return QBrush(QColor::fromRgba(lines.Colour(*number)));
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
    if (--model.openBatches == 0 && !model.UpToDate() && !model.publishTimer.isActive())
        model.publishTimer.start();
}
