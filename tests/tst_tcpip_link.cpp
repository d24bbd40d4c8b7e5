/*
 * Exercises the tester's window as a TCP client against listeners that run in the test itself,
 * from connecting through traffic to the ways a link can end or fail to start. Before each test a
 * loopback peer starts listening and its endpoint is typed into the window's two fields. A test
 * that needs a link calls ConnectFromRedLamp, which leaves the peer's end in far; the test then
 * plays the remote side through far and the user through fields, lamps and pages. Attempts that
 * must hang are aimed at a listener whose backlog is full, and those tests are skipped where the
 * system accepts the connect anyway.
 */
#include "support/BoxCatcher.h"
#include "support/FullBacklogListener.h"
#include "support/LoopbackPeer.h"
#include "support/OpenFiles.h"
#include "support/WindowDriver.h"

#include "conversions/TrafficLogEntry.h"
#include "links/ClientSocket.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"
#include "sending/SendScheduler.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTcpSocket>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>

class TcpipLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void connectsByNameFromRedLamp();
    void connectsByAddress();
    void decidesNameOrAddressByFirstAndLastCharacter_data();
    void decidesNameOrAddressByFirstAndLastCharacter();
    void portFieldFallsBackTo3040_data();
    void portFieldFallsBackTo3040();
    void showsReceivedBytesAsGreenLines();
    void linkPanelNamesPeerAndCountsBytes();
    void linkPanelCountsWhatTheSystemTook();
    void changingPortWhileConnectedMovesTheConnection();
    void leavingAddressFieldWithANewAddressDisconnects();
    void refusedConnectionReportsItsErrorNumber();
    void hostNotFoundNamesWhatWasTyped_data();
    void hostNotFoundNamesWhatWasTyped();
    void peerClosingIsADisconnect();
    void greenLampAndPageSwitchDisconnect();
    void unansweredConnectGivesUpWithTimeOut();
    void newAttemptAbortsTheOneUnderWay_data();
    void newAttemptAbortsTheOneUnderWay();
    void serialPageAbortsAttemptUnderWay();
    void everyConnectionSendsWithoutDelay();
    void recordsWhatHappensToTheLink_data();
    void recordsWhatHappensToTheLink();
    void lineNeverHoldsBytesOfTwoConnections();

private:
    void ConnectFromRedLamp();

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<LoopbackPeer> peer;
    std::unique_ptr<TfrmRS232Tester> window;
    // The peer's end of the latest link, null until ConnectFromRedLamp has run. init clears it, so
    // no pointer from an earlier test is carried over.
    QTcpSocket* far = nullptr;
};

void TcpipLinkTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    peer = std::make_unique<LoopbackPeer>();
    QVERIFY(peer->IsListening());
    window = ShowTesterWindow();
    // Leaving a field is what hands its text to the socket. With no link and no attempt under way
    // this connects nothing; it only sets the endpoint for the next click on the red lamp.
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPAddress"), "127.0.0.1");
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(peer->Port()));
    far = nullptr;
}

void TcpipLinkTest::cleanup()
{
    // The window goes before the peer, so the link is not ended from the far side while the window
    // still exists.
    window.reset();
    peer.reset();
    boxes.reset();
    directory.reset();
}

void TcpipLinkTest::ConnectFromRedLamp()
{
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
    // Both ends are waited for, because the window can count as connected before the peer has
    // accepted the connection. Only after the second wait may a test use far.
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
    far = peer->WaitForConnection();
    QVERIFY(far);
}

