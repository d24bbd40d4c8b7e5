#include "support/BoxCatcher.h"
#include "support/FloodPeer.h"
#include "support/LoadFigures.h"
#include "support/OpenFiles.h"
#include "support/PseudoTerminal.h"
#include "support/RecordFeed.h"
#include "support/ShownBytes.h"
#include "support/WindowDriver.h"

#include "conversions/TrafficLine.h"
#include "conversions/TrafficLogEntry.h"
#include "links/ClientSocket.h"
#include "links/SerialController.h"
#include "links/SerialPortComponent.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "sending/SendScheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Waits until arrived() reaches size, or until it has stopped growing: lost bytes end the wait
// long before a time-out fit for a whole flood on a busy machine would.
bool WaitForFlood(const std::function<qint64()>& arrived, qint64 size)
{
    qint64 last = -1;
    QElapsedTimer still;
    for (qint64 now = arrived(); now < size; now = arrived()) {
        if (now != last) {
            last = now;
            still.start();
        } else if (still.elapsed() > 30000) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

} // namespace

class LinkFaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void floodArrivesWholeAndInOrder_data();
    void floodArrivesWholeAndInOrder();
    void logHoldsEveryLineOfAFlood_data();
    void logHoldsEveryLineOfAFlood();
    void serialFarEndClosedInBurst();
    void serialFarEndClosingAmidReadsLeavesNoGap();
    void byteDelayedSendEndsCleanly_data();
    void byteDelayedSendEndsCleanly();
    void tcpPeerResetInBurst();
    void tcpSendQueueIsBoundedAndUnsentBytesAreSaid();
    void tcpPeerResetWithQueuedBytesSaysTheyWereNotSent();
    void openCloseCyclesLeakNoDescriptors();
    void unwritableHistoryKeepsPreviousFile();

private:
    void ShowPage(const char* page);
    // Shows received bytes in Hex and follows every received line shown from now on.
    void ObserveInHexMode();
    void VerifyQuietAndWorking();
    void VerifyViewHoldsFloodTail(const FloodPattern& pattern, qint64 size);

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
    std::unique_ptr<ReceivedLineTap> tap;
};

void LinkFaultsTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

void LinkFaultsTest::cleanup()
{
    tap.reset();
    window.reset();
    boxes.reset();
    directory.reset();
}

void LinkFaultsTest::ShowPage(const char* page)
{
    Find<QTabWidget>(*window, "pgcConnection")->setCurrentWidget(Find<QWidget>(*window, page));
}

void LinkFaultsTest::ObserveInHexMode()
{
    Find<QRadioButton>(*window, "rdbHex")->setChecked(true);
    tap = std::make_unique<ReceivedLineTap>(*Record(*window).Model());
}

// Once the view has caught up with a flood, it holds the newest lines up to its cap, and they read
// back as the last bytes of the flood, whole and in order.
void LinkFaultsTest::VerifyViewHoldsFloodTail(const FloodPattern& pattern, qint64 size)
{
    QTRY_VERIFY_WITH_TIMEOUT(Record(*window).ModelComplete(), 60000);
    // The link's own events are lines of the view too, and may have pushed the oldest out.
    const QStringList lines = TrafficLines(*window);
    const std::uint64_t linkEvents = std::uint64_t(LinkEvents(*window).size());
    QCOMPARE(std::uint64_t(lines.size()),
        std::min<std::uint64_t>(
            TrafficRecord::TrafficLineCap - linkEvents, Record(*window).ReceivedLinesShown()));
    ShownBytes tail;
    for (const QString& line : lines)
        tail.Decode(line.toStdString());
    QVERIFY(!tail.malformed);
    const std::uint64_t expected = pattern.HashOfRange(size - tail.count, size);
    QCOMPARE(tail.hash, expected);
}

// After a fault: the process stays idle (no busy loop) and the window still answers.
void LinkFaultsTest::VerifyQuietAndWorking()
{
    QTest::qWait(100);
    const qint64 spent = CpuMsWhileWaiting(1000);
    QVERIFY2(spent < 300, qPrintable(QString("%1 ms of CPU in an idle second").arg(spent)));
    QTest::mouseClick(Find<QPushButton>(*window, "btnResetAll"), Qt::LeftButton);
    QVERIFY(TrafficLines(*window).isEmpty());
    FeedRecord(Record(*window), "ok\r");
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 1, 2000);
}

