#include "support/BoxCatcher.h"
#include "support/PseudoTerminal.h"
#include "support/TerminalSpeed.h"
#include "support/TrafficLineDecoder.h"
#include "support/WindowDriver.h"

#include "conversions/TelnetCodec.h"
#include "links/ComPortSession.h"
#include "links/Rfc2217Layer.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QSignalSpy>
#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stop_token>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace telnet;

// Takes ints so that protocol constants, characters and plain numbers mix in one list without
// casts. Each is narrowed to one byte, so 0xFF becomes the single byte FF.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

// Builds one COM port subnegotiation, escaping the value but not the frame round it. A value of FF
// gives IAC SB, the option, the command, FF FF, IAC SE; unescaped, that FF would pair with the
// closing IAC and the end would be missed.
QByteArray ComPort(int command, QByteArray value)
{
    const auto escaped = EscapeData(std::span(
        reinterpret_cast<const std::uint8_t*>(value.constData()), std::size_t(value.size())));
    return Bytes({ Iac, SubnegotiationBegin, OptionComPort, command })
        + QByteArray(reinterpret_cast<const char*>(escaped.data()), qsizetype(escaped.size()))
        + Bytes({ Iac, SubnegotiationEnd });
}

QByteArray EveryByte()
{
    // Sized up front and filled by index, so the zero byte is held like any other value. Byte n
    // has the value n, which covers both 0x00 and the 0xFF that Telnet must double.
    QByteArray bytes(256, '\0');
    for (int value = 0; value < 256; ++value)
        bytes[value] = char(value);
    return bytes;
}

// A port no one listens on, for a server the test starts.
quint16 FreePort()
{
    // Listening on port 0 makes the system pick an unused port. The probe closes on return, which
    // frees the number for the server that is started next.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Debian's ser2net in front of one end of a pseudo-terminal pair, with the configuration the
// README gives, in the foreground for as long as this lives.
class Ser2net
{
public:
    // Whatever fails here, the constructor just returns and Listening stays false, so a test must
    // check it before connecting.
    Ser2net(const QString& directory, const QString& device)
        : port(FreePort())
    {
        const QString configuration = directory + QStringLiteral("/ser2net.yaml");
        QFile file(configuration);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The line starts at 9600n81, which differs from what setsTheFarLineFromTheSerialPage asks
        // for, so the settings seen there can only have come over the connection.
        file.write(QStringLiteral("connection: &lab-board\n"
                                  "  accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                  "  connector: serialdev,%2,9600n81,local\n")
                       .arg(port)
                       .arg(device)
                       .toUtf8());
        file.close();
        // -u: no UUCP lock file outside the test's directory.
        process.start(program, { "-n", "-d", "-u", "-c", configuration });
        if (!process.waitForStarted(5000))
            return;
        // A started process is not yet a listening one, so connections are tried until one
        // succeeds. There are at most 100 tries, each waiting up to 100 ms and then pausing 50 ms,
        // which bounds the wait at about 15 s. The successful probe is dropped at the end of its
        // turn, before the tester connects.
        for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            listening = probe.waitForConnected(100);
            if (!listening)
                QTest::qWait(50);
        }
    }
    ~Ser2net()
    {
        // Asks politely first and kills only after 3 s. The last wait lets the process end before
        // the QProcess member is destroyed.
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    // Given a path list, findExecutable searches only that list, so PATH does not matter. The
    // result is empty when the program is absent, and the tests that need it then skip.
    static QString Program() { return QStandardPaths::findExecutable("ser2net", { "/usr/sbin" }); }
    bool Listening() const { return listening; }
    quint16 Port() const { return port; }

private:
    const QString program = Program();
    quint16 port;
    QProcess process;
    bool listening = false;
};

// A server of the test's own that says what a faulty serial-over-network server would.
class ScriptedServer : public QObject
{
public:
    ScriptedServer() { listener.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return listener.serverPort(); }
    // The connection the tester made, once it is there.
    QTcpSocket* Peer()
    {
        // Accepts once and keeps the socket, so later calls return the same one. It is null if
        // nobody connects within 3 s.
        if (!peer && (listener.hasPendingConnections() || listener.waitForNewConnection(3000))) {
            peer = listener.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this] { received += peer->readAll(); });
            // Bytes that came in before the signal was connected would raise no further readyRead
            // of their own, so they are fetched here.
            received += peer->readAll();
        }
        return peer;
    }
    // A connection after the one Peer gave; what the tester sends on it is received from then on.
    QTcpSocket* NextPeer()
    {
        // Does not wait: without a connection already pending the result is null and the current
        // peer stays. Otherwise Peer must have succeeded before, since the old socket is used
        // below.
        if (!listener.hasPendingConnections())
            return nullptr;
        // The readyRead handler reads through the peer member, not through the socket that
        // signalled. Left connected, the old socket would make it read from the new one, or from
        // null in between.
        peer->disconnect(this);
        peer = nullptr;
        received.clear();
        return Peer();
    }
    // Grows over the whole connection. Tests clear it before a step when they want to see only
    // what that step sent.
    QByteArray received;
    bool Pending() const { return listener.hasPendingConnections(); }

private:
    // Owns the accepted sockets as their parent, so a peer pointer stays usable for as long as the
    // server lives, even after NextPeer has moved on.
    QTcpServer listener;
    QTcpSocket* peer = nullptr;
};