void TcpipLinkTest::connectsByNameFromRedLamp()
{
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPAddress"), "localhost");
    QString connectingStatus;
    // This status is short-lived: when ConnectFromRedLamp returns, the text already reads "TCPIP
    // Connected". It is therefore copied at the moment the controller announces the attempt.
    connect(&Tcp(*window), &TcpController::Connecting, this,
        [&] { connectingStatus = StatusText(*window); });
    ConnectFromRedLamp();
    QCOMPARE(connectingStatus, QString("Connecting to: localhost"));
    QCOMPARE(StatusText(*window), QString("TCPIP Connected"));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPConnected")->isHidden());
    QVERIFY(Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
    QVERIFY(!Find<QToolButton>(*window, "btnSerialNotConnected")->isHidden());
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpipLinkTest::connectsByAddress()
{
    QString connectingStatus;
    connect(&Tcp(*window), &TcpController::Connecting, this,
        [&] { connectingStatus = StatusText(*window); });
    ConnectFromRedLamp();
    QCOMPARE(connectingStatus, QString("Connecting to: 127.0.0.1"));
    // Text taken for an address fills Address and leaves Host empty, so exactly one of them says
    // where to connect.
    QCOMPARE(Socket(*window).Address, QString("127.0.0.1"));
    QVERIFY(Socket(*window).Host.isEmpty());
}

void TcpipLinkTest::decidesNameOrAddressByFirstAndLastCharacter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");
    // Text counts as an address only when its first and its last character are digits. "10.1.2.x"
    // fails at the end, "device1" at the start, and "1device" at the end again, so those three are
    // names.
    QTest::newRow("address") << "10.1.2.3"
                             << ""
                             << "10.1.2.3";
    QTest::newRow("ends in a letter") << "10.1.2.x"
                                      << "10.1.2.x"
                                      << "";
    QTest::newRow("name") << "device1"
                          << "device1"
                          << "";
    QTest::newRow("starts with a digit") << "1device"
                                         << "1device"
                                         << "";
    // Empty text changes nothing: the address typed by init is still there and the host is still
    // empty.
    QTest::newRow("empty keeps both") << ""
                                      << ""
                                      << "127.0.0.1";
}

void TcpipLinkTest::decidesNameOrAddressByFirstAndLastCharacter()
{
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QFETCH(QString, address);
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPAddress"), typed);
    QCOMPARE(Socket(*window).Host, host);
    QCOMPARE(Socket(*window).Address, address);
}

void TcpipLinkTest::portFieldFallsBackTo3040_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("port");
    QTest::newRow("letters") << "abc" << 3040;
    QTest::newRow("zero") << "0" << 3040;
    // Ports end at 65535, so 70000 falls back; it is not cut down to 16 bits, which would give
    // 4464.
    QTest::newRow("beyond 16 bits") << "70000" << 3040;
    QTest::newRow("negative") << "-1" << 3040;
    QTest::newRow("largest") << "65535" << 65535;
    // Read as a hexadecimal number, BE0 is 11 * 256 + 14 * 16 = 3040, the same as the fallback.
    // The row holds whether the text is understood or rejected.
    QTest::newRow("hexadecimal") << "$BE0" << 3040;
    QTest::newRow("plain") << "4000" << 4000;
}

void TcpipLinkTest::portFieldFallsBackTo3040()
{
    QFETCH(QString, typed);
    QFETCH(int, port);
    auto* field = Find<QLineEdit>(*window, "edtIPPort");
    TypeAndLeave(field, typed);
    QCOMPARE(Socket(*window).Port, port);
    // The field is rewritten with the port really in use, so after "abc" the user sees 3040.
    QCOMPARE(field->text(), QString::number(port));
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
}

void TcpipLinkTest::showsReceivedBytesAsGreenLines()
{
    ConnectFromRedLamp();
    far->write("OK\rREADY");
    // "OK" is complete with its carriage return and shows first. "READY" has no end, so it is held
    // back for a while and then shown as it is; this comparison has to catch the view in between.
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), QStringList { "OK[cr]" }, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), (QStringList { "OK[cr]", "READY" }), 2000);
    QCOMPARE(TrafficLineColour(*window, 1), QColor(0, 128, 0));

    QByteArray burst;
    // Every hundredth byte is a carriage return, at index 99, 199 and so on, so 5000 bytes make 50
    // lines of 99 letters and an end. With the two lines already shown the view has 52.
    for (int index = 0; index < 5000; ++index)
        burst += (index % 100 == 99) ? '\r' : char('A' + index % 26);
    far->write(burst);
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 52, 5000);
    QString expected = QString::fromLatin1(burst);
    expected.replace("\r", "[cr]");
    // Joining the new lines proves that no byte was lost, doubled or moved where one line ends and
    // the next begins.
    QCOMPARE(TrafficLines(*window).mid(2).join(""), expected);
}