void LinkFaultsTest::floodArrivesWholeAndInOrder_data()
{
    QTest::addColumn<bool>("overTcp");
    QTest::addColumn<bool>("useDelimiter");
    QTest::addColumn<QString>("maxLength");
    QTest::newRow("pty, delimiter") << false << true << "300";
    QTest::newRow("pty, length") << false << false << "300";
    QTest::newRow("tcp, delimiter") << true << true << "300";
    QTest::newRow("tcp, length") << true << false << "300";
    // More lines than the view keeps: the oldest rows go while the flood lasts.
    QTest::newRow("tcp, short lines") << true << false << "40";
}

void LinkFaultsTest::floodArrivesWholeAndInOrder()
{
    QFETCH(bool, overTcp);
    QFETCH(bool, useDelimiter);
    QFETCH(QString, maxLength);
    const qint64 size = LoadBytes();
    const FloodPattern pattern = FloodPattern::AllBytes();
    ObserveInHexMode();
    Find<QCheckBox>(*window, "chkUseDelimiter")->setChecked(useDelimiter);
    TypeAndLeave(Find<QLineEdit>(*window, "edtMaxLength"), maxLength);

    PseudoTerminal line;
    LoopbackServer server;
    std::jthread writer;
    if (overTcp) {
        writer = FloodFirstConnection(server, pattern, size);
        StartTcpConnect(*window, server.Port());
    } else {
        OpenSerial(*window, line);
        writer = std::jthread(
            [&](std::stop_token stop) { WriteFlood(line.Master(), pattern, size, stop); });
    }
    const ShownBytes& shown = tap->Shown();
    const bool arrived =
        WaitForFlood([&] { return shown.malformed || tap->Gap() ? size : shown.count; }, size);
    writer.request_stop();
    writer.join();
    QVERIFY(!tap->Gap());
    QVERIFY(!shown.malformed);
    QVERIFY2(arrived, qPrintable(QString("%1 of %2 bytes shown").arg(shown.count).arg(size)));
    QCOMPARE(shown.count, size);
    QCOMPARE(shown.hash, pattern.HashOfPrefix(size));
    QCOMPARE(Record(*window).ReceivedBytesShown(), std::uint64_t(size));
    VerifyViewHoldsFloodTail(pattern, size);
    QVERIFY(boxes->boxes.isEmpty());
    VerifyQuietAndWorking();
}

void LinkFaultsTest::logHoldsEveryLineOfAFlood_data()
{
    // A flood arrives faster than anyone clicks: the quick row makes sure Clear falls inside lines.
    QTest::addColumn<int>("clearEveryMs");
    QTest::newRow("flood") << 0;
    QTest::newRow("flood, Clear every 100 ms") << 100;
    QTest::newRow("flood, Clear every 5 ms") << 5;
}

