// Floods the tester over a pseudo-terminal and over TCP on the loopback address and compares how
// fast it is done with the flood (every line read, a row of the view and painted) with a plain
// reading loop in the same run. Prints one table.
#include "conversions/TrafficLogEntry.h"
#include "app/PlimtorTesterForm.h"
#include "links/SerialController.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"
#include "tests/support/FloodPeer.h"
#include "tests/support/OpenFiles.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/ShownBytes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr int LineLength = 64;

// A control or working object of the window, found by its object name.
template <typename Object> Object& Named(const TfrmRS232Tester& window, const char* name)
{
    auto* object = window.findChild<Object*>(QLatin1String(name));
    if (!object)
        qFatal("the window has no %s", name);
    return *object;
}

// What the benchmark reads of the window while a flood runs, looked up once: a lookup in the
// millisecond check would be measured with the window's own work.
struct WindowParts
{
    explicit WindowParts(const TfrmRS232Tester& window)
        : record(Named<TrafficRecord>(window, "trafficRecord"))
        , view(Named<TrafficView>(window, "reDataInOut"))
    {
    }
    // Whether every line shown is a row of the view, and the newest of them has been painted.
    bool ShowsNewest() const
    {
        return record.ModelComplete() && view.PaintedEnd() == record.Model()->EndLineNumber();
    }

    const TrafficRecord& record;
    const TrafficView& view;
};

// The flood: 64-byte text lines ending in CR LF (or every byte value, for binary data), from a
// 64 KiB block sent over and over, so that the benchmark's own memory stays small next to the
// tester's.
struct Flood
{
    FloodPattern pattern = FloodPattern::TextLines(LineLength);
    qint64 size = 0;
    explicit Flood(qint64 bytes, FloodPattern used = FloodPattern::TextLines(LineLength))
        : pattern(std::move(used))
        , size(bytes - bytes % pattern.block.size())
    {
    }
};

double ThreadCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakResidentMegabytes()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Both readers' clocks start when the writer is let go, so that neither gets bytes the link
// buffered before its clock ran.
void AwaitStart(const std::atomic<bool>& start)
{
    while (!start.load())
        std::this_thread::yield();
}

qint64 SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When the writer of the flood under way handed its last byte to the kernel.
std::atomic<qint64> lastByteWrittenNs { 0 };

void WriteWholeFlood(int descriptor, const Flood& flood)
{
    WriteFlood(descriptor, flood.pattern, flood.size);
    lastByteWrittenNs = SteadyNanoseconds();
}

// Floods the first client of the server from a thread of its own, once start is set.
std::thread FloodFirstClient(
    LoopbackServer& server, const Flood& flood, const std::atomic<bool>& start)
{
    return std::thread([&server, &flood, &start] {
        const int client = server.Accept();
        AwaitStart(start);
        WriteWholeFlood(client, flood);
        ::shutdown(client, SHUT_WR);
        char drain[256];
        while (::read(client, drain, sizeof drain) > 0) { }
        ::close(client);
    });
}

double PlainReadSeconds(int descriptor, qint64 expected, std::atomic<bool>& start)
{
    QElapsedTimer clock;
    clock.start();
    start = true;
    qint64 received = 0;
    std::vector<char> buffer(65536);
    while (received < expected) {
        const ssize_t result = ::read(descriptor, buffer.data(), buffer.size());
        if (result <= 0)
            break;
        received += result;
    }
    return clock.nsecsElapsed() / 1e9;
}

double PtyBaselineSeconds(const Flood& flood)
{
    PseudoTerminal pair;
    termios settings {};
    tcgetattr(pair.Slave(), &settings);
    cfmakeraw(&settings);
    tcsetattr(pair.Slave(), TCSANOW, &settings);
    std::atomic<bool> start = false;
    std::thread writer([&] {
        AwaitStart(start);
        WriteFlood(pair.Master(), flood.pattern, flood.size);
    });
    const double seconds = PlainReadSeconds(pair.Slave(), flood.size, start);
    writer.join();
    return seconds;
}