void TcpipLinkTest::linkPanelNamesPeerAndCountsBytes()
{
    auto* panel = Find<QLabel>(*window, "sbLinkPanel");
    ConnectFromRedLamp();
    const QString link = QString("127.0.0.1:%1").arg(peer->Port());
    QCOMPARE(panel->text(), link + "  ·  sent 0 B  ·  received 0 B");
    // The two bytes in braces go out with a carriage return after them, since this test leaves the
    // line end at its default. That makes the 3 bytes counted as sent.
    Find<QComboBox>(*window, "edtToData")->setEditText("{01 02}");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    far->write(QByteArray(1000, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(panel->text(), link + "  ·  sent 3 B  ·  received 1000 B", 2000);
    // The panel describes a live link, so it goes blank once the peer has left.
    far->close();
    QTRY_VERIFY_WITH_TIMEOUT(panel->text().isEmpty(), 2000);
}

// A peer that does not read holds a message back in the tester: sent counts only what the system
// took, and all of it once the peer has read.
void TcpipLinkTest::linkPanelCountsWhatTheSystemTook()
{
    auto* panel = Find<QLabel>(*window, "sbLinkPanel");
    ConnectFromRedLamp();
    // With its buffer limited, the peer's socket stops taking data from the system. The system's
    // buffers then fill up and the tester can pass on no more.
    far->setReadBufferSize(1024);
    // 15 MiB, or 15728640 bytes, meant to be more than the system's buffers take, so that part of
    // the message stays queued in the tester.
    constexpr qint64 length = 15 * 1024 * 1024;
    Scheduler(*window).Send(QString(length, QLatin1Char('x')));
    // The message and its end, a carriage return.
    constexpr qint64 total = length + 1;
    // Reads the count back from the panel's text. A panel without a count gives -1, which keeps
    // "nothing shown" apart from "sent 0 B".
    const auto sentShown = [&] {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("sent (\\d+) B")).match(panel->text());
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    };
    // Gives the system's buffers time to fill and the panel time to follow, so that the count is
    // taken while the message is stuck.
    QTest::qWait(600);
    QVERIFY(Socket(*window).Queued() > 0);
    QVERIFY2(sentShown() >= 0 && sentShown() < total, qPrintable(panel->text()));
    // Zero lifts the limit, so the peer reads on and the queued rest can follow.
    far->setReadBufferSize(0);
    qint64 read = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The message arrives in many pieces. They are counted and thrown away, and each pass
            // of the wait lets the next ones through.
            read += far->readAll().size();
            return read >= total;
        },
        10000));
    QTRY_COMPARE_WITH_TIMEOUT(sentShown(), total, 2000);
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpipLinkTest::changingPortWhileConnectedMovesTheConnection()
{
    ConnectFromRedLamp();
    LoopbackPeer other;
    // Leaving the port field with a new port while connected closes the old link and opens one to
    // the new port, with no click on a lamp.
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(other.Port()));
    QTRY_VERIFY_WITH_TIMEOUT(far->state() == QAbstractSocket::UnconnectedState, 3000);
    QVERIFY(other.WaitForConnection());
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
    QCOMPARE(StatusText(*window), QString("TCPIP Connected"));
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpipLinkTest::leavingAddressFieldWithANewAddressDisconnects()
{
    ConnectFromRedLamp();
    // Unlike a new port, a new address only ends the link, and the user has to click the red lamp
    // again. While an attempt is still under way the same edit starts a new attempt, as
    // newAttemptAbortsTheOneUnderWay shows.
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPAddress"), "127.0.0.2");
    QVERIFY(!Tcp(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(far->state() == QAbstractSocket::UnconnectedState, 3000);
}

void TcpipLinkTest::refusedConnectionReportsItsErrorNumber()
{
    TypeAndLeave(
        Find<QLineEdit>(*window, "edtIPPort"), QString::number(LoopbackPeer::UnusedPort()));
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
    // 111 is the number Linux gives a refused connection, so the expected text ties this test to
    // that system.
    QTRY_COMPARE_WITH_TIMEOUT(
        boxes->Texts(), QStringList { "Asynchronous socket error 111" }, 3000);
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Critical);
    QVERIFY(!Tcp(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());

    // The red lamp still works afterwards.
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(peer->Port()));
    ConnectFromRedLamp();
}

void TcpipLinkTest::hostNotFoundNamesWhatWasTyped_data()
{
    QTest::addColumn<QString>("typed");
    // It begins and ends with a digit and so passes for an address, although 300 does not fit into
    // one part of it. The message must still quote it as typed.
    QTest::newRow("taken for an address") << "10.0.0.300";
    QTest::newRow("a name with a space") << "no such host";
}

void TcpipLinkTest::hostNotFoundNamesWhatWasTyped()
{
    QFETCH(QString, typed);
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPAddress"), typed);
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
    // The long limit leaves room for a slow name lookup, which may have to ask a server before it
    // can fail.
    QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, 30000);
    QCOMPARE(boxes->boxes.first().text, "Host not found: " + typed);
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
}