// Every received line of the flood is in the log, whole, in order and in the mode it was shown
// in, each with its date, time and direction; Clear empties the view, never the log, even when it
// falls in the middle of a line.
void LinkFaultsTest::logHoldsEveryLineOfAFlood()
{
    QFETCH(int, clearEveryMs);
    const qint64 size = LoadBytes();
    const FloodPattern pattern = FloodPattern::AllBytes();
    Find<QRadioButton>(*window, "rdbHex")->setChecked(true);
    TypeAndLeave(Find<QLineEdit>(*window, "edtMaxLength"), "300");
    const QString path = directory->FilePath("flood.log");
    QVERIFY(window->StartLog(path, false));
    LoopbackServer server;
    int clears = 0;
    QTimer clearer;
    clearer.setInterval(clearEveryMs);
    connect(&clearer, &QTimer::timeout, this, [&] {
        Click(*window, "btnResetAll");
        ++clears;
    });
    std::jthread writer = FloodFirstConnection(server, pattern, size);
    StartTcpConnect(*window, server.Port());
    if (clearEveryMs > 0)
        clearer.start();
    const bool arrived =
        WaitForFlood([&] { return qint64(Record(*window).ReceivedBytesShown()); }, size);
    clearer.stop();
    writer.request_stop();
    writer.join();
    QVERIFY2(arrived,
        qPrintable(
            QString("%1 of %2 bytes shown").arg(Record(*window).ReceivedBytesShown()).arg(size)));
    // The log button stops a log that runs; one that stopped by itself would ask for a new file.
    QVERIFY2(Record(*window).LogActive(), qPrintable(Find<QLabel>(*window, "sbLogPanel")->text()));
    Click(*window, "btnLog");
    QTRY_VERIFY_WITH_TIMEOUT(!OpenInThisProcess(path), 30000);
    if (clearEveryMs > 0)
        qInfo("%d clears during the flood", clears);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // No message was sent: the reply column stays blank.
    const QRegularExpression start(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} received {14}$)");
    ShownBytes logged;
    std::uint64_t entries = 0;
    QByteArray previousTime;
    while (!file.atEnd()) {
        const QByteArray entry = file.readLine();
        QVERIFY(entry.endsWith('\n'));
        if (entry.mid(24, 9) == "link     ")
            continue;
        QVERIFY2(
            start.match(QString::fromLatin1(entry.left(qsizetype(LogEntryDataOffset)))).hasMatch(),
            entry.left(60));
        QVERIFY(entry.left(23) >= previousTime);
        previousTime = entry.left(23);
        logged.Decode(std::string_view(entry.constData() + LogEntryDataOffset,
            std::size_t(entry.size()) - LogEntryDataOffset - 1));
        ++entries;
    }
    QVERIFY(!logged.malformed);
    QCOMPARE(logged.count, size);
    QCOMPARE(logged.hash, pattern.HashOfPrefix(size));
    QCOMPARE(entries, Record(*window).ReceivedLinesShown());
    QVERIFY(boxes->boxes.isEmpty());
}

// The far end closes the line amid a flood. The close waits until the view shows the flood's
// first 64 KiB, so that there is something to check; from then on the writer floods on and closes
// at once. A pseudo-terminal throws away what it still held at the hang-up, so what the view shows
// can only be asked to be a beginning of the flood, whole and at least those 64 KiB.
void LinkFaultsTest::serialFarEndClosedInBurst()
{
    const FloodPattern pattern = FloodPattern::TextLines(64);
    constexpr qint64 firstPart = 64 * 1024;
    // The pattern repeats every 64 KiB: the rest of the flood starts where a flood starts.
    QCOMPARE(qint64(pattern.block.size()), firstPart);
    PseudoTerminal line;
    ObserveInHexMode();
    OpenSerial(*window, line);
    std::atomic<bool> firstPartShown { false };
    std::atomic<qint64> written { 0 };
    std::jthread writer([&](std::stop_token stop) {
        written = WriteFlood(line.Master(), pattern, firstPart, stop);
        while (!firstPartShown && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        written += WriteFlood(line.Master(), pattern, 1024 * 1024 - firstPart, stop);
        line.CloseMaster();
    });
    const ShownBytes& shown = tap->Shown();
    // The last line of the first part waits for the pause: its CR ends a line, its LF begins one.
    QVERIFY2(QTest::qWaitFor(
                 [&] { return shown.count >= firstPart || tap->Gap() || shown.malformed; }, 30000),
        qPrintable(QString("%1 bytes shown").arg(shown.count)));
    firstPartShown = true;
    QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).Connected(), 30000);
    writer.join();
    QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, 3000);
    QVERIFY2(boxes->boxes.first().text.contains("the device was disconnected or closed"),
        qPrintable(boxes->boxes.first().text));
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnSerialNotConnected")->isHidden());
    // What arrived before the line went away is shown as it was sent.
    QTRY_VERIFY_WITH_TIMEOUT(
        Record(*window).RxCount() == 0 && Record(*window).ModelComplete(), 3000);
    QVERIFY(!tap->Gap());
    QVERIFY(!shown.malformed);
    QVERIFY2(shown.count >= firstPart && shown.count <= written,
        qPrintable(QString("%1 of %2 bytes written shown").arg(shown.count).arg(written)));
    QCOMPARE(shown.hash, pattern.HashOfPrefix(shown.count));
    VerifyQuietAndWorking();
    QCOMPARE(boxes->boxes.size(), 1);
}