double TcpBaselineSeconds(const Flood& flood)
{
    LoopbackServer server;
    std::atomic<bool> start = false;
    std::thread writer = FloodFirstClient(server, flood, start);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(server.Port()));
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const double seconds = PlainReadSeconds(client, flood.size, start);
    ::close(client);
    writer.join();
    return seconds;
}

struct Measurement
{
    double readSeconds = 0;
    double doneSeconds = 0;
    double newestVisibleMs = 0;
    double cpuSeconds = 0;
    double idleCpuMs = 0;
    double lateMaxMs = 0;
    double lateP99Ms = 0;
    quint64 linesShown = 0;
    quint64 bytesShown = 0;
    bool rowsInOrder = false;
};

// Lets the writer go and runs the event loop until the tester is done with the flood: every byte
// but the last (a lone LF that waits for the 300 ms pause) shown, every line a row of the view,
// and the newest row painted. A 10 ms UI timer is timed meanwhile; afterwards the CPU the window
// takes in a quiet 200 ms tells whether it is idle again.
Measurement Drain(TfrmRS232Tester& window, const Flood& flood, std::atomic<bool>& start)
{
    const WindowParts parts(window);
    const quint64 linesBefore = parts.record.ReceivedLinesShown();
    const quint64 bytesBefore = parts.record.ReceivedBytesShown();
    Measurement result;
    QList<double> lateness;
    QElapsedTimer clock, tick;
    QEventLoop loop;
    QTimer probe, finish;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    finish.setTimerType(Qt::PreciseTimer);
    finish.setInterval(1);
    const double cpuStart = ThreadCpuSeconds();
    bool drained = false;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        lateness << std::max(0.0, tick.nsecsElapsed() / 1e6 - 10.0);
        tick.restart();
    });
    // Checked every millisecond, so that a flood drained in a few tens of them is timed closely.
    QObject::connect(&finish, &QTimer::timeout, &loop, [&] {
        if (!drained
            && parts.record.ReceivedBytesShown() - bytesBefore >= quint64(flood.size - 1)) {
            drained = true;
            result.readSeconds = clock.nsecsElapsed() / 1e9;
        }
        if ((drained && parts.ShowsNewest()) || clock.elapsed() > 120000)
            loop.quit();
    });
    lastByteWrittenNs = 0;
    const qint64 startedNs = SteadyNanoseconds();
    tick.start();
    probe.start();
    finish.start();
    clock.start();
    start = true;
    loop.exec();
    result.doneSeconds = clock.nsecsElapsed() / 1e9;
    result.newestVisibleMs = (SteadyNanoseconds() - lastByteWrittenNs.load()) / 1e6;
    result.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    if (!drained)
        result.readSeconds = result.doneSeconds;
    finish.stop();
    probe.stop();
    // For `perf record -k CLOCK_MONOTONIC` and `perf report --time FROM,TO`: the measured span.
    if (qEnvironmentVariableIsSet("FLOOD_TIMES"))
        std::fprintf(
            stderr, "measured span %.6f,%.6f\n", startedNs / 1e9, SteadyNanoseconds() / 1e9);
    const double idleStart = ThreadCpuSeconds();
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    result.idleCpuMs = (ThreadCpuSeconds() - idleStart) * 1000;
    // Let the last partial line time out so that every byte is counted.
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    std::sort(lateness.begin(), lateness.end());
    result.lateMaxMs = lateness.isEmpty() ? 0 : lateness.last();
    result.lateP99Ms = lateness.isEmpty() ? 0 : lateness[qsizetype(lateness.size() * 0.99)];
    result.linesShown = parts.record.ReceivedLinesShown() - linesBefore;
    result.bytesShown = parts.record.ReceivedBytesShown() - bytesBefore;
    return result;
}