// A server on 127.0.0.1 that reads nothing unless told to, with a receive buffer so small that
// what the tester sends soon waits in the tester.
class UnreadingServer
{
public:
    UnreadingServer()
        : listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // Set before listening, so that the connection accepted has it from its first segment.
        const int smallest = 4096;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        // The port is left at zero, so bind picks a free one and getsockname reads it back. If any
        // of the three calls fails, Port stays 0, which the test checks.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~UnreadingServer()
    {
        if (connection >= 0)
            ::close(connection);
        ::close(listener);
    }
    quint16 Port() const { return port; }
    // The connection the tester made; call once the tester is connected.
    int Accept()
    {
        // Waits up to 3 s, then returns -1 if nothing came. The accepted socket is non-blocking,
        // which ReadToEnd relies on to notice that it has drained everything.
        pollfd pending { listener, POLLIN, 0 };
        if (::poll(&pending, 1, 3000) == 1)
            connection = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return connection;
    }
    // Everything that arrives until the tester's end closes, or nothing more for timeoutMs.
    QByteArray ReadToEnd(int timeoutMs) const
    {
        QByteArray all;
        char buffer[65536];
        for (;;) {
            // A positive count is kept and read on from. On EAGAIN the poll decides: more data
            // within timeoutMs continues the loop, silence ends it. A count of 0, the peer's
            // close, or another error returns what was gathered. With a timeout of 0 it takes just
            // what is already there.
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count > 0) {
                all.append(buffer, count);
                continue;
            }
            pollfd readable { connection, POLLIN, 0 };
            if (count < 0 && errno == EAGAIN && ::poll(&readable, 1, timeoutMs) == 1)
                continue;
            return all;
        }
    }

private:
    int listener;
    int connection = -1;
    quint16 port = 0;
};

// Requests for an option the tester refuses, each answered on its own, sent to the connection from
// a thread of its own until the connection fails or the thread is stopped.
std::jthread RequestWithoutEnd(int connection)
{
    // The connection is borrowed, not closed here. Destroying or reassigning the returned jthread
    // asks it to stop and joins it.
    return std::jthread([connection](std::stop_token stop) {
        QByteArray requests;
        // 21845 requests of 3 bytes make a block of 65535 bytes, sent over and over.
        for (int index = 0; index < 21845; ++index)
            requests += Bytes({ Iac, Do, 24 });
        qsizetype offset = 0;
        while (!stop.stop_requested()) {
            // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE
            // that would end the test program. MSG_DONTWAIT keeps a full connection from blocking
            // the thread past a stop request.
            const ssize_t sent = ::send(connection, requests.constData() + offset,
                std::size_t(requests.size() - offset), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                // A send may stop inside a request, so the next one resumes at that very byte and
                // the stream stays a run of whole requests. After 65000 bytes the offset is 65000;
                // the next send takes the remaining 535 and the offset wraps to 0.
                offset = (offset + sent) % requests.size();
            } else if (sent < 0 && errno == EAGAIN) {
                // Waits for room for at most 100 ms at a time, so a stop request is noticed soon
                // even if the tester never reads again.
                pollfd writable { connection, POLLOUT, 0 };
                ::poll(&writable, 1, 100);
            } else if (!(sent < 0 && errno == EINTR)) {
                return;
            }
        }
    });
}

} // namespace