void TcpipLinkTest::peerClosingIsADisconnect()
{
    ConnectFromRedLamp();
    far->close();
    QTRY_VERIFY_WITH_TIMEOUT(!Tcp(*window).Connected(), 3000);
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
    // Waits a little longer so that a box raised late, after the disconnect itself, would still be
    // caught.
    QTest::qWait(100);
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpipLinkTest::greenLampAndPageSwitchDisconnect()
{
    ConnectFromRedLamp();
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPConnected"), Qt::LeftButton);
    QVERIFY(!Tcp(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));

    // Connecting again also shows that the green lamp left the window ready for a new link.
    ConnectFromRedLamp();
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    QVERIFY(!Tcp(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(Find<QToolButton>(*window, "btnTCPIPConnected")->isHidden());
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
    QVERIFY(boxes->boxes.isEmpty());
}

// The attempt gives up with the system's time-out number; the limit is lowered here so that the
// test does not wait the ten seconds a user would.
void TcpipLinkTest::unansweredConnectGivesUpWithTimeOut()
{
    // The limit users get is checked first, because the test replaces it right afterwards.
    QCOMPARE(Socket(*window).ConnectTimeoutMs, 10000);
    FullBacklogListener silent;
    if (!silent.IsFull())
        QSKIP("the system accepted every connect, so none could be left unanswered");
    // Lowered before the click, so that the attempt about to start runs under the short limit.
    Socket(*window).ConnectTimeoutMs = 400;
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(silent.Port()));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
    QCOMPARE(StatusText(*window), QString("Connecting to: 127.0.0.1"));
    // 110 is the Linux number for a connection that timed out, the same number the system itself
    // would report.
    QTRY_COMPARE_WITH_TIMEOUT(
        boxes->Texts(), QStringList { "Asynchronous socket error 110" }, 5000);
    // Guards against giving up too early; the wait above already bounds how late it may be.
    QVERIFY(clock.elapsed() >= 400);
    QVERIFY(!Tcp(*window).Connected());
    QVERIFY(!Tcp(*window).AttemptUnderWay());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
}

void TcpipLinkTest::newAttemptAbortsTheOneUnderWay_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("port field") << "port";
    QTest::newRow("address field") << "address";
    QTest::newRow("red lamp") << "lamp";
}

// With an attempt hanging at an endpoint that never answers, a corrected endpoint is connected at
// once, long before the attempt would give up.
void TcpipLinkTest::newAttemptAbortsTheOneUnderWay()
{
    QFETCH(QString, how);
    FullBacklogListener silent;
    if (!silent.IsFull())
        QSKIP("the system accepted every connect, so none could be left unanswered");
    // The peer the corrected attempt reaches: the silent one's port on another loopback address,
    // or the silent one's address on another port.
    std::optional<LoopbackPeer> other;
    if (how == "address") {
        other.emplace(QHostAddress("127.0.0.2"), silent.Port());
        if (!other->IsListening())
            QSKIP("127.0.0.2 cannot be listened on here");
    }
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(silent.Port()));
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
    QVERIFY(Tcp(*window).AttemptUnderWay());

    QElapsedTimer clock;
    clock.start();
    if (how == "port") {
        TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(peer->Port()));
    } else if (how == "address") {
        TypeAndLeave(Find<QLineEdit>(*window, "edtIPAddress"), "127.0.0.2");
    } else {
        // The lamp begins the attempt anew: it gives up a whole time-out after the second click.
        Socket(*window).ConnectTimeoutMs = 600;
        // This click starts an attempt under the 600 ms limit, and the click 300 ms later must
        // start it over. If the first attempt simply went on, its box would come about 300 ms
        // after the clock was restarted, and the check for at least 600 would fail.
        QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
        QTest::qWait(300);
        clock.restart();
        QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, 5000);
        QVERIFY(clock.elapsed() >= 600);
        QCOMPARE(boxes->Texts(), QStringList { "Asynchronous socket error 110" });
        // The lamp aims at the same silent endpoint again, so this row ends with a time-out and
        // never reaches the connected state checked below.
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
    // Connecting well within the limit shows that the new attempt did not wait for the old one to
    // give up.
    QVERIFY(clock.elapsed() < Socket(*window).ConnectTimeoutMs);
    QCOMPARE(StatusText(*window), QString("TCPIP Connected"));
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpipLinkTest::serialPageAbortsAttemptUnderWay()
{
    FullBacklogListener silent;
    if (!silent.IsFull())
        QSKIP("the system accepted every connect, so none could be left unanswered");
    // The limit is shorter than the 600 ms waited at the end, so an attempt that was still alive
    // would have reported its time-out by then.
    Socket(*window).ConnectTimeoutMs = 300;
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(silent.Port()));
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
    QVERIFY(Tcp(*window).AttemptUnderWay());
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    QVERIFY(!Tcp(*window).AttemptUnderWay());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    // Abandoned, the attempt never reports a time-out.
    QTest::qWait(600);
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpipLinkTest::everyConnectionSendsWithoutDelay()
{
    // Two rounds, because the option belongs to a single connection: having it on the first says
    // nothing about the next.
    for (int connection = 0; connection < 2; ++connection) {
        ConnectFromRedLamp();
        auto* socket = Socket(*window).findChild<QTcpSocket*>();
        QVERIFY(socket);
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        // The option is asked of the system itself, so the answer is what the connection really
        // uses. The call returns 0 on success and puts the value into noDelay.
        QCOMPARE(::getsockopt(
                     int(socket->socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length),
            0);
        QVERIFY(noDelay != 0);
        QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPConnected"), Qt::LeftButton);
        // The peer's end of this round is done with; the next round sets far anew before using it.
        delete far;
    }
}

void TcpipLinkTest::recordsWhatHappensToTheLink_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("events");
    // In these rows %1 stands for the endpoint the test dials first and %2 for the second server;
    // the test fills in the real ports. A refused attempt has no "connected" line before it.
    QTest::newRow("refused") << "refused" << QStringList { "%1 refused the connection" };
    QTest::newRow("closed by the user") << "user" << QStringList { "%1 connected", "%1 closed" };
    QTest::newRow("closed by the peer")
        << "peer close" << QStringList { "%1 connected", "%1 closed by the peer" };
    QTest::newRow("reset by the peer")
        << "peer reset" << QStringList { "%1 connected", "%1 closed by the peer" };
    QTest::newRow("moved to another server")
        << "reconnect" << QStringList { "%1 connected", "%1 closed", "%2 connected" };
}