// Whether the view's received rows decode back to the newest bytes of the flood, in order (the
// link's own events are rows too).
bool RowsHoldFloodTail(const TfrmRS232Tester& window, const Flood& flood, std::size_t stampLength)
{
    const QAbstractItemModel* model = Named<TrafficView>(window, "reDataInOut").model();
    ShownBytes tail;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (TrafficLineKind(index.data(TrafficModel::KindRole).toInt())
            != TrafficLineKind::Received)
            continue;
        tail.Decode(index.data().toString().toStdString(), stampLength);
    }
    return !tail.malformed
        && tail.hash == flood.pattern.HashOfRange(flood.size - tail.count, flood.size);
}

// Whether the log holds every byte of the flood, in order, one received entry per line, among the
// link's own events.
bool LogHoldsFlood(const QString& path, const Flood& flood, quint64 lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ShownBytes logged;
    quint64 entries = 0;
    constexpr std::size_t entryStart = LogEntryDataOffset;
    while (!file.atEnd()) {
        const QByteArray entry = file.readLine();
        if (entry.mid(24, 9) == "link     ")
            continue;
        if (entry.size() <= qsizetype(entryStart) || !entry.endsWith('\n')
            || entry.mid(24, 9) != "received ")
            return false;
        logged.Decode(
            std::string_view(entry.constData(), std::size_t(entry.size() - 1)), entryStart);
        ++entries;
    }
    return !logged.malformed && logged.count == flood.size && entries == lines
        && logged.hash == flood.pattern.HashOfPrefix(flood.size);
}

// Stops the log as the user does, with the Log button; with no log kept, the button would ask
// for a file.
void StopLog(TfrmRS232Tester& window)
{
    if (Named<TrafficRecord>(window, "trafficRecord").LogActive())
        Named<QPushButton>(window, "btnLog").click();
}

void SetMode(TfrmRS232Tester& window, const QString& mode)
{
    StopLog(window);
    Named<QCheckBox>(window, "chkTimeStamp").setChecked(mode.contains("stamp"));
    Named<QRadioButton>(window, mode.contains("hex") ? "rdbHex" : "rdbText").setChecked(true);
    Named<QPushButton>(window, "btnResetAll").click();
    if (mode.contains("log"))
        window.StartLog(QDir::current().filePath("flood.log"), false);
}

Measurement RunPty(TfrmRS232Tester& window, const Flood& flood, const QString& mode)
{
    PseudoTerminal pair;
    Named<QTabWidget>(window, "pgcConnection")
        .setCurrentWidget(&Named<QWidget>(window, "tabSerial"));
    Named<QComboBox>(window, "edtComPort").setEditText(pair.SlavePath());
    Named<QToolButton>(window, "btnSerialNotConnected").click();
    while (!Named<SerialController>(window, "serialController").Connected())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    SetMode(window, mode);
    std::atomic<bool> start = false;
    std::thread writer([&] {
        AwaitStart(start);
        WriteWholeFlood(pair.Master(), flood);
    });
    const Measurement result = Drain(window, flood, start);
    writer.join();
    Named<QToolButton>(window, "btnSerialConnected").click();
    return result;
}