// Each test function gets its own window, directory and box catcher from init, so no setting or
// traffic line carries over from one to the next, nor between data rows.
class Rfc2217LinkTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setsTheFarLineFromTheSerialPage();
    void carriesEveryByteValueBothWaysThroughTheServer();
    void switchesDtrAndRtsAndShowsTheFarModemLines();
    void goesOnAsTelnetWhenPortControlFails_data();
    void goesOnAsTelnetWhenPortControlFails();
    void dropsGarbageAfterIacAndKeepsTheData();
    void serverClosingMidOptionLeavesTheNextConnectionClean();
    void changingTheProtocolWhileConnectedConnectsAgain();
    void serverThatNeverReadsItsAnswersIsCutOff_data();
    void serverThatNeverReadsItsAnswersIsCutOff();
    void serverThatReadsItsAnswersMayAskAtLength();

private:
    void ChooseRfc2217AndConnect(quint16 port);
    QString LinkPanel() const;
    // The bytes of the lines of a kind the view shows.
    QByteArray Shown(TrafficLineKind kind) const;
    void Send(const QByteArray& bytes);

    // Declared in the order init creates them, so that implicit destruction, too, would take the
    // window down first.
    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
};

void Rfc2217LinkTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
    // Each message is sent as it is, without the delimiter.
    Find<QComboBox>(*window, "cbSendEnd")->setCurrentText("None");
}

void Rfc2217LinkTest::cleanup()
{
    // The reverse of init's order: the window goes while the box catcher and the working directory
    // still exist.
    window.reset();
    boxes.reset();
    directory.reset();
}

void Rfc2217LinkTest::ChooseRfc2217AndConnect(quint16 port)
{
    // The protocol is chosen before connecting; choosing it on an open connection would drop that
    // one and make another, as changingTheProtocolWhileConnectedConnectsAgain shows.
    Find<QComboBox>(*window, "cbTcpProtocol")->setCurrentText("RFC 2217");
    ConnectTcp(*window, port);
}

QString Rfc2217LinkTest::LinkPanel() const { return Find<QLabel>(*window, "sbLinkPanel")->text(); }

QByteArray Rfc2217LinkTest::Shown(TrafficLineKind kind) const
{
    // One vector is handed to the decoder for every matching row, so a message split over several
    // lines is compared as one run of bytes. The text is read from the model, so rows scrolled out
    // of sight count too.
    std::vector<std::uint8_t> bytes;
    const QAbstractItemModel* model = Find<QAbstractItemView>(*window, "reDataInOut")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (TrafficLineKind(index.data(TrafficModel::KindRole).toInt()) == kind)
            DecodeTrafficLine(index.data(Qt::DisplayRole).toString().toStdString(), bytes);
    }
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void Rfc2217LinkTest::Send(const QByteArray& bytes)
{
    // Writes the bytes as hex in braces, so values that cannot be typed get through the text
    // field: 41 FF 42 is entered as {41 ff 42}.
    Find<QComboBox>(*window, "edtToData")
        ->setEditText('{' + QString::fromLatin1(bytes.toHex(' ')) + '}');
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
}

