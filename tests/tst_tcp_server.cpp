/*
 * Exercises the tester's window as a TCP server by typing into its fields and clicking its lamps,
 * while real sockets on the loopback address play the devices that call in. Before each test, and
 * before each data row, a fresh window, working directory, box catcher and unused port are made. A
 * test that needs a device first calls Listen, which starts the server on that port, and then
 * Connected, which calls in and waits until the controller reports a peer. What happened is read
 * back from the status text, the link events, the traffic lines and the caught boxes. The device
 * sockets share the test's event loop, so a closing or an arriving byte is noticed during a wait.
 */
#include "support/BoxCatcher.h"
#include "support/LoopbackPeer.h"
#include "support/TrafficLineDecoder.h"
#include "support/WindowDriver.h"

#include "links/TcpController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <vector>

namespace {

// Every byte value once, in order.
QByteArray EveryByteValue()
{
    QByteArray bytes;
    // The counter is an int because a one-byte counter would wrap from 255 to 0 and the loop would
    // never end.
    for (int value = 0; value < 256; ++value)
        bytes += char(value);
    return bytes;
}

// The traffic lines read back to their bytes, one after the other.
QByteArray ShownBytes(const QStringList& lines)
{
    std::vector<std::uint8_t> bytes;
    for (const QString& line : lines) {
        // A line that does not decode is returned as text in place of the bytes, so the failing
        // comparison prints the line itself.
        if (!DecodeTrafficLine(line.toStdString(), bytes))
            return "(a line the program never writes: " + line.toLatin1() + ")";
    }
    // The length is passed along, because without it the array would end at the first zero byte.
    // The bytes are copied, so the result outlives the vector.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A device calling in: a client on 127.0.0.1, read and written from the test's own event loop.
std::unique_ptr<QTcpSocket> CallIn(int port)
{
    auto device = std::make_unique<QTcpSocket>();
    device->connectToHost(QHostAddress::LocalHost, quint16(port));
    // The system completes the handshake from the listener's backlog, so this can succeed before
    // the window has accepted the device. It proves that something listens on the port, not that
    // the controller has taken the peer.
    if (!device->waitForConnected(3000))
        return nullptr;
    return device;
}

// The device's local port is what the server sees as the peer's port. A closed socket reports port
// 0, so the tests ask for this name while the device is still connected.
QString Endpoint(const QTcpSocket& device)
{
    return QStringLiteral("127.0.0.1:%1").arg(device.localPort());
}

} // namespace

class TcpServerTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listensAndExchangesEveryByteValueBothWays();
    void peerLeavingIsADisconnectAndListeningGoesOn();
    void secondPeerIsClosedOrReplacesTheFirst_data();
    void secondPeerIsClosedOrReplacesTheFirst();
    void stoppingWithAPeerClosesItAndFreesThePort();
    void portInUseIsRefusedAndExplained();
    void listensOnTheAddressInTheBox_data();
    void listensOnTheAddressInTheBox();
    void addressBoxKeepsEachRolesAddress();
    void newPortOrAddressMovesTheListener();
    void sendingWithoutAPeerSaysSoAndRepeatRunsReachThePeer();
    void serialPageStopsListening();

private:
    // Makes the page a server on a free port and starts listening from the red lamp.
    void Listen();
    // The next device calling in, once the tester has taken it.
    std::unique_ptr<QTcpSocket> Connected();
    void Send(const QString& text);

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
    // Listen types this port and Connected dials it. A test that moves the listener must store the
    // new port here before it calls Connected.
    int port = 0;
};

// The catcher and the directory are in place before the window exists, so whatever the window does
// while starting already falls under them. Nothing listens on the port yet.
void TcpServerTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
    port = LoopbackPeer::UnusedPort();
    // What is sent is the device's bytes and nothing more.
    Find<QComboBox>(*window, "cbSendEnd")->setCurrentText("None");
}