// Whatever happens to the link is one line of its own in the view and in the log, so a gap in the
// traffic can be explained later.
void TcpipLinkTest::recordsWhatHappensToTheLink()
{
    QFETCH(QString, what);
    QFETCH(QStringList, events);
    const QString log = QDir::current().filePath("link.log");
    // The log is started before anything happens to the link, so that it holds the same events as
    // the view.
    QVERIFY(window->StartLog(log, false));
    LoopbackPeer other;
    QVERIFY(other.IsListening());
    int port = peer->Port();
    if (what == "refused") {
        // The port is replaced here too, so that %1 in the expected text names the endpoint that
        // refused.
        port = LoopbackPeer::UnusedPort();
        TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(port));
        QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, 3000);
    } else {
        ConnectFromRedLamp();
    }
    if (what == "user") {
        QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPConnected"), Qt::LeftButton);
    } else if (what == "peer close") {
        far->close();
    } else if (what == "peer reset") {
        // Lingering switched on with a time of zero makes the close send a reset in place of the
        // normal ending. The record words both endings the same way.
        const linger resetOnClose { 1, 0 };
        QCOMPARE(::setsockopt(int(far->socketDescriptor()), SOL_SOCKET, SO_LINGER, &resetOnClose,
                     sizeof resetOnClose),
            0);
        far->close();
    } else if (what == "reconnect") {
        TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(other.Port()));
        QVERIFY(other.WaitForConnection());
    }
    QStringList expected;
    // Each text is copied first, because replace changes the string it is called on and the row's
    // own texts are constant.
    for (const QString& event : events)
        expected << QString(event)
                        .replace("%1", "127.0.0.1:" + QString::number(port))
                        .replace("%2", "127.0.0.1:" + QString::number(other.Port()));
    QTRY_COMPARE_WITH_TIMEOUT(LinkEvents(*window), expected, 3000);
    // value gives an empty string for a line that is not there, so a view that is too short fails
    // the comparison and does not stop the program.
    for (int line = 0; line < expected.size(); ++line)
        QCOMPARE(AllViewLines(*window).value(line), "[link] " + expected[line]);

    Click(*window, "btnLog");
    // The click ends the log, but the file may be closed a little later. Reading waits until this
    // process no longer holds it open, so that no entry is missed.
    QTRY_VERIFY(!OpenInThisProcess(log));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList logged;
    while (!file.atEnd()) {
        const QByteArray entry = file.readLine();
        // Columns 23 to 32 of an entry hold its kind, padded with spaces to ten characters. The
        // event's text starts at LogEntryDataOffset, and the line's closing newline is cut off
        // before the comparison.
        QCOMPARE(entry.mid(23, 10), QByteArray(" link     "));
        logged << QString::fromUtf8(entry.mid(qsizetype(LogEntryDataOffset)).chopped(1));
    }
    QCOMPARE(logged, expected);
}