void Rfc2217LinkTest::setsTheFarLineFromTheSerialPage()
{
    if (Ser2net::Program().isEmpty())
        QSKIP("ser2net is not installed (make test installs it)");
    PseudoTerminal line;
    QVERIFY(line.IsValid());
    Ser2net server(directory->Path(), line.SlavePath());
    QVERIFY(server.Listening());
    TypeAndLeave(*window, "edtBaud", "115200");
    TypeAndLeave(*window, "edtStopBits", "2");
    TypeAndLeave(*window, "edtDataBits", "7");
    TypeAndLeave(*window, "edtparity", "Even");
    ChooseRfc2217AndConnect(server.Port());

    // A pseudo-terminal keeps the speed and the stop bits; data bits and parity are seen in what
    // the server answered.
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    // The panel follows the server's answers, which arrive later, so it is waited for. 7E2 reads
    // as 7 data bits, even parity and 2 stop bits, as typed above.
    QTRY_VERIFY_WITH_TIMEOUT(LinkPanel().startsWith(endpoint + " RFC 2217 115200 7E2"), 5000);
    QCOMPARE(TerminalSpeed(line.Slave()), 115200);
    termios settings {};
    QCOMPARE(::tcgetattr(line.Slave(), &settings), 0);
    // CSTOPB set means two stop bits; after the change to one it must be clear.
    QVERIFY(settings.c_cflag & CSTOPB);

    // A change counts while connected, without a reconnect.
    TypeAndLeave(*window, "edtBaud", "38400");
    TypeAndLeave(*window, "edtStopBits", "1");
    QTRY_VERIFY_WITH_TIMEOUT(LinkPanel().startsWith(endpoint + " RFC 2217 38400 7E1"), 5000);
    QCOMPARE(TerminalSpeed(line.Slave()), 38400);
    QCOMPARE(::tcgetattr(line.Slave(), &settings), 0);
    QVERIFY(!(settings.c_cflag & CSTOPB));
    // The one event is the connection itself. A reconnect would have added more.
    QCOMPARE(LinkEvents(*window).size(), 1);
    QVERIFY(boxes->boxes.isEmpty());
}

void Rfc2217LinkTest::carriesEveryByteValueBothWaysThroughTheServer()
{
    if (Ser2net::Program().isEmpty())
        QSKIP("ser2net is not installed (make test installs it)");
    PseudoTerminal line;
    QVERIFY(line.IsValid());
    Ser2net server(directory->Path(), line.SlavePath());
    QVERIFY(server.Listening());
    ChooseRfc2217AndConnect(server.Port());
    // Nothing is sent until port control is taken up and the panel has no question mark left, so
    // the data does not overlap with the negotiation.
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).PortControlled(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!LinkPanel().contains('?'), 5000);

    const QByteArray every = EveryByte();
    Send(every);
    QCOMPARE(line.ReadAtLeast(every.size(), 5000), every);
    QVERIFY(line.Write(every));
    QTRY_COMPARE_WITH_TIMEOUT(
        Record(*window).ReceivedBytesShown(), std::uint64_t(every.size()), 5000);
    // Shown reads the model, so the rows must be complete as well as the byte count.
    QTRY_VERIFY(Record(*window).ModelComplete());
    QCOMPARE(Shown(TrafficLineKind::Received), every);
    QCOMPARE(Shown(TrafficLineKind::Sent), every);
    QVERIFY(boxes->boxes.isEmpty());
}

