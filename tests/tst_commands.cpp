#include "support/BoxCatcher.h"
#include "support/PseudoTerminal.h"
#include "support/WindowDriver.h"

#include "links/LinkSet.h"
#include "links/SerialController.h"
#include "links/TcpController.h"
#include "sending/Commands.h"
#include "sending/ReplyWaiter.h"
#include "sending/SendScheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// The command layer every front end drives, the set of links behind it, and the rule that what
// happens to a link is recorded before any box about it.
class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedCommandsSayWhy_data();
    void refusedCommandsSayWhy();
    void commandsOpenLinksAndThePagesShowThem();
    void aCommandSendsAndNotes();
    void expectWaitsForTheReplyToTheLatestSend_data();
    void expectWaitsForTheReplyToTheLatestSend();
    void changingTheLiveLinkEndsTheOldLinksSends();
    void aLostPortIsRecordedBeforeItsBox();
    void aLostPortIsLoggedWhileItsBoxStaysUp();

private:
    Commands& Operations() const { return window->Operations(); }
    QString LogText() const;

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
};

void CommandsTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

void CommandsTest::cleanup()
{
    window.reset();
    boxes.reset();
    directory.reset();
}

QString CommandsTest::LogText() const
{
    QFile log(directory->FilePath("session.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
}

void CommandsTest::refusedCommandsSayWhy_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("why");
    QTest::newRow("serial without a port") << "serial"
                                           << "No serial port named";
    QTest::newRow("TCP to port 0") << "tcp"
                                   << "Port 0 is not from 1 to 65535";
    QTest::newRow("listen on port 70000") << "listen"
                                          << "Port 70000 is not from 1 to 65535";
    QTest::newRow("send on a closed link") << "send"
                                           << "Serial Port is not Open";
    QTest::newRow("send beyond Latin-1")
        << "send beyond Latin-1"
        << "\"\u20ac\" (U+20AC) at position 3 is no Latin-1 character: it cannot be sent as a "
           "byte. Nothing was sent.";
    QTest::newRow("a note too long") << "note"
                                     << "this one has more. It was not added";
    QTest::newRow("a log in a folder that is not there") << "log"
                                                         << "nowhere";
    QTest::newRow("a file on a closed link") << "file"
                                             << "Serial Port is not Open";
}

void CommandsTest::refusedCommandsSayWhy()
{
    QFETCH(QString, command);
    QFETCH(QString, why);
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    CommandResult result = CommandResult::Done();
    if (command == "serial") {
        SerialController::OpenRequest request = window->SerialFieldRequest();
        request.settings.Port.clear();
        result = Operations().OpenSerial(request);
    } else if (command == "tcp") {
        result = Operations().ConnectTcp("127.0.0.1", 0);
    } else if (command == "listen") {
        result = Operations().ListenTcp(70000);
    } else if (command == "send") {
        result = Operations().Send("AT");
    } else if (command == "send beyond Latin-1") {
        result = Operations().Send(QString::fromUtf8("AT\u20ac"));
    } else if (command == "note") {
        result = Operations().AddNote(QString(1024 * 1024 + 1, 'n'));
    } else if (command == "log") {
        result = Operations().StartLog(directory->FilePath("nowhere/session.log"), false);
    } else if (command == "file") {
        result = Operations().SendFile(directory->FilePath("missing.txt"), FileSendOptions());
    }
    QVERIFY(!result.Succeeded());
    QVERIFY2(result.Why().contains(why), qPrintable(result.Why()));
    // Refused, a command leaves no trace but its answer: no link opened, nothing sent or noted.
    QVERIFY(!Serial(*window).Engaged());
    QVERIFY(!Tcp(*window).Engaged());
    QCOMPARE(TrafficLines(*window), QStringList());
}

void CommandsTest::commandsOpenLinksAndThePagesShowThem()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto* pages = Find<QTabWidget>(*window, "pgcConnection");
    pages->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));

    QVERIFY(Operations().ConnectTcp("127.0.0.1", server.serverPort()).Succeeded());
    QCOMPARE(pages->currentWidget(), Find<QWidget>(*window, "TabTCPIP"));
    QCOMPARE(Find<QLineEdit>(*window, "edtIPAddress")->text(), QString("127.0.0.1"));
    QCOMPARE(Find<QLineEdit>(*window, "edtIPPort")->text(), QString::number(server.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 5000);
    QTRY_COMPARE(StatusText(*window), QString("TCPIP Connected"));

    // The serial line made live by a command closes the connection and shows its own settings.
    PseudoTerminal line;
    SerialController::OpenRequest request = window->SerialFieldRequest();
    request.settings.Port = line.SlavePath();
    request.settings.BaudRate = 57600;
    QVERIFY(Operations().OpenSerial(request).Succeeded());
    QVERIFY(!Tcp(*window).Engaged());
    QCOMPARE(pages->currentWidget(), Find<QWidget>(*window, "tabSerial"));
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 3000);
    QCOMPARE(Find<QComboBox>(*window, "edtComPort")->currentText(), line.SlavePath());
    QCOMPARE(Find<QComboBox>(*window, "edtBaud")->currentText(), QString("57600"));
    QCOMPARE(Serial(*window).Port().settings.BaudRate, 57600);
    // What the fields show is what the lamp opens again: no restart for the command's values.
    QTest::qWait(300);
    QVERIFY(Serial(*window).Connected());
    QVERIFY(boxes->boxes.isEmpty());
}