Measurement RunTcp(TfrmRS232Tester& window, const Flood& flood, const QString& mode)
{
    LoopbackServer server;
    Named<QTabWidget>(window, "pgcConnection")
        .setCurrentWidget(&Named<QWidget>(window, "TabTCPIP"));
    Named<QLineEdit>(window, "edtIPAddress").setText("127.0.0.1");
    Named<QLineEdit>(window, "edtIPPort").setText(QString::number(server.Port()));
    SetMode(window, mode);
    std::atomic<bool> start = false;
    std::thread writer = FloodFirstClient(server, flood, start);
    Named<QToolButton>(window, "btnTCPIPNotConnected").click();
    while (!Named<TcpController>(window, "tcpController").Connected())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const Measurement result = Drain(window, flood, start);
    Named<QToolButton>(window, "btnTCPIPConnected").click();
    writer.join();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 32;
    const Flood flood(megabytes * 1024 * 1024);
    const Flood binaryFlood(megabytes * 1024 * 1024, FloodPattern::AllBytes());
    const quint64 linesSent = quint64(flood.size / LineLength);

    // The history and the settings of the runs stay out of the user's: each run starts from the
    // defaults.
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(directory.filePath(QStringLiteral("config"))));
    TfrmRS232Tester window;
    if (qgetenv("FLOOD_HIDDEN").isEmpty())
        window.show();

    QTextStream out(stdout);
    out << QString("%1 MB of %2-byte lines ending in CR LF per run, on the %3 platform\n\n")
               .arg(megabytes)
               .arg(LineLength)
               .arg(QGuiApplication::platformName());
    out << "| transport | mode | read MB/s | done MB/s | done % of plain reader | newest visible "
           "ms "
           "| CPU s/MB | idle CPU ms after | peak RSS MB | UI late max ms | UI late p99 ms | "
           "lines sent | rows | rows in order | log |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    const double sizeMb = double(flood.size) / (1024 * 1024);
    // FLOOD_TRANSPORTS and FLOOD_MODES (comma lists) pick a part of the table.
    const auto chosen = [](const char* variable, const QString& name) {
        const QByteArray list = qgetenv(variable);
        return list.isEmpty() || list.split(',').contains(name.toLatin1());
    };
    for (const QString transport : { "pty", "tcp" }) {
        if (!chosen("FLOOD_TRANSPORTS", transport))
            continue;
        // Each reader drains one flood unmeasured first, so that neither pays for first use
        // (symbols bound on first call, memory the allocator has yet to map).
        const auto baselineSeconds = [&] {
            return transport == "pty" ? PtyBaselineSeconds(flood) : TcpBaselineSeconds(flood);
        };
        const auto run = [&](const QString& mode, const Flood& used) {
            return transport == "pty" ? RunPty(window, used, mode) : RunTcp(window, used, mode);
        };
        baselineSeconds();
        const double baseline = baselineSeconds();
        run("default", flood);
        out << QString("| %1 | plain reader | %2 | %2 | 100 | | | | | | | %3 | | | |\n")
                   .arg(transport)
                   .arg(sizeMb / baseline, 0, 'f', 1)
                   .arg(linesSent);
        out.flush();
        // "binary" is every byte value in Text mode: most bytes are shown as {XX}, four characters
        // for one byte.
        for (const QString mode : { "default", "stamp", "hex", "log", "binary" }) {
            if (!chosen("FLOOD_MODES", mode))
                continue;
            const Flood& used = mode == "binary" ? binaryFlood : flood;
            const Measurement result = run(mode, used);
            const bool logged = mode == "log";
            if (logged) {
                StopLog(window);
                // The log's writer closes the file once everything is in it.
                while (OpenInThisProcess(QDir::current().filePath("flood.log")))
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            const QString log = !logged ? QString()
                : LogHoldsFlood(QDir::current().filePath("flood.log"), flood, result.linesShown)
                ? "every byte"
                : "INCOMPLETE";
            const bool inOrder = RowsHoldFloodTail(window, used, mode == "stamp" ? 13 : 0);
            out << QString("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13 | "
                           "%14 | %15 |\n")
                       .arg(transport, mode)
                       .arg(sizeMb / result.readSeconds, 0, 'f', 1)
                       .arg(sizeMb / result.doneSeconds, 0, 'f', 1)
                       .arg(100.0 * baseline / result.doneSeconds, 0, 'f', 1)
                       .arg(result.newestVisibleMs, 0, 'f', 1)
                       .arg(result.cpuSeconds / sizeMb, 0, 'f', 4)
                       .arg(result.idleCpuMs, 0, 'f', 1)
                       .arg(PeakResidentMegabytes(), 0, 'f', 0)
                       .arg(result.lateMaxMs, 0, 'f', 1)
                       .arg(result.lateP99Ms, 0, 'f', 1)
                       .arg(mode == "binary" ? QString() : QString::number(linesSent))
                       .arg(Named<TrafficView>(window, "reDataInOut").model()->rowCount())
                       .arg(inOrder && result.bytesShown == quint64(used.size) ? "yes" : "NO")
                       .arg(log);
            out.flush();
        }
    }
    return 0;
}