void Rfc2217LinkTest::switchesDtrAndRtsAndShowsTheFarModemLines()
{
    // A pseudo-terminal has no modem lines: the server of the test plays the far port.
    ScriptedServer server;
    TypeAndLeave(*window, "edtDTR", "Enabled");
    TypeAndLeave(*window, "edtRTS", "Enabled");
    ChooseRfc2217AndConnect(server.Port());
    QTcpSocket* peer = server.Peer();
    QVERIFY(peer);
    peer->write(Bytes({ Iac, Do, OptionComPort }));
    // Built with the same helper that frames the server's reports, so the comparison covers the
    // frame as well as the value.
    const QByteArray dtrOn = ComPort(comport::SetControl, Bytes({ comport::DtrOn }));
    const QByteArray rtsOn = ComPort(comport::SetControl, Bytes({ comport::RtsOn }));
    QTRY_VERIFY_WITH_TIMEOUT(server.received.contains(dtrOn), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(server.received.contains(rtsOn), 5000);
    // Cleared so that the checks below see only what the two edits cause, not the settings sent at
    // the start.
    server.received.clear();
    TypeAndLeave(*window, "edtDTR", "Disabled");
    TypeAndLeave(*window, "edtRTS", "Disabled");
    QTRY_VERIFY_WITH_TIMEOUT(
        server.received.contains(ComPort(comport::SetControl, Bytes({ comport::DtrOff }))), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
        server.received.contains(ComPort(comport::SetControl, Bytes({ comport::RtsOff }))), 5000);
    // Only what changed is sent again.
    QVERIFY(!server.received.contains(
        Bytes({ Iac, SubnegotiationBegin, OptionComPort, comport::SetBaudRate })));

    const auto state = [this](const char* name) {
        return Find<QLabel>(*window, name)->property("lineState").toString();
    };
    QTRY_VERIFY(Find<QWidget>(*window, "lblCTS")->isVisible());
    // Only the CTS and DCD bits are set, so DSR and RI must read off. The report of 0xFF further
    // down sets every bit and turns those two on.
    const int ctsAndDcd = comport::ModemCts | comport::ModemDcd;
    peer->write(ComPort(comport::NotifyModemState + comport::ServerOffset, Bytes({ ctsAndDcd })));
    QTRY_COMPARE(state("lblCTS"), QString("on"));
    QCOMPARE(state("lblDCD"), QString("on"));
    QCOMPARE(state("lblDSR"), QString("off"));
    QCOMPARE(state("lblRI"), QString("off"));
    // 0xFF is doubled inside the subnegotiation too.
    peer->write(ComPort(comport::NotifyModemState + comport::ServerOffset, Bytes({ 0xFF })));
    QTRY_COMPARE(state("lblDSR"), QString("on"));
    QCOMPARE(state("lblRI"), QString("on"));
    // Modem reports are protocol, so none of their bytes may show up as received data.
    QVERIFY(Shown(TrafficLineKind::Received).isEmpty());
}

void Rfc2217LinkTest::goesOnAsTelnetWhenPortControlFails_data()
{
    // The answer is all the server says after the tester's offer. An empty one leaves the offer
    // open, while the last row accepts the option but never confirms a setting, so it runs into a
    // different timeout.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("why");
    QTest::newRow("refused") << Bytes({ Iac, Dont, OptionComPort })
                             << "the server refused COM port control";
    QTest::newRow("refused with WONT")
        << Bytes({ Iac, Wont, OptionComPort }) << "the server refused COM port control";
    QTest::newRow("silent") << QByteArray()
                            << "the server did not take up COM port control within 5 s";
    QTest::newRow("line never confirmed") << Bytes(
        { Iac, Do, OptionComPort }) << "the server did not confirm the line settings within 5 s";
}

void Rfc2217LinkTest::goesOnAsTelnetWhenPortControlFails()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, why);
    ScriptedServer server;
    ChooseRfc2217AndConnect(server.Port());
    QTcpSocket* peer = server.Peer();
    QVERIFY(peer);
    QTRY_VERIFY(server.received.contains(Bytes({ Iac, Will, OptionComPort })));
    peer->write(answer);
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const QString event = QStringLiteral("%1: %2; going on as Telnet without port control, the "
                                         "line settings are not applied")
                              .arg(endpoint, why);
    // The silent server is waited for the whole 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(LinkEvents(*window).size(), 2, 8000);
    QCOMPARE(LinkEvents(*window).at(1), event);
    QCOMPARE(LinkPanel().section("  ·  ", 0, 0), endpoint + " Telnet, line settings not applied");

    // The line goes on as Telnet: 0xFF is doubled both ways.
    server.received.clear();
    Send(Bytes({ 0x41, 0xFF, 0x42 }));
    QTRY_COMPARE(server.received, Bytes({ 0x41, 0xFF, 0xFF, 0x42 }));
    peer->write(Bytes({ 0x43, 0xFF, 0xFF, 0x44 }));
    QTRY_COMPARE(Shown(TrafficLineKind::Received), Bytes({ 0x43, 0xFF, 0x44 }));
    // A setting changed later is not sent, a late offer of port control is refused, and no
    // second event is said.
    server.received.clear();
    TypeAndLeave(*window, "edtBaud", "57600");
    peer->write(Bytes({ Iac, Do, OptionComPort }));
    QTRY_COMPARE(server.received, Bytes({ Iac, Wont, OptionComPort }));
    // Gives a stray baud rate or a second refusal time to arrive. The exact comparison after it
    // then proves that nothing but the one refusal was sent.
    QTest::qWait(300);
    QCOMPARE(server.received, Bytes({ Iac, Wont, OptionComPort }));
    QCOMPARE(LinkEvents(*window).size(), 2);
    QVERIFY(Tcp(*window).Connected());
    QVERIFY(boxes->boxes.isEmpty());
}

