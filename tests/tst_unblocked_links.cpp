/*
 * Drives the tester window against a pseudo-terminal or a local TCP server and checks that slow
 * writes, vanished ports and failed opens neither freeze it nor leave false rows behind. Qt Test
 * calls init() and cleanup() around each test and each data row, so all of them start with a new
 * directory, terminal and window. A test works the window's controls, waits with the event loop
 * running, then reads the outcome from the traffic model, the send history, the status panel and
 * the caught message boxes. Two tests also keep a StallWatch alive meanwhile to measure how late
 * timers fire.
 */
#include "support/BoxCatcher.h"
#include "support/OpenWatch.h"
#include "support/PseudoTerminal.h"
#include "support/WindowDriver.h"

#include "conversions/TrafficLine.h"
#include "links/ClientSocket.h"
#include "links/SerialController.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "sending/SendScheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cerrno>
#include <poll.h>

namespace {

// How late a 10 ms timer may ever fire while a device holds a write: the window answers within
// this.
constexpr qint64 StallLimitMs = 50;
// Must exceed what the system takes while nobody reads: the tests need a send that stays under
// way, and one cut somewhere between 0 and 40000 bytes.
constexpr int LongMessage = 40000;

// Rows of the traffic view after the port opened, and their kinds.
QList<std::pair<QString, TrafficLineKind>> Rows(const QWidget& window)
{
    QList<std::pair<QString, TrafficLineKind>> rows;
    const TrafficModel* model = Record(window).Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        rows.append({ index.data().toString(),
            TrafficLineKind(index.data(TrafficModel::KindRole).toInt()) });
    }
    // Only a first row that ends in " opened" is dropped, so a row count in a test covers the
    // message and its notes alone.
    if (!rows.isEmpty() && rows.first().first.endsWith(QStringLiteral(" opened")))
        rows.removeFirst();
    return rows;
}

} // namespace

class UnblockedLinksTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void longSendToASlowReaderKeepsTheWindowLive();
    void writeNobodyTakesFailsAndShowsWhatWentAsCut();
    void pageChangeCancelsAPendingOpen_data();
    void pageChangeCancelsAPendingOpen();
    void failedTcpWriteIsNoSentLine();
    void openFailureIsExplainedForTheLatestOpen();
    void portLostDuringAWriteWaitsQuietlyWithReconnect();

private:
    void OpenSerial();
    void SendText(const QString& text);

    // Members are destroyed in reverse order, so even without cleanup() the window would go before
    // the terminal and the directory it uses.
    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<PseudoTerminal> line;
    std::unique_ptr<TfrmRS232Tester> window;
};

void UnblockedLinksTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    line = std::make_unique<PseudoTerminal>();
    // A failure here keeps the test from running, so no test works on a terminal that could not be
    // made.
    QVERIFY(line->IsValid());
    window = ShowTesterWindow();
}

void UnblockedLinksTest::cleanup()
{
    // The window goes first, while the terminal and the directory it may still use exist.
    window.reset();
    line.reset();
    directory.reset();
}

void UnblockedLinksTest::OpenSerial()
{
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    Find<QComboBox>(*window, "edtComPort")->setEditText(line->SlavePath());
    Click(*window, "btnSerialNotConnected");
    // The port opens some time after the click, so the event loop has to run until the link
    // reports itself connected.
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 3000);
}

void UnblockedLinksTest::SendText(const QString& text)
{
    Find<QComboBox>(*window, "edtToData")->setEditText(text);
    Click(*window, "btnSend");
}

void UnblockedLinksTest::longSendToASlowReaderKeepsTheWindowLive()
{
    BoxCatcher boxes;
    OpenSerial();
    const QString message(LongMessage, QLatin1Char('a'));
    {
        const StallWatch stalls;
        SendText(message);
        // The far end reads nothing for 3 s: the message waits, the window does not.
        QTest::qWait(3000);
        // Proves that the terminal did not swallow the whole message; otherwise the 3 s would say
        // nothing about a waiting write.
        QVERIFY(Scheduler(*window).SendsUnderWay());
        // One byte more than the message, 40001 in all, because the send adds a carriage return.
        const QByteArray received = line->ReadAtLeast(LongMessage + 1, 10000);
        QCOMPARE(received, message.toLatin1() + "\r");
        QTRY_VERIFY_WITH_TIMEOUT(!Scheduler(*window).SendsUnderWay(), 3000);
        qInfo("longest stall: %lld ms", stalls.LongestLatenessMs());
        QVERIFY2(stalls.LongestLatenessMs() <= StallLimitMs,
            qPrintable(QStringLiteral("a timer was %1 ms late").arg(stalls.LongestLatenessMs())));
    }
    QVERIFY(boxes.boxes.isEmpty());
    const auto rows = Rows(*window);
    // However many pieces the write went out in, the message makes a single row.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().second, TrafficLineKind::Sent);
    QVERIFY(rows.first().first.startsWith(QStringLiteral("aaaa")));
    QCOMPARE(HistoryItems(*window).value(0), message);
}