// The far end's close can fall inside a read: the driver throws away what it held for the tester,
// and the read under way may then be handed what came after, a gap in the middle. One close in a
// few hundred falls there, so the floods are many and short, each closed as soon as its last byte
// is written; what each shows must be its beginning, whole. The window is left idle for moments,
// as a busy one is, so the driver fills and the writer's last bytes and close come amid its reads.
void LinkFaultsTest::serialFarEndClosingAmidReadsLeavesNoGap()
{
    const FloodPattern pattern = FloodPattern::TextLines(64);
    constexpr int floods = 1500;
    Find<QRadioButton>(*window, "rdbHex")->setChecked(true);
    ShowPage("tabSerial");
    for (int flood = 0; flood < floods; ++flood) {
        PseudoTerminal line;
        tap = std::make_unique<ReceivedLineTap>(*Record(*window).Model());
        SerialController::OpenRequest request;
        request.settings = SerialPort(*window).settings;
        request.settings.Port = line.SlavePath();
        Serial(*window).Open(request);
        QVERIFY(Serial(*window).Connected());
        std::atomic<qint64> written { 0 };
        std::jthread writer([&](std::stop_token stop) {
            written = WriteFlood(line.Master(), pattern, 256 * 1024, stop);
            line.CloseMaster();
        });
        QDeadlineTimer giveUp(30000);
        while (Serial(*window).Connected() && !giveUp.hasExpired())
            QTest::qWait(10);
        QVERIFY(!Serial(*window).Connected());
        writer.join();
        QVERIFY(QTest::qWaitFor([&] { return Record(*window).ModelComplete(); }));
        const ShownBytes& shown = tap->Shown();
        const QByteArray where = "flood " + QByteArray::number(flood) + ", "
            + QByteArray::number(shown.count) + " bytes shown";
        QVERIFY2(!tap->Gap() && !shown.malformed && shown.count <= written, where.constData());
        QVERIFY2(shown.hash == pattern.HashOfPrefix(shown.count), where.constData());
    }
    // Each loss's box is asked for once the loss is recorded, after the handler that heard of it.
    QTRY_COMPARE(boxes->boxes.size(), floods);
}

void LinkFaultsTest::byteDelayedSendEndsCleanly_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("error");
    QTest::newRow("far end closed") << "far end closed"
                                    << "write function failed (error code: 5, Input/output error)";
    QTest::newRow("port closed by the user")
        << "port closed"
        << "write function failed (error code: 9, Bad file descriptor)";
    QTest::newRow("page changed") << "page changed"
                                  << "write function failed (error code: 9, Bad file descriptor)";
}