void Rfc2217LinkTest::dropsGarbageAfterIacAndKeepsTheData()
{
    ScriptedServer server;
    ChooseRfc2217AndConnect(server.Port());
    QTcpSocket* peer = server.Peer();
    QVERIFY(peer);
    // Unknown commands, a subnegotiation broken into by a command, one of an option never asked
    // for, an option offered that the tester refuses, and an answer too long to be one.
    peer->write(
        Bytes({ 'A', Iac, 0x05, 'B', Iac, 241, 'C', Iac, SubnegotiationBegin, OptionComPort, 0x65,
            Iac, Will, 24, 'D', Iac, SubnegotiationBegin, 24, 1, 2, Iac, SubnegotiationEnd, 'E' }));
    peer->write(Bytes({ Iac, SubnegotiationBegin, OptionComPort, 0x65 }) + QByteArray(100000, 'x')
        + Bytes({ Iac, SubnegotiationEnd, 'F' }));
    QTRY_COMPARE(Shown(TrafficLineKind::Received), QByteArray("ABCDEF"));
    // The option offered is refused, once.
    QTRY_VERIFY(server.received.contains(Bytes({ Iac, Dont, 24 })));
    QCOMPARE(server.received.count(Bytes({ Iac, Dont, 24 })), 1);
    QVERIFY(Tcp(*window).Connected());
    QCOMPARE(LinkEvents(*window).size(), 1);
    // None of the garbage counts as taking up or refusing port control. The server never answers
    // the offer, so this holds only until the 5 s timeout and the steps above must be done by
    // then.
    QVERIFY(LinkPanel().contains("RFC 2217 negotiating"));
}

void Rfc2217LinkTest::serverClosingMidOptionLeavesTheNextConnectionClean()
{
    ScriptedServer first;
    ChooseRfc2217AndConnect(first.Port());
    QTcpSocket* peer = first.Peer();
    QVERIFY(peer);
    // Takes up port control, then starts a subnegotiation that never gets its IAC SE, so the
    // connection ends with the decoder in the middle of one.
    peer->write(
        Bytes({ Iac, Do, OptionComPort, Iac, SubnegotiationBegin, OptionComPort, 0x65, 0, 1 }));
    // Pushes the bytes out before the close, so the tester gets the unfinished option ahead of the
    // end of the connection.
    QVERIFY(peer->waitForBytesWritten(1000));
    peer->close();
    QTRY_VERIFY_WITH_TIMEOUT(!Tcp(*window).Connected(), 5000);
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(first.Port());
    QCOMPARE(LinkEvents(*window).last(), endpoint + " closed by the peer");
    QVERIFY(!Find<QWidget>(*window, "lblCTS")->isVisible());

    // What was left of the option is forgotten: the next connection's bytes are data.
    ScriptedServer second;
    TypeAndLeave(*window, "edtIPPort", QString::number(second.Port()));
    Click(*window, "btnTCPIPNotConnected");
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 5000);
    QTcpSocket* next = second.Peer();
    QVERIFY(next);
    // If the decoder still thought itself inside the old subnegotiation, these letters would be
    // swallowed and not shown.
    next->write("xyz");
    QTRY_COMPARE(Shown(TrafficLineKind::Received), QByteArray("xyz"));
    QVERIFY(boxes->boxes.isEmpty());
}