void CommandsTest::aCommandSendsAndNotes()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    QVERIFY(Operations().Send("AT{0D}").Succeeded());
    QVERIFY(Operations().SendBytes(QByteArray("\x01\x02", 2)).Succeeded());
    // The message has its line end (CR, the delimiter's default, after the encoded CR); the bytes
    // go as they are.
    QCOMPARE(line.ReadAtLeast(6, 3000), QByteArray("AT\r\r\x01\x02", 6));
    QTRY_COMPARE(TrafficLines(*window).size(), 2);
    QVERIFY(Operations().AddNote("after the reset").Succeeded());
    QCOMPARE(TrafficLines(*window).size(), 3);
    QCOMPARE(TrafficLines(*window).last(), QString("[note] after the reset"));
    QVERIFY(boxes->boxes.isEmpty());
}

void CommandsTest::expectWaitsForTheReplyToTheLatestSend_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("replyAfterMs");
    // Whether the wait begins only once the reply is in the view.
    QTest::addColumn<bool>("waitAfterReply");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("matched");
    QTest::addColumn<QStringList>("captures");
    const int text = int(ReplyPattern::Kind::Text);
    const int bytes = int(ReplyPattern::Kind::Bytes);
    const int regex = int(ReplyPattern::Kind::RegularExpression);
    QTest::newRow("text, 80 ms later") << "\r\nOK\r\n"
                                       << 80 << false << "OK" << text << "OK" << QStringList();
    QTest::newRow("bytes across the line end")
        << "OK\r\n> " << 80 << false << "OK{0D}{0A}>" << bytes << "OK\r\n>" << QStringList();
    QTest::newRow("a regular expression with captures")
        << "+CSQ: 21,99\r\nOK\r\n"
        << 80 << false << R"(\+CSQ: (\d+),(\d+))" << regex << "+CSQ: 21,99"
        << QStringList { "21", "99" };
    QTest::newRow("a reply in before the wait began")
        << "OK\r\n"
        << 0 << true << "OK" << text << "OK" << QStringList();
    QTest::newRow("no reply") << QString() << 0 << false << "OK" << text << QString()
                              << QStringList();
}

// A device answers the send after its own delay: the wait reports what matched and when, from the
// send's first byte, whether it began before the reply or after it.
void CommandsTest::expectWaitsForTheReplyToTheLatestSend()
{
    QFETCH(QString, reply);
    QFETCH(int, replyAfterMs);
    QFETCH(bool, waitAfterReply);
    QFETCH(QString, pattern);
    QFETCH(int, kind);
    QFETCH(QString, matched);
    QFETCH(QStringList, captures);
    PseudoTerminal line;
    OpenSerial(*window, line);
    // A reply from before the send answers nothing.
    QVERIFY(line.Write("OK\r\n"));
    QTRY_COMPARE(TrafficLines(*window).size(), 1);

    ReplyWaiter waiter;
    QSignalSpy found(&waiter, &ReplyWaiter::Matched);
    QSignalSpy timedOut(&waiter, &ReplyWaiter::TimedOut);
    QElapsedTimer sent;
    sent.start();
    QVERIFY(Operations().Send("AT").Succeeded());
    QCOMPARE(line.ReadAtLeast(3, 3000), QByteArray("AT\r"));
    if (!reply.isEmpty())
        QTimer::singleShot(replyAfterMs, this, [&line, reply] { line.Write(reply.toLatin1()); });
    if (waitAfterReply)
        QTRY_COMPARE(TrafficLines(*window).size(), 3);
    const int timeoutMs = reply.isEmpty() ? 200 : 5000;
    const CommandResult started = Operations().Expect(
        waiter, { ReplyPattern { ReplyPattern::Kind(kind), pattern } }, timeoutMs);
    QVERIFY2(started.Succeeded(), qPrintable(started.Why()));
    QTRY_VERIFY_WITH_TIMEOUT(!found.isEmpty() || !timedOut.isEmpty(), 10000);
    if (reply.isEmpty()) {
        QVERIFY(found.isEmpty());
        QVERIFY(timedOut.first().at(0).toLongLong() >= timeoutMs);
        return;
    }
    QVERIFY(timedOut.isEmpty());
    const auto match = found.first().at(0).value<ReplyMatch>();
    QCOMPARE(match.patternIndex, 0);
    QCOMPARE(match.text, matched);
    QCOMPARE(match.captures, captures);
    // Timed from the send, not from the wait: at least the device's delay, and no more than the
    // test has waited (the two clocks cut milliseconds apart: one more may show).
    QVERIFY2(match.elapsedMs >= replyAfterMs - 5 && match.elapsedMs <= sent.elapsed() + 1,
        qPrintable(QString("%1 ms of %2 ms").arg(match.elapsedMs).arg(sent.elapsed())));
}

