/*
 * Supplies the measurements of load tests: the size of a flood, open descriptors, CPU time spent
 * while waiting, and a tap on received lines. The tap starts from the model's end line number, so
 * rows already there are passed over; insertions and resets both lead to Take, which checks the
 * numbering and decodes.
 */
#include "LoadFigures.h"

#include "WindowDriver.h"

#include "conversions/TrafficLine.h"
#include "record/TrafficModel.h"

#include <QDir>
#include <QTest>

qint64 LoadBytes()
{
    const QByteArray configured = qgetenv("TESTER_LOAD_MB");
    // A setting that is not a number counts as 0, not as 50.
    return (configured.isEmpty() ? 50 : configured.toLongLong()) * 1024 * 1024;
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

qint64 CpuMsWhileWaiting(int ms)
{
    const qint64 before = ProcessCpuMs();
    QTest::qWait(ms);
    return ProcessCpuMs() - before;
}

ReceivedLineTap::ReceivedLineTap(const TrafficModel& trafficModel)
    : model(trafficModel)
    , nextLine(trafficModel.EndLineNumber())
{
    connect(&model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { Take(first, last); });
    connect(
        &model, &QAbstractItemModel::modelReset, this, [this] { Take(0, model.rowCount() - 1); });
}

void ReceivedLineTap::Take(int firstRow, int lastRow)
{
    for (int row = firstRow; row <= lastRow; ++row) {
        const QModelIndex index = model.index(row, 0);
        const std::uint64_t number = index.data(TrafficModel::LineNumberRole).toULongLong();
        // After a reset, the rows already seen come again.
        if (number < nextLine)
            continue;
        gap = gap || number != nextLine;
        nextLine = number + 1;
        if (TrafficLineKind(index.data(TrafficModel::KindRole).toInt())
            == TrafficLineKind::Received)
            shown.Decode(index.data(Qt::DisplayRole).toString().toStdString());
    }
}
