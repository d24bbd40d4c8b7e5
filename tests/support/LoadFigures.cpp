#include "LoadFigures.h"

#include "conversions/TrafficLine.h"
#include "record/TrafficModel.h"

#include <QDir>
#include <QTest>
#include <sys/resource.h>

qint64 LoadBytes()
{
    const QByteArray configured = qgetenv("TESTER_LOAD_MB");
    return (configured.isEmpty() ? 50 : configured.toLongLong()) * 1024 * 1024;
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

qint64 CpuMsWhileWaiting(int ms)
{
    const auto cpuMs = [] {
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const qint64 before = cpuMs();
    QTest::qWait(ms);
    return cpuMs() - before;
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