// Reverse order of init: the window goes while the box catcher and the working directory are still
// there.
void TcpServerTest::cleanup()
{
    window.reset();
    boxes.reset();
    directory.reset();
}

void TcpServerTest::Listen()
{
    // The same lamp serves both roles, so the role is chosen before the click; as a client the
    // window would try to connect instead.
    Find<QComboBox>(*window, "cbTcpRole")->setCurrentText("Server");
    TypeAndLeave(*window, "edtIPPort", QString::number(port));
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
    // Checked without a wait: listening starts within the click itself.
    QVERIFY(Tcp(*window).Listening());
}

// Returns null when the call fails or the controller does not report a peer within three seconds.
// It can only tell a first peer: with one already connected the wait ends at once, whatever
// becomes of the new device.
std::unique_ptr<QTcpSocket> TcpServerTest::Connected()
{
    auto device = CallIn(port);
    if (device && !QTest::qWaitFor([this] { return Tcp(*window).Connected(); }, 3000))
        return nullptr;
    return device;
}

void TcpServerTest::Send(const QString& text)
{
    Find<QComboBox>(*window, "edtToData")->setEditText(text);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
}

void TcpServerTest::listensAndExchangesEveryByteValueBothWays()
{
    Listen();
    const QString listening = QStringLiteral("Listening on :%1").arg(port);
    QCOMPARE(StatusText(*window), listening);
    QCOMPARE(LinkEvents(*window), QStringList { listening });
    // The connected lamp shows as soon as the window listens, before any device has called in.
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPConnected")->isHidden());
    QVERIFY(Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());

    const std::unique_ptr<QTcpSocket> device = Connected();
    QVERIFY(device);
    const QString peer = Endpoint(*device);
    QCOMPARE(LinkEvents(*window).last(), "Peer " + peer + " connected");
    QCOMPARE(StatusText(*window), QStringLiteral("Peer %1 connected on :%2").arg(peer).arg(port));
    QCOMPARE(Find<QLabel>(*window, "sbLinkPanel")->text(),
        QStringLiteral("%1 on :%2  ·  sent 0 B  ·  received 0 B").arg(peer).arg(port));

    // The 256 values include 13, the carriage return, which ends a line in the view. The bytes
    // therefore spread over more than one line, and ShownBytes joins them again before the
    // comparison.
    device->write(EveryByteValue());
    QTRY_COMPARE_WITH_TIMEOUT(ShownBytes(TrafficLines(*window)), EveryByteValue(), 5000);

    // Builds "{00 01 02 ... ff }". Bytes written as hexadecimal between braces are sent as those
    // bytes; each value is padded to two digits, so 10 becomes "0a".
    QString everyByte = "{";
    for (int value = 0; value < 256; ++value)
        everyByte += QStringLiteral("%1 ").arg(value, 2, 16, QChar(u'0'));
    Send(everyByte + "}");
    // Exactly 256 is right only because init chose "None" as the end of what is sent; a carriage
    // return added by the window would make it 257.
    QTRY_COMPARE_WITH_TIMEOUT(device->bytesAvailable(), qint64(256), 5000);
    QCOMPARE(device->readAll(), EveryByteValue());
    // The panel gets a wait of its own, since the bytes reaching the device does not mean that the
    // label has been refreshed.
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(*window, "sbLinkPanel")->text(),
        QStringLiteral("%1 on :%2  ·  sent 256 B  ·  received 256 B").arg(peer).arg(port), 3000);
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpServerTest::peerLeavingIsADisconnectAndListeningGoesOn()
{
    Listen();
    std::unique_ptr<QTcpSocket> device = Connected();
    QVERIFY(device);
    const QString peer = Endpoint(*device);
    device->close();
    // Once the controller has dropped the peer, the event, the status and the lamp are expected to
    // be settled, so they are compared below without further waits.
    QTRY_VERIFY_WITH_TIMEOUT(!Tcp(*window).Connected(), 3000);
    QCOMPARE(LinkEvents(*window).last(), "Peer " + peer + " left");
    QVERIFY(Tcp(*window).Listening());
    QCOMPARE(StatusText(*window), QStringLiteral("Listening on :%1").arg(port));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPConnected")->isHidden());
    QVERIFY(boxes->boxes.isEmpty());

    // The next device is served as the first was.
    device = Connected();
    QVERIFY(device);
    // The first device sent nothing, so this text is the whole of the traffic, and its carriage
    // return completes the line.
    device->write("again\r");
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), QStringList { "again[cr]" }, 3000);
}