// However a byte-delayed send is cut off, it ends with one write error. The part that went out is
// shown as cut, with a note of how much of the message that was, and the message that did not go
// whole is not remembered.
void LinkFaultsTest::byteDelayedSendEndsCleanly()
{
    QFETCH(QString, ending);
    QFETCH(QString, error);
    PseudoTerminal line;
    OpenSerial(*window, line);
    TypeAndLeave(Find<QLineEdit>(*window, "edtByteDelayMs"), "10");
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    // Two seconds of bytes: the send is still under way however busy the machine is.
    const QString message(200, 'x');
    auto* sendBox = Find<QComboBox>(*window, "edtToData");
    sendBox->setEditText(message);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QVERIFY(Scheduler(*window).ByteDelayedSendUnderWay());
    QTest::qWait(100);
    QVERIFY(Scheduler(*window).ByteDelayedSendUnderWay());
    if (ending == "far end closed")
        line.CloseMaster();
    else if (ending == "port closed")
        QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    else
        ShowPage("TabTCPIP");
    QTRY_VERIFY_WITH_TIMEOUT(!Scheduler(*window).ByteDelayedSendUnderWay(), 3000);
    QTest::qWait(300);
    QCOMPARE(boxes->boxes.size(), 1);
    QVERIFY(!Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    const QStringList lines = TrafficLines(*window);
    QCOMPARE(lines.size(), 1);
    const qsizetype gone = lines.first().size();
    QVERIFY2(gone > 0 && gone < message.size(), qPrintable(lines.first()));
    QCOMPARE(lines.first(), QString(gone, 'x'));
    QCOMPARE(TrafficLineKindOf(*window, 0), TrafficLineKind::SentCut);
    QCOMPARE(boxes->Texts().first(),
        QString("%1 of %2 bytes of the message were sent, then the send failed: %3")
            .arg(gone)
            .arg(message.size() + 1)
            .arg(error));
    // The message goes out with its delimiter, a carriage return; how much of it went is said
    // right after it.
    const QStringList all = AllViewLines(*window);
    QCOMPARE(all.value(all.indexOf(lines.first()) + 1),
        QString("[link] %1 of %2 bytes sent, then: %3")
            .arg(gone)
            .arg(message.size() + 1)
            .arg(error));
    // What is shown as gone is what the far end got, not a byte more or less.
    if (ending != "far end closed")
        QCOMPARE(line.ReadAtLeast(int(gone) + 1, 300), QByteArray(gone, 'x'));
    QCOMPARE(sendBox->findText(message), -1);
    VerifyQuietAndWorking();
    QCOMPARE(boxes->boxes.size(), 1);
}

void LinkFaultsTest::tcpPeerResetInBurst()
{
    const FloodPattern pattern = FloodPattern::TextLines(64);
    LoopbackServer server;
    ObserveInHexMode();
    std::atomic<qint64> written { 0 };
    std::atomic<bool> connected { false };
    std::jthread writer([&](std::stop_token stop) {
        const int connection = server.Accept();
        // The burst starts once the tester has the connection up: a reset that came before would
        // fail the connection attempt itself, and the socket would try the address once more.
        for (int waited = 0; !connected && !stop.stop_requested() && waited < 10000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        written = WriteFlood(connection, pattern, 2 * 1024 * 1024, stop);
        LoopbackServer::Reset(connection);
    });
    ConnectTcp(*window, server.Port());
    connected = true;
    // Joined only once the reset has come: until then the burst may need the tester to read.
    QTRY_VERIFY_WITH_TIMEOUT(!Tcp(*window).Connected(), 30000);
    writer.join();
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
    QTest::qWait(400);
    const ShownBytes& shown = tap->Shown();
    QVERIFY(!tap->Gap());
    QVERIFY(!shown.malformed);
    QVERIFY(shown.count <= written);
    QCOMPARE(shown.hash, pattern.HashOfPrefix(shown.count));
    QVERIFY(boxes->boxes.isEmpty());
    VerifyQuietAndWorking();
}

// A peer that never reads: sends are refused once 16 MiB wait, and when the user disconnects, what
// has not gone within the grace period is said, and matches what the peer got.
void LinkFaultsTest::tcpSendQueueIsBoundedAndUnsentBytesAreSaid()
{
    LoopbackServer server;
    ConnectTcp(*window, server.Port());
    const int peer = server.Accept();
    QVERIFY(peer >= 0);
    const QByteArray message(1024 * 1024, 'x');
    Find<QComboBox>(*window, "edtToData")->setEditText(QString::fromLatin1(message));
    qint64 sent = 0;
    int accepted = 0;
    for (int attempt = 0; attempt < 40 && boxes->boxes.isEmpty(); ++attempt) {
        QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
        if (boxes->boxes.isEmpty()) {
            sent += message.size() + 1;
            ++accepted;
        }
    }
    QCOMPARE(boxes->boxes.size(), 1);
    QVERIFY2(boxes->boxes.first().text.startsWith("The peer is not reading"),
        qPrintable(boxes->boxes.first().text));
    QVERIFY(Socket(*window).Queued() <= ClientSocket::SendQueueLimit);
    // Each accepted message is a line, and one note says the message is too long for the history
    // file.
    QCOMPARE(TrafficLines(*window).size(), accepted + 1);
    QCOMPARE(TrafficLines(*window).filter("stays in the list for this session only").size(), 1);

    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPConnected"), Qt::LeftButton);
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QTRY_VERIFY_WITH_TIMEOUT(TrafficLines(*window).last().endsWith(" bytes not sent"), 5000);
    const QString note = TrafficLines(*window).last();
    const qint64 unsent = note.section(' ', 1, 1).toLongLong();
    QVERIFY2(unsent > 0, qPrintable(note));
    qint64 received = 0;
    char buffer[65536];
    for (ssize_t count = 0; (count = ::read(peer, buffer, sizeof buffer)) > 0;)
        received += count;
    ::close(peer);
    QCOMPARE(received, sent - unsent);
}

void LinkFaultsTest::tcpPeerResetWithQueuedBytesSaysTheyWereNotSent()
{
    LoopbackServer server;
    ConnectTcp(*window, server.Port());
    const int peer = server.Accept();
    QVERIFY(peer >= 0);
    Find<QComboBox>(*window, "edtToData")->setEditText(QString(1024 * 1024, 'z'));
    for (int send = 0; send < 8; ++send)
        QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QVERIFY(Socket(*window).Queued() > 0);
    LoopbackServer::Reset(peer);
    QTRY_VERIFY_WITH_TIMEOUT(TrafficLines(*window).last().endsWith(" bytes not sent"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!Tcp(*window).Connected(), 3000);
    QCOMPARE(TrafficLines(*window).filter("bytes not sent").size(), 1);
    QVERIFY(boxes->boxes.size() <= 1);
}

void LinkFaultsTest::openCloseCyclesLeakNoDescriptors()
{
    PseudoTerminal line;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* accepted = server.nextPendingConnection())
            connect(accepted, &QTcpSocket::disconnected, accepted, &QObject::deleteLater);
    });
    // One cycle of each first, so that what is made once and kept is not counted as a leak. The
    // first open goes through the lamp and its delay; the cycles after it open with the settings
    // the page chose then, without the delay.
    OpenSerial(*window, line);
    Click(*window, "btnSerialConnected");
    QVERIFY(!Serial(*window).Connected());
    SerialController::OpenRequest request;
    request.settings = SerialPort(*window).settings;
    const auto serialCycle = [&] {
        Serial(*window).Open(request);
        const bool opened = Serial(*window).Connected();
        Click(*window, "btnSerialConnected");
        return opened && !Serial(*window).Connected();
    };
    QVERIFY(serialCycle());
    const int before = OpenDescriptors();
    for (int cycle = 0; cycle < 500; ++cycle)
        QVERIFY2(serialCycle(), qPrintable(QString("cycle %1").arg(cycle)));
    QCOMPARE(OpenDescriptors(), before);

    ShowPage("TabTCPIP");
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPAddress"), "127.0.0.1");
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(server.serverPort()));
    const auto tcpCycle = [&] {
        Click(*window, "btnTCPIPNotConnected");
        const bool connected = QTest::qWaitFor([&] { return Tcp(*window).Connected(); }, 3000);
        Click(*window, "btnTCPIPConnected");
        return connected && !Tcp(*window).Connected();
    };
    QVERIFY(tcpCycle());
    QTest::qWait(50);
    const int beforeTcp = OpenDescriptors();
    for (int cycle = 0; cycle < 500; ++cycle)
        QVERIFY2(tcpCycle(), qPrintable(QString("cycle %1").arg(cycle)));
    QTest::qWait(100);
    QCOMPARE(OpenDescriptors(), beforeTcp);
    QVERIFY(boxes->boxes.isEmpty());
}