// Bytes of a connection that ended are a line of their own, shown before the next connection's.
void TcpipLinkTest::lineNeverHoldsBytesOfTwoConnections()
{
    LoopbackPeer other;
    QVERIFY(other.IsListening());
    ConnectFromRedLamp();
    // Without a carriage return these three bytes are an unfinished line, which the view may still
    // be holding back when the link moves.
    far->write("abc");
    far->flush();
    // The link is moved only after the bytes have been counted as received; otherwise they could
    // be lost with the old connection.
    QTRY_COMPARE_WITH_TIMEOUT(Record(*window).RxCount(), std::size_t(3), 3000);
    TypeAndLeave(Find<QLineEdit>(*window, "edtIPPort"), QString::number(other.Port()));
    QTcpSocket* second = other.WaitForConnection();
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
    second->write("def");
    second->flush();
    const QString first = "[link] 127.0.0.1:" + QString::number(peer->Port());
    const QString next = "[link] 127.0.0.1:" + QString::number(other.Port());
    // "abc" has to stand before the closing of its own connection, and "def" after the opening of
    // the next. Had the unfinished line been carried over, the view would show "abcdef".
    QTRY_COMPARE_WITH_TIMEOUT(AllViewLines(*window),
        (QStringList {
            first + " connected", "abc", first + " closed", next + " connected", "def" }),
        3000);
}

QTEST_MAIN(TcpipLinkTest)
#include "tst_tcpip_link.moc"