void Rfc2217LinkTest::changingTheProtocolWhileConnectedConnectsAgain()
{
    ScriptedServer first;
    TypeAndLeave(*window, "edtIPAddress", "127.0.0.1");
    TypeAndLeave(*window, "edtIPPort", QString::number(first.Port()));
    Click(*window, "btnTCPIPNotConnected");
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 5000);
    QTcpSocket* rawPeer = first.Peer();
    QVERIFY(rawPeer);
    // Raw TCP carries the bytes as they are.
    Send(Bytes({ 0xFF, 0x01 }));
    // The comparison is exact, so it also proves that raw TCP sent no Telnet offers ahead of the
    // data.
    QTRY_COMPARE(first.received, Bytes({ 0xFF, 0x01 }));
    QVERIFY(!LinkPanel().contains("RFC 2217"));

    Find<QComboBox>(*window, "cbTcpProtocol")->setCurrentText("RFC 2217");
    // The old connection must be gone at the server's end before the new one is looked at; rawPeer
    // remains valid because the listener owns it.
    QTRY_COMPARE(rawPeer->state(), QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(first.Pending());
    QVERIFY(first.NextPeer());
    QTRY_VERIFY(first.received.startsWith(Bytes({ Iac, Will, OptionComPort })));
    QTRY_VERIFY(LinkPanel().contains("RFC 2217 negotiating"));
    QVERIFY(Tcp(*window).Connected());
}

void Rfc2217LinkTest::serverThatNeverReadsItsAnswersIsCutOff_data()
{
    QTest::addColumn<int>("userBytes");
    QTest::newRow("nothing sent by the user") << 0;
    // 256 KiB, or 262144 bytes, which has to wait in the tester alongside the answers. It checks
    // that the user's bytes are not counted against the cap on answers.
    QTest::newRow("a message of the user's waits too") << 256 * 1024;
}