// Without the window: the set of links and the scheduler alone. A message going out a byte at a
// time on the serial line ends there, cut, when another link becomes the live one.
void CommandsTest::changingTheLiveLinkEndsTheOldLinksSends()
{
    window.reset();
    PseudoTerminal line;
    LinkSet links;
    auto* serial = new SerialController;
    links.Add(LinkKind::Serial, serial);
    links.Add(LinkKind::Tcp, new TcpController);
    SendScheduler scheduler;
    QObject::connect(&links, &LinkSet::LiveChanged, &scheduler,
        [&scheduler](LinkKind, MessageLink* link) { scheduler.SetLink(link); });
    links.SetLive(LinkKind::Serial);
    scheduler.SetLink(links.LiveLink());
    SerialController::OpenRequest request;
    request.settings.Port = line.SlavePath();
    serial->Open(request);
    QVERIFY(serial->Connected());

    QSignalSpy cut(&scheduler, &SendScheduler::MessageCut);
    QSignalSpy sent(&scheduler, &SendScheduler::MessageSent);
    scheduler.SetByteDelay(true, 100);
    scheduler.Send("ABCDEFGHIJ");
    const QByteArray before = line.ReadAtLeast(2, 3000);
    QVERIFY2(before.startsWith("AB"), before.constData());
    links.SetLive(LinkKind::Tcp);
    QVERIFY(!serial->Engaged());
    QCOMPARE(scheduler.Link(), links.Link(LinkKind::Tcp));
    QVERIFY(!scheduler.SendsUnderWay());
    QCOMPARE(cut.size(), 1);
    const QByteArray taken = cut.first().at(0).toByteArray();
    QVERIFY2(QByteArray("ABCDEFGHIJ").startsWith(taken) && taken.size() >= before.size()
            && taken.size() < 10,
        taken.constData());
    QCOMPARE(cut.first().at(1).toLongLong(), 10);
    // Nothing more of the message goes anywhere, nor is it said as sent.
    QTest::qWait(300);
    QVERIFY(sent.isEmpty());
    const QByteArray wire = before + line.ReadAtLeast(1, 0);
    QVERIFY2(wire.size() <= taken.size(), wire.constData());
}

void CommandsTest::aLostPortIsRecordedBeforeItsBox()
{
    QVERIFY(window->StartLog(directory->FilePath("session.log"), false));
    PseudoTerminal line;
    OpenSerial(*window, line);
    QStringList eventsWhenAsked;
    boxes->whenAsked = [this, &eventsWhenAsked](
                           const BoxCatcher::Box&) { eventsWhenAsked = LinkEvents(*window); };
    line.CloseMaster();
    QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, 5000);
    QVERIFY2(boxes->boxes.first().text.contains("the device was disconnected or closed"),
        qPrintable(boxes->boxes.first().text));
    QVERIFY2(!eventsWhenAsked.isEmpty() && eventsWhenAsked.last().contains(" lost: "),
        qPrintable(eventsWhenAsked.join(" | ")));
}

// No box catcher: the box is the real one, and the loss is in the view and the log while it is up.
void CommandsTest::aLostPortIsLoggedWhileItsBoxStaysUp()
{
    boxes.reset();
    QVERIFY(window->StartLog(directory->FilePath("session.log"), false));
    PseudoTerminal line;
    OpenSerial(*window, line);
    const auto shownBox = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    line.CloseMaster();
    QTRY_VERIFY_WITH_TIMEOUT(shownBox() != nullptr, 5000);
    QVERIFY(shownBox()->isModal());
    QVERIFY(!LinkEvents(*window).isEmpty());
    QVERIFY2(
        LinkEvents(*window).last().contains(" lost: "), qPrintable(LinkEvents(*window).last()));
    QTRY_VERIFY_WITH_TIMEOUT(LogText().contains(" lost: "), 5000);
    // Nobody has answered the box: it is still up, and the window goes on meanwhile.
    QVERIFY(shownBox() != nullptr);
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    shownBox()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(shownBox() == nullptr);
}

QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