void LinkFaultsTest::unwritableHistoryKeepsPreviousFile()
{
    window.reset();
    QFile previous("PLT_Hist.txt");
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("old one\r\nold two\r\n");
    previous.close();
    window = ShowTesterWindow();
    // A message joins the history once it has gone.
    PseudoTerminal line;
    OpenSerial(*window, line);
    auto* sendBox = Find<QComboBox>(*window, "edtToData");
    for (int index = 0; index < 10; ++index) {
        sendBox->setEditText(QString("a longer new item %1").arg(index));
        QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(HistoryItems(*window).size(), 12, 3000);

    // Files may not grow past a few bytes: the save fails part-way, as on a full disk.
    rlimit original {};
    getrlimit(RLIMIT_FSIZE, &original);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = original;
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    window.reset();
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    // The settings, changed by opening the port and written at the same exit under the same
    // limit, fail with a box of their own.
    QList<BoxCatcher::Box> historyBoxes;
    for (const BoxCatcher::Box& box : boxes->boxes)
        if (!box.text.contains(QLatin1String("settings file")))
            historyBoxes << box;
    QCOMPARE(historyBoxes.size(), 1);
    QCOMPARE(historyBoxes.first().icon, QMessageBox::Critical);
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("old one\r\nold two\r\n"));
    QCOMPARE(QDir::current().entryList(QDir::Files), QStringList { "PLT_Hist.txt" });
}

QTEST_MAIN(LinkFaultsTest)
#include "tst_link_faults.moc"