void TcpServerTest::secondPeerIsClosedOrReplacesTheFirst_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("closed at once, by default") << false;
    QTest::newRow("replaces the first") << true;
}

void TcpServerTest::secondPeerIsClosedOrReplacesTheFirst()
{
    QFETCH(bool, replace);
    auto* replaces = Find<QCheckBox>(*window, "chkTcpReplacePeer");
    QVERIFY(!replaces->isChecked());
    Listen();
    // Set after Listen on purpose: the choice has to count for a listener that is already running.
    replaces->setChecked(replace);
    const std::unique_ptr<QTcpSocket> first = Connected();
    QVERIFY(first);
    // CallIn is used, not Connected, because the controller already has a peer. The call succeeds
    // in both rows, since even a device about to be turned away is first accepted by the system.
    const std::unique_ptr<QTcpSocket> second = CallIn(port);
    QVERIFY(second);
    // Both names are taken before the event loop runs again, while neither device has noticed a
    // closing.
    const QString firstPeer = Endpoint(*first);
    const QString secondPeer = Endpoint(*second);
    QTcpSocket& closed = replace ? *first : *second;
    QTcpSocket& served = replace ? *second : *first;
    // This wait also gives the window its chance to accept the second device and to close one of
    // the two.
    QTRY_COMPARE_WITH_TIMEOUT(closed.state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(served.state(), QAbstractSocket::ConnectedState);
    QVERIFY(Tcp(*window).Connected());
    if (replace) {
        // The first two events, the listening and the first device's connecting, are skipped. A
        // replacement leaves two more, the closing before the connecting, whereas a refusal leaves
        // a single one and no "connected" for the second device.
        QCOMPARE(LinkEvents(*window).mid(2),
            (QStringList { "Peer " + firstPeer + " closed: " + secondPeer + " takes its place",
                "Peer " + secondPeer + " connected" }));
    } else {
        QCOMPARE(LinkEvents(*window).mid(2),
            QStringList { "Peer " + secondPeer + " turned away: " + firstPeer + " is connected" });
    }

    // The one served is the one the tester talks to, both ways.
    Send("to you");
    QTRY_COMPARE_WITH_TIMEOUT(served.bytesAvailable(), qint64(6), 3000);
    QCOMPARE(served.readAll(), QByteArray("to you"));
    served.write("from me\r");
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).last(), QString("from me[cr]"), 3000);
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpServerTest::stoppingWithAPeerClosesItAndFreesThePort()
{
    Listen();
    const std::unique_ptr<QTcpSocket> device = Connected();
    QVERIFY(device);
    const QString peer = Endpoint(*device);
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPConnected"), Qt::LeftButton);
    // The controller's state changes within the click; the device learns of it later, through its
    // own socket, which is why its state is waited for further down.
    QVERIFY(!Tcp(*window).Listening());
    QVERIFY(!Tcp(*window).Connected());
    // The peer is closed before the listener stops, and the record keeps that order.
    QCOMPARE(LinkEvents(*window).mid(2),
        (QStringList {
            "Peer " + peer + " closed", QStringLiteral("Stopped listening on :%1").arg(port) }));
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(device->state(), QAbstractSocket::UnconnectedState, 3000);

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(!late.waitForConnected(3000));
    // A refusal, unlike a time-out, shows that no socket listens there any more.
    QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);
    QTcpServer another;
    // Binding the port again shows that the window has really let go of it.
    QVERIFY(another.listen(QHostAddress::Any, quint16(port)));
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpServerTest::portInUseIsRefusedAndExplained()
{
    QTcpServer holder;
    // The holder takes the port on every address and lives to the end of the test, so the window's
    // attempt must fail. Listen cannot be used here, since it requires success.
    QVERIFY(holder.listen(QHostAddress::Any, quint16(port)));
    Find<QComboBox>(*window, "cbTcpRole")->setCurrentText("Server");
    TypeAndLeave(*window, "edtIPPort", QString::number(port));
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);

    const QString refusal = QStringLiteral("Cannot listen on :%1: port %1 is already in use by "
                                           "another program")
                                .arg(port);
    // The same sentence is expected once in a box and once in the record.
    QCOMPARE(boxes->Texts(), QStringList { refusal });
    QCOMPARE(LinkEvents(*window), QStringList { refusal });
    QVERIFY(!Tcp(*window).Listening());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
}