void UnblockedLinksTest::writeNobodyTakesFailsAndShowsWhatWentAsCut()
{
    BoxCatcher boxes;
    OpenSerial();
    // Set on the open link, so that the write fails within the 5 s allowed for the box below.
    Serial(*window).SetWriteTimeout(1000, 0);
    const QString message(LongMessage, QLatin1Char('b'));
    const StallWatch stalls;
    SendText(message);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 5000);
    qInfo("longest stall: %lld ms", stalls.LongestLatenessMs());
    QVERIFY(stalls.LongestLatenessMs() <= StallLimitMs);
    // What the system took is one sent line marked as cut, and a note says how much of the
    // message that was; the message is no history entry.
    const auto rows = Rows(*window);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].second, TrafficLineKind::SentCut);
    const qsizetype taken = rows[0].first.size();
    // Both bounds matter: with 0 bytes taken there would be no cut line to show, and with 40000
    // nothing would have been cut.
    QVERIFY(taken > 0 && taken < LongMessage);
    QCOMPARE(rows[0].first, QString(taken, QLatin1Char('b')));
    // The total counts the added carriage return: had 4000 bytes been taken, the text would begin
    // "4000 of 40001 bytes".
    QCOMPARE(boxes.Texts().first(),
        QStringLiteral("%1 of %2 bytes of the message were sent, then the send failed: write "
                       "function failed (error code: 110, Connection timed out)")
            .arg(taken)
            .arg(LongMessage + 1));
    QCOMPARE(rows[1].second, TrafficLineKind::Link);
    QVERIFY2(rows[1].first.contains(
                 QStringLiteral("%1 of %2 bytes sent").arg(taken).arg(LongMessage + 1)),
        qPrintable(rows[1].first));
    QVERIFY(!HistoryItems(*window).contains(message));
    // Nothing of the message goes out after the failure; a pseudo-terminal drops part of what it
    // held when the rest is dropped, a real line sends it.
    const QByteArray received = line->ReadAtLeast(LongMessage, 500);
    QVERIFY(received.size() <= taken);
    // A failed write ends the message, not the link.
    QVERIFY(Serial(*window).Connected());
}

void UnblockedLinksTest::pageChangeCancelsAPendingOpen_data()
{
    QTest::addColumn<bool>("changePage");
    QTest::newRow("page changed in the delay") << true;
    QTest::newRow("page kept") << false;
}

void UnblockedLinksTest::pageChangeCancelsAPendingOpen()
{
    QFETCH(bool, changePage);
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    Find<QComboBox>(*window, "edtComPort")->setEditText(line->SlavePath());
    // Watching starts before the click, so that an open made at any time after it is counted.
    OpenWatch opens(line->SlavePath());
    Click(*window, "btnSerialNotConnected");
    if (changePage)
        Find<QTabWidget>(*window, "pgcConnection")
            ->setCurrentWidget(Find<QWidget>(*window, "TabTCPIP"));
    // Well beyond the 200 ms interval of tmrPortOpen, so a pending open that was not cancelled
    // would have happened by now.
    QTest::qWait(500);
    // Opened only to be closed, the port would pulse DTR and reset the board behind it.
    QCOMPARE(opens.Opens() > 0, !changePage);
    QCOMPARE(Serial(*window).Connected(), !changePage);
}

void UnblockedLinksTest::failedTcpWriteIsNoSentLine()
{
    BoxCatcher boxes;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ConnectTcp(*window, server.serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // The socket is closed under the link while bytes wait for a peer that does not read: it
    // goes on sending them, but takes no more.
    auto* socket = Socket(*window).findChild<QTcpSocket*>();
    QVERIFY(socket);
    // 2 MiB is meant to outgrow the socket buffers of both ends, so that some bytes stay queued in
    // the link.
    SendText(QString(2 * 1024 * 1024, QLatin1Char('c')));
    QTRY_VERIFY_WITH_TIMEOUT(Socket(*window).Queued() > 0, 5000);
    socket->close();
    // The link must still count as connected, or the next send would be turned away for want of a
    // link and never reach the failing write.
    QVERIFY(Tcp(*window).Connected());
    // Boxes and rows of the first send are set aside here, so the checks below see the second send
    // alone.
    boxes.Clear();
    const int rowsBefore = Record(*window).Model()->rowCount();

    SendText(QStringLiteral("after the close"));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY2(boxes.boxes.first().text.contains(QStringLiteral("could not be sent")),
        qPrintable(boxes.boxes.first().text));
    QCOMPARE(Record(*window).Model()->rowCount(), rowsBefore);
    QVERIFY(!HistoryItems(*window).contains(QStringLiteral("after the close")));
}

void UnblockedLinksTest::portLostDuringAWriteWaitsQuietlyWithReconnect()
{
    BoxCatcher boxes;
    Find<QCheckBox>(*window, "chkReconnect")->setChecked(true);
    OpenSerial();
    SendText(QString(LongMessage, QLatin1Char('d')));
    // The loss has to strike while bytes are still waiting, so the terminal is closed only once
    // the send is known to be under way.
    QTRY_VERIFY_WITH_TIMEOUT(Scheduler(*window).SendsUnderWay(), 2000);
    line->CloseMaster();
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).WaitingForPort(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!Scheduler(*window).SendsUnderWay(), 3000);
    // Leaves time for a box that would come up just after the send has ended.
    QTest::qWait(100);
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.Texts().join(" | ")));
}

void UnblockedLinksTest::openFailureIsExplainedForTheLatestOpen()
{
    // Two opens fail before the first is explained: the answer about the first must not stand
    // for the second.
    SerialController::OpenRequest request;
    // Neither file exists in the temporary directory, so both opens fail, and the differing names
    // tell whose explanation is shown.
    request.settings.Port = directory->FilePath(QStringLiteral("gone-first"));
    Serial(*window).Open(request);
    request.settings.Port = directory->FilePath(QStringLiteral("gone-second"));
    Serial(*window).Open(request);
    auto* panel = Find<QLabel>(*window, "sbOpenPanel");
    QTRY_VERIFY_WITH_TIMEOUT(panel->text().contains(QStringLiteral("gone-second"))
            && panel->text().contains(QStringLiteral("not present")),
        3000);
    // A late answer about the first open would have time to replace the text here.
    QTest::qWait(200);
    QVERIFY2(!panel->text().contains(QStringLiteral("gone-first")), qPrintable(panel->text()));
}

QTEST_MAIN(UnblockedLinksTest)
#include "tst_unblocked_links.moc"