void Rfc2217LinkTest::serverThatNeverReadsItsAnswersIsCutOff()
{
    QFETCH(int, userBytes);
    UnreadingServer server;
    QVERIFY(server.Port() != 0);
    ChooseRfc2217AndConnect(server.Port());
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 5000);
    const int peer = server.Accept();
    QVERIFY(peer >= 0);
    // The tester's own offers come first; what the server takes after them is the user's bytes,
    // then the answers.
    const QByteArray offers =
        Bytes({ Iac, Will, OptionComPort, Iac, Will, OptionBinary, Iac, Do, OptionBinary });
    QByteArray offered;
    // Each turn takes just what has arrived and adds it, as the nine bytes of the offers may come
    // in pieces. The exact comparison after it shows that nothing else was sent yet.
    QTRY_VERIFY((offered += server.ReadToEnd(0)).size() >= offers.size());
    QCOMPARE(offered, offers);
    if (userBytes > 0) {
        Find<QComboBox>(*window, "edtToData")->setEditText(QString(userBytes, 'u'));
        QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    }

    const ClientSocket& socket = Tcp(*window).Socket();
    qint64 mostAnswersWaiting = 0;
    qint64 mostWaiting = 0;
    // Sampled inside the tester's own signals, as requests come in and as the cut-off is reported,
    // so the highest level is seen close to where it occurs.
    const auto measure = [&] {
        mostAnswersWaiting = std::max(mostAnswersWaiting, socket.QueuedControl());
        mostWaiting = std::max(mostWaiting, socket.Queued());
    };
    connect(&Tcp(*window), &MessageLink::ReadyRead, this, measure);
    connect(&Tcp(*window), &MessageLink::LinkEvent, this, measure);
    QSignalSpy unsent(&Tcp(*window), &TcpController::Unsent);
    // Declared after the server, so if a check fails and returns early, the thread is stopped and
    // joined before the server closes the connection it sends on.
    std::jthread requests = RequestWithoutEnd(peer);

    QTRY_VERIFY_WITH_TIMEOUT(!Tcp(*window).Connected(), 30000);
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    // The record shows link events once its batch is taken in.
    QTRY_COMPARE(LinkEvents(*window).filter("without reading").size(), 1);
    const QStringList events = LinkEvents(*window);
    // The reason must come directly before the close, so both of the last two events are checked.
    QCOMPARE(events.at(events.size() - 2),
        endpoint
            + ": the server sends option requests without reading the answers; the connection "
              "is closed");
    QCOMPARE(events.last(), endpoint + " closed");
    QVERIFY(mostAnswersWaiting > 0);
    QVERIFY2(mostAnswersWaiting <= Rfc2217Layer::AnswerQueueLimit,
        qPrintable(QString::number(mostAnswersWaiting)));
    // The whole queue may hold the user's message on top of a full cap of answers, but no more
    // than that.
    QVERIFY(mostWaiting <= Rfc2217Layer::AnswerQueueLimit + userBytes);

    // What waits is given its grace and then dropped; only the user's bytes are said.
    QTRY_VERIFY_WITH_TIMEOUT(socket.Queued() == 0, 3000 + ClientSocket::CloseGraceMs);
    // Assigning an empty jthread stops and joins the sender, so no more requests go out while the
    // rest is read.
    requests = {};
    // The user's bytes were queued ahead of the answers, so the first userBytes received are
    // theirs and anything beyond is answers. If 100000 of 262144 arrived, Unsent must report
    // 162144. With no user bytes both sides are 0 and no signal is expected.
    const qint64 userReceived = std::min<qint64>(server.ReadToEnd(1000).size(), userBytes);
    if (userReceived == userBytes) {
        QCOMPARE(unsent.count(), 0);
    } else {
        QCOMPARE(unsent.count(), 1);
        QCOMPARE(unsent.first().first().toLongLong(), userBytes - userReceived);
    }
    QCOMPARE(TrafficLines(*window).filter("bytes not sent").size(), unsent.count());
    QVERIFY(Shown(TrafficLineKind::Received).isEmpty());
    QVERIFY(boxes->boxes.isEmpty());
}

void Rfc2217LinkTest::serverThatReadsItsAnswersMayAskAtLength()
{
    ScriptedServer server;
    ChooseRfc2217AndConnect(server.Port());
    QTcpSocket* peer = server.Peer();
    QVERIFY(peer);
    // Bursts of requests whose answers are each more than the cap, read as they come, and then
    // port control.
    QByteArray burst;
    // A request and its refusal are both 3 bytes, so a burst of one and a half times the cap
    // brings answers of the same size.
    while (burst.size() < Rfc2217Layer::AnswerQueueLimit * 3 / 2)
        burst += Bytes({ Iac, Will, 24 });
    const QByteArray refusal = Bytes({ Iac, Dont, 24 });
    for (qsizetype sent = 1; sent <= 16; ++sent) {
        peer->write(burst);
        // Counts over all bursts so far, one refusal for each request. Waiting for the full count
        // before the next burst makes this server one that keeps up, unlike UnreadingServer.
        QTRY_COMPARE_WITH_TIMEOUT(server.received.count(refusal), sent * burst.size() / 3, 10000);
    }
    peer->write(Bytes({ Iac, Do, OptionComPort }));
    const QByteArray baudRate =
        Bytes({ Iac, SubnegotiationBegin, OptionComPort, comport::SetBaudRate });
    // Port control must still work after all those refusals: once the server accepts, the baud
    // rate goes out. The single event below shows there was no fallback and no reconnect.
    QTRY_VERIFY_WITH_TIMEOUT(server.received.contains(baudRate), 5000);
    QVERIFY(Tcp(*window).Connected());
    QCOMPARE(LinkEvents(*window).size(), 1);
    QVERIFY(boxes->boxes.isEmpty());
}

// The tests drive widgets, so they need the main function that sets up a full application. The moc
// file is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(Rfc2217LinkTest)
#include "tst_rfc2217_link.moc"