void TcpServerTest::listensOnTheAddressInTheBox_data()
{
    QTest::addColumn<QString>("address");
    // Where it listens as the record says it; empty where it cannot.
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("reachedOnLoopback");
    QTest::newRow("any, as the box starts") << "0.0.0.0"
                                            << "" << true;
    QTest::newRow("empty is any") << ""
                                  << "" << true;
    QTest::newRow("loopback") << "127.0.0.1"
                              << "127.0.0.1" << true;
    QTest::newRow("localhost") << "localhost"
                               << "127.0.0.1" << true;
    QTest::newRow("another loopback address") << "127.0.0.2"
                                              << "127.0.0.2" << false;
}

void TcpServerTest::listensOnTheAddressInTheBox()
{
    QFETCH(QString, address);
    QFETCH(QString, where);
    QFETCH(bool, reachedOnLoopback);
    // Each role has an address of its own, so the role is switched before the address is typed.
    // When Listen chooses "Server" again, the typed address stays.
    Find<QComboBox>(*window, "cbTcpRole")->setCurrentText("Server");
    QCOMPARE(Find<QLineEdit>(*window, "edtIPAddress")->text(), QString("0.0.0.0"));
    TypeAndLeave(*window, "edtIPAddress", address);
    Listen();
    QCOMPARE(LinkEvents(*window),
        QStringList { QStringLiteral("Listening on %1:%2").arg(where).arg(port) });
    // A bare socket is used because in one row the failed connect is the expected result.
    QTcpSocket device;
    device.connectToHost(QHostAddress::LocalHost, quint16(port));
    QCOMPARE(device.waitForConnected(3000), reachedOnLoopback);
}

void TcpServerTest::addressBoxKeepsEachRolesAddress()
{
    auto* role = Find<QComboBox>(*window, "cbTcpRole");
    auto* address = Find<QLineEdit>(*window, "edtIPAddress");
    QCOMPARE(role->currentText(), QString("Client"));
    address->clear();
    LeaveField(address);
    // Typed keys are added to what the box holds, hence the clearing before. This address is never
    // dialled; it only has to come back when the role does.
    QTest::keyClicks(address, "192.0.2.7");
    LeaveField(address);
    role->setCurrentText("Server");
    QCOMPARE(address->text(), QString("0.0.0.0"));
    QCOMPARE(Find<QLabel>(*window, "lblTCPIPAddress")->text(), QString("Listen on address"));
    address->clear();
    QTest::keyClicks(address, "127.0.0.1");
    LeaveField(address);
    role->setCurrentText("Client");
    QCOMPARE(address->text(), QString("192.0.2.7"));
    QCOMPARE(Find<QLabel>(*window, "lblTCPIPAddress")->text(), QString("IP Address / Name"));
    role->setCurrentText("Server");
    QCOMPARE(address->text(), QString("127.0.0.1"));

    // A name is no address to listen on: said, and nothing listens.
    TypeAndLeave(address, "device.example");
    TypeAndLeave(*window, "edtIPPort", QString::number(port));
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPNotConnected"), Qt::LeftButton);
    QVERIFY(!Tcp(*window).Listening());
    // The message quotes what was typed, while the endpoint in front of it names the port alone.
    QCOMPARE(boxes->Texts(),
        QStringList { QStringLiteral("Cannot listen on :%1: 'device.example' is no numeric "
                                     "address; give one of this machine's addresses, or 0.0.0.0 "
                                     "for any")
                          .arg(port) });
}

void TcpServerTest::newPortOrAddressMovesTheListener()
{
    Listen();
    // The old port is kept aside because the member is about to change, so that Connected dials
    // the new one.
    const int oldPort = port;
    port = LoopbackPeer::UnusedPort();
    TypeAndLeave(*window, "edtIPPort", QString::number(port));
    QVERIFY(Tcp(*window).Listening());
    // Leaving the port field is enough to move a running listener: it stops on the old port, then
    // listens on the new one, without a click on a lamp.
    QCOMPARE(LinkEvents(*window),
        (QStringList { QStringLiteral("Listening on :%1").arg(oldPort),
            QStringLiteral("Stopped listening on :%1").arg(oldPort),
            QStringLiteral("Listening on :%1").arg(port) }));
    const std::unique_ptr<QTcpSocket> device = Connected();
    QVERIFY(device);
    QTcpSocket old;
    old.connectToHost(QHostAddress::LocalHost, quint16(oldPort));
    QVERIFY(!old.waitForConnected(3000));

    // Empty is any, as 0.0.0.0 was: nothing moves, and the peer stays.
    TypeAndLeave(*window, "edtIPAddress", "");
    QVERIFY(Tcp(*window).Connected());
    QCOMPARE(device->state(), QAbstractSocket::ConnectedState);
    // A real change of address does restart the listener, and the connected peer is lost with it.
    TypeAndLeave(*window, "edtIPAddress", "127.0.0.1");
    QVERIFY(!Tcp(*window).Connected());
    QTRY_COMPARE_WITH_TIMEOUT(device->state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(LinkEvents(*window).last(), QStringLiteral("Listening on 127.0.0.1:%1").arg(port));
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpServerTest::sendingWithoutAPeerSaysSoAndRepeatRunsReachThePeer()
{
    Listen();
    Send("nobody");
    QCOMPARE(boxes->Texts(),
        QStringList {
            QStringLiteral("TCPIP Socket is not Open: no peer is connected to :%1").arg(port) });
    // Forgets the expected box, so that the check at the end speaks for the repeat run alone.
    boxes->Clear();

    const std::unique_ptr<QTcpSocket> device = Connected();
    QVERIFY(device);
    TypeAndLeave(*window, "edtTimesToRepeat", "3");
    TypeAndLeave(*window, "edtRepeatDelay", "10");
    Find<QComboBox>(*window, "edtToData")->setEditText("ping;");
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    // Three times the five bytes of "ping;" make 15, with no line end added between the runs.
    QTRY_COMPARE_WITH_TIMEOUT(device->bytesAvailable(), qint64(15), 5000);
    QCOMPARE(device->readAll(), QByteArray("ping;ping;ping;"));
    QVERIFY(boxes->boxes.isEmpty());
}

void TcpServerTest::serialPageStopsListening()
{
    Listen();
    const std::unique_ptr<QTcpSocket> device = Connected();
    QVERIFY(device);
    auto* pages = Find<QTabWidget>(*window, "pgcConnection");
    // Leaving the TCP page ends both the peer and the listener at once, with no lamp clicked.
    pages->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    QVERIFY(!Tcp(*window).Listening());
    QTRY_COMPARE_WITH_TIMEOUT(device->state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
}

// The test class is declared in this source file, so its generated moc code has to be included
// below, or the program would not link.
QTEST_MAIN(TcpServerTest)
#include "tst_tcp_server.moc"
