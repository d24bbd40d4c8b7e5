/*
 * Drives the tester window as a user would, by typing, clicking and pressing keys, and compares
 * what comes out: bytes at the far end of the link, lines in the traffic view, entries in the
 * history list and its file, and message boxes. Around each test, init builds a temporary
 * directory, a box catcher, a local server and a window, and cleanup takes them down with the
 * window first. TCP tests call ConnectToServer, which sets the shared peer, and then read through
 * ReadFromPeer; serial tests open a PseudoTerminal and read its master side. History tests destroy
 * the window to make it save and build another to make it load. A function whose name ends in
 * _data fills the table that the test of the same name reads with QFETCH.
 */
#include "support/BoxCatcher.h"
#include "support/PseudoTerminal.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

#include "links/ClientSocket.h"
#include "links/SerialController.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"
#include "sending/HistoryFile.h"
#include "sending/SendHistory.h"
#include "sending/SendPreview.h"
#include "sending/SendScheduler.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

// Qt Test runs the private slots as tests, in the order they are declared, except for init,
// cleanup and the _data functions, which it recognises by name. A helper therefore belongs in the
// plain private section, or it would be run as a test.
class SendingTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test, and again before each row of a test that has a table, so no row sees
    // the window, history or files of another.
    void init();
    void cleanup();

    void sendsTypedTextWithDelimiterOverTcp();
    void sendsWithEnterInTheSendBox();
    void endsMessagesAsChosen_data();
    void endsMessagesAsChosen();
    void sendsWhatIsTypedNotACompletion_data();
    void sendsWhatIsTypedNotACompletion();
    void sendsLongMessageWhole();
    void showsNotOpenBoxesWithoutEcho();
    void byteDelayedSendOnClosedPortRaisesWriteError();
    void sendsOnSerialLineWholeAndByteDelayed();
    void byteDelayedSendKeepsWindowLive();
    void byteDelayedLineCarriesItsFirstBytesTime();
    void queuesSerialSendsWhileOneIsUnderWay();
    void endingTheLinkCutsTheSendUnderWay_data();
    void endingTheLinkCutsTheSendUnderWay();
    void sendsEmptyBox_data();
    void sendsEmptyBox();
    void previewsWhatSendWrites_data();
    void previewsWhatSendWrites();
    void appendsChecksumBeforeTheSendEnd_data();
    void appendsChecksumBeforeTheSendEnd();

    void keepsHistoryWithoutDuplicatesUpTo25();
    void stepsThroughHistoryWithUpAndDown_data();
    void stepsThroughHistoryWithUpAndDown();
    void loadsEveryLineOfHistoryFile();
    void readsCrLfAndZeroByteInHistoryFile();
    void savesHistoryAsLatin1WithCrLf();
    void keepsAPastedMessageWithLineBreaksOneEntry_data();
    void keepsAPastedMessageWithLineBreaksOneEntry();
    void refusesCharactersBeyondLatin1_data();
    void refusesCharactersBeyondLatin1();
    void startsFullyWhenHistoryFileCannotBeRead();
    void historyFileNotReadWholeIsNeverWritten_data();
    void historyFileNotReadWholeIsNeverWritten();
    void savesHistoryThroughALinkToARegularFile();
    void leavesAHistoryFilePutInPlaceSinceStartUp();
    void twoCopiesInOneFolderKeepEachOthersHistory_data();
    void twoCopiesInOneFolderKeepEachOthersHistory();
    void sendsMessagesBeyondTheLineEditsDefaultLimit_data();
    void sendsMessagesBeyondTheLineEditsDefaultLimit();

    void repeatsAtInterval_data();
    void repeatsAtInterval();
    void repeatBoxesFallBack_data();
    void repeatBoxesFallBack();
    void zeroIntervalSendsExactCountAndFieldsStartNothing();
    void repeatRunEndsEarly_data();
    void repeatRunEndsEarly();
    void repeatRunSendsWhatTheBoxHeldAtTheClick();
    void repeatRunWaitsForByteDelayedSends();

private:
    // Looked up in the current window on each call. Several tests destroy the window and build
    // another, and a pointer kept across that would dangle.
    QComboBox* SendBox() const { return Find<QComboBox>(*window, "edtToData"); }
    QString ActivityText() const { return Find<QLabel>(*window, "sbActivityPanel")->text(); }
    TrafficLineKind LineKind(int row) const;
    // Connects to the suite's server and takes the connection as the peer.
    void ConnectToServer();
    // Returns as soon as at least the expected number of bytes is there, or with what has come
    // after five seconds. The result can be shorter or longer than asked, so callers compare the
    // bytes themselves.
    QByteArray ReadFromPeer(int expected);

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<QTcpServer> server;
    // Not owned here: a socket from nextPendingConnection is a child of the server and is deleted
    // with it. Null until ConnectToServer has run.
    QTcpSocket* peer = nullptr;
    std::unique_ptr<TfrmRS232Tester> window;
};

// The order matters. The window looks for its history file by a relative name as it starts, so the
// directory must be in place before it, and it can raise a box while starting, so the catcher must
// be there too.
void SendingTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    server = std::make_unique<QTcpServer>();
    // No port is given, so the system picks a free one; ConnectToServer asks the server which it
    // was. Fixed ports could clash between test runs on one machine.
    QVERIFY(server->listen(QHostAddress::LocalHost));
    // The previous test's socket was deleted together with its server.
    peer = nullptr;
    window = ShowTesterWindow();
}

// The window goes first because its destruction can write the history file and raise a box: the
// directory and the catcher have to outlive it. Resetting the server also deletes the peer. A
// window a test has already reset is simply null here.
void SendingTest::cleanup()
{
    window.reset();
    server.reset();
    boxes.reset();
    directory.reset();
}

// Can be called again in one test after the window was rebuilt; peer then stands for the newer
// connection, and the older socket stays with the server.
void SendingTest::ConnectToServer()
{
    ConnectTcp(*window, server->serverPort());
    // The server may already have queued the connection while ConnectTcp was at work.
    // waitForNewConnection would then wait for another one that never comes, so the queue is
    // looked at first.
    QVERIFY(server->hasPendingConnections() || server->waitForNewConnection(3000));
    peer = server->nextPendingConnection();
    QVERIFY(peer);
}

TrafficLineKind SendingTest::LineKind(int row) const { return TrafficLineKindOf(*window, row); }

// The window and the peer live on the same thread, so waiting has to keep the event loop turning:
// a blocking read would stop the window from writing the very bytes awaited. The loop collects in
// slices of 5 ms, as one message may arrive in several pieces.
QByteArray SendingTest::ReadFromPeer(int expected)
{
    QByteArray received;
    QDeadlineTimer deadline(5000);
    while (received.size() < expected && !deadline.hasExpired()) {
        QTest::qWait(5);
        received += peer->readAll();
    }
    return received;
}

void SendingTest::sendsTypedTextWithDelimiterOverTcp()
{
    ConnectToServer();
    QCOMPARE(SendBox()->currentText(), QString("This is a Test"));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    // 14 characters and the default delimiter, a carriage return, make 15 bytes.
    QCOMPARE(ReadFromPeer(15), QByteArray("This is a Test\r"));
    QCOMPARE(TrafficLines(*window), QStringList { "This is a Test[cr]" });
    QCOMPARE(TrafficLineColour(*window, 0), QApplication::palette().color(QPalette::WindowText));
    QCOMPARE(HistoryItems(*window), QStringList { "This is a Test" });
    QCOMPARE(SendBox()->currentText(), QString("This is a Test"));

    // Groups, another delimiter and the Hex display mode.
    SendBox()->setEditText("AB{0D 0A}[1 2 3]");
    // The delimiter box takes hex digits, in either case: 0a is a line feed. TypeAndLeave leaves
    // the field after typing, as a user would.
    TypeAndLeave(Find<QLineEdit>(*window, "edtDelimiter"), "0a");
    Find<QRadioButton>(*window, "rdbHex")->setChecked(true);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    // Braces hold hex bytes and square brackets decimal ones: 2 letters, 0D 0A, then 01 02 03 and
    // the new delimiter 0A make 8 bytes.
    QCOMPARE(ReadFromPeer(8), QByteArray("AB\r\n\x01\x02\x03\n"));
    // In Hex mode the letters turn into groups, A into {41}, while carriage return and line feed
    // keep their names.
    QCOMPARE(TrafficLines(*window).last(), QString("{41}{42}[cr][lf]{01}{02}{03}[lf]"));
    // History keeps the text as typed, groups unexpanded, so that it can be sent again; the newest
    // entry is first.
    QCOMPARE(HistoryItems(*window), (QStringList { "AB{0D 0A}[1 2 3]", "This is a Test" }));
    QVERIFY(boxes->boxes.isEmpty());
}

void SendingTest::sendsWithEnterInTheSendBox()
{
    ConnectToServer();
    SendBox()->setFocus();
    SendBox()->setEditText("ping");
    // Keys go to the box, which has the focus, as they do from a keyboard.
    QTest::keyClick(SendBox(), Qt::Key_Return);
    QCOMPARE(ReadFromPeer(5), QByteArray("ping\r"));
    QCOMPARE(HistoryItems(*window), QStringList { "ping" });
    QCOMPARE(SendBox()->currentText(), QString("ping"));
}

// Each row gives the entry to choose in the send end box, whether the delimiter is in use, and the
// bytes due for "AT". The test sets the delimiter to 0A, so "Delimiter" adds a line feed or, when
// switched off, nothing, while CR, LF and CR LF add their own bytes whatever the delimiter
// setting.
void SendingTest::endsMessagesAsChosen_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("useDelimiter");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("delimiter") << "Delimiter" << true << QByteArray("AT\n");
    QTest::newRow("delimiter off") << "Delimiter" << false << QByteArray("AT");
    QTest::newRow("none") << "None" << true << QByteArray("AT");
    QTest::newRow("CR, replies framed on LF") << "CR" << true << QByteArray("AT\r");
    QTest::newRow("LF") << "LF" << true << QByteArray("AT\n");
    QTest::newRow("CR LF, delimiter off") << "CR LF" << false << QByteArray("AT\r\n");
}

void SendingTest::endsMessagesAsChosen()
{
    QFETCH(QString, end);
    QFETCH(bool, useDelimiter);
    QFETCH(QByteArray, sent);
    ConnectToServer();
    // A device that takes CR and answers with CR LF: the delimiter frames the replies on LF.
    TypeAndLeave(Find<QLineEdit>(*window, "edtDelimiter"), "0A");
    Find<QCheckBox>(*window, "chkUseDelimiter")->setChecked(useDelimiter);
    auto* ends = Find<QComboBox>(*window, "cbSendEnd");
    QCOMPARE(ends->currentText(), QString("Delimiter"));
    ends->setCurrentIndex(ends->findText(end));
    SendBox()->setEditText("AT");
    // The preview follows a change a little later, hence the retry. Only its tail is compared: for
    // "AT\n" that is "3 bytes: 41 54 0A".
    QTRY_VERIFY(Find<QLabel>(*window, "lblSendPreview")
                    ->text()
                    .endsWith(QStringLiteral("%1 bytes: %2")
                                  .arg(sent.size())
                                  .arg(QString::fromLatin1(sent.toHex(' ').toUpper()))));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(ReadFromPeer(sent.size()), sent);
    // The reply's line feed comes a while after the rest: the line carries its first byte's time.
    const QTime beforeReply = QTime::currentTime();
    QVERIFY(peer->write("OK\r") == 3);
    QVERIFY(peer->waitForBytesWritten(1000));
    // The pause sets the two halves of the reply clearly apart, so a line stamped at its end could
    // not pass for one stamped at its start.
    QTest::qWait(150);
    const QTime beforeLineFeed = QTime::currentTime();
    QVERIFY(peer->write("\n") == 1);
    // With the delimiter off the line feed does not frame the reply, so no finished line is looked
    // for.
    if (useDelimiter) {
        // Row 0 is the message sent and row 1 the reply. value() yields an empty string while row
        // 1 does not exist yet, so the retry can go on.
        QTRY_COMPARE(TrafficLines(*window).value(1), QString("OK[cr][lf]"));
        const QTime stamp = TrafficLineTime(*window, 1);
        // One millisecond of leeway below, for times cut to whole milliseconds. The upper bound is
        // what proves the point: the stamp is older than the line feed that completed the line.
        QVERIFY2(stamp >= beforeReply.addMSecs(-1) && stamp < beforeLineFeed,
            qPrintable(stamp.toString("HH:mm:ss.zzz")));
    }
    QVERIFY(boxes->boxes.isEmpty());
}

void SendingTest::sendsWhatIsTypedNotACompletion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("repeat");
    QTest::newRow("prefix of an entry, Enter") << "AT" << false;
    QTest::newRow("other case, Enter") << "at" << false;
    QTest::newRow("prefix of an entry, repeat run") << "AT" << true;
}

// Three entries that begin alike are put in the history first, so a box that completed "AT" or
// changed "at" to match an entry would send something other than the keys typed.
void SendingTest::sendsWhatIsTypedNotACompletion()
{
    QFETCH(QString, typed);
    QFETCH(bool, repeat);
    ConnectToServer();
    for (const char* earlier : { "AT", "ATI", "ATZZ" }) {
        SendBox()->setEditText(earlier);
        QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    }
    // The three lines are 3, 4 and 5 bytes long. Reading them here leaves the peer empty for the
    // comparisons below.
    QCOMPARE(ReadFromPeer(12), QByteArray("AT\rATI\rATZZ\r"));
    // The run's boxes are filled before the typing, because filling them moves the focus away from
    // the send box.
    TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), "3");
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "10");

    // Typed key by key over the selected text, as a user retypes a command.
    SendBox()->setFocus();
    SendBox()->lineEdit()->selectAll();
    // Keys go to whichever widget really has the focus, as from a keyboard, rather than to one the
    // test picks.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClicks(focused, typed);
    QCOMPARE(SendBox()->currentText(), typed);
    if (repeat) {
        QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
        const QByteArray line = typed.toLatin1() + "\r";
        QCOMPARE(ReadFromPeer(3 * line.size()), line + line + line);
    } else {
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(ReadFromPeer(typed.size() + 1), typed.toLatin1() + "\r");
        // Nothing more follows.
        QTest::qWait(100);
        QCOMPARE(peer->readAll(), QByteArray());
        QCOMPARE(SendBox()->currentText(), typed);
    }
    QVERIFY(boxes->boxes.isEmpty());
}

// 700 letters, three bytes from the groups and the delimiter make 704 bytes that have to arrive
// unbroken and in order. The running alphabet makes a lost or swapped piece visible.
void SendingTest::sendsLongMessageWhole()
{
    ConnectToServer();
    QByteArray typed;
    QByteArray expected;
    for (int index = 0; index < 700; ++index) {
        typed += char('a' + index % 26);
        expected += char('a' + index % 26);
    }
    typed += "{FF 00}[200]";
    // The length is given because the zero byte would otherwise end the string. Decimal 200 is C8.
    expected += QByteArray("\xFF\x00\xC8\r", 4);
    SendBox()->setEditText(QString::fromLatin1(typed));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(ReadFromPeer(int(expected.size())), expected);
    QVERIFY(TrafficLines(*window).value(0).endsWith("{FF}{00}{C8}[cr]"));
}

// The window starts on the TCP page, so the first click tries the socket and the second, after the
// page change, the serial port. The catcher's list grows, which is why the second comparison holds
// both texts. A message that was not sent leaves neither a traffic line nor a history entry.
void SendingTest::showsNotOpenBoxesWithoutEcho()
{
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(boxes->Texts(), QStringList { "TCPIP Socket is not Open" });
    QVERIFY(boxes->boxes.first().title.isEmpty());
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::NoIcon);

    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(
        boxes->Texts(), (QStringList { "TCPIP Socket is not Open", "Serial Port is not Open" }));
    QVERIFY(TrafficLines(*window).isEmpty());
    QVERIFY(HistoryItems(*window).isEmpty());
}

// On the same closed port a whole send says that the port is not open, whereas a byte-delayed one
// gets as far as writing and reports the system's error, 9 being EBADF. The icon differs as well.
void SendingTest::byteDelayedSendOnClosedPortRaisesWriteError()
{
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(boxes->Texts(),
        QStringList { "write function failed (error code: 9, Bad file descriptor)" });
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Critical);
    QVERIFY(TrafficLines(*window).isEmpty());
    QVERIFY(HistoryItems(*window).isEmpty());
}

void SendingTest::sendsOnSerialLineWholeAndByteDelayed()
{
    PseudoTerminal line;
    OpenSerial(*window, line);

    // 1500 characters and the carriage return: 1501 bytes in one send, with no byte delay.
    const QByteArray longText(1500, 'z');
    SendBox()->setEditText(QString::fromLatin1(longText));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(line.ReadAtLeast(1501, 5000), longText + '\r');
    // Shown once the driver has let the bytes go, which the window hears of a little later.
    QTRY_COMPARE_WITH_TIMEOUT(
        TrafficLines(*window), QStringList { QString(longText) + "[cr]" }, 3000);

    TypeAndLeave(Find<QLineEdit>(*window, "edtByteDelayMs"), "20");
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    SendBox()->setEditText("{01 02 03}");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    // Echoed once the last byte has gone, three pauses after the first.
    QCOMPARE(TrafficLines(*window).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 2, 3000);
    // Four bytes go out, 01 02 03 and the carriage return, with three pauses of 20 ms between
    // them: 60 ms, less 2 ms of leeway for the timers.
    QVERIFY2(clock.elapsed() >= 58, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(line.ReadAtLeast(4, 2000), QByteArray("\x01\x02\x03\r"));
    QCOMPARE(TrafficLines(*window).last(), QString("{01}{02}{03}[cr]"));
    QCOMPARE(HistoryItems(*window).first(), QString("{01 02 03}"));
}

// The window answers all through a slow byte-delayed send: replies are shown as they arrive, and a
// second Send waits its turn instead of cutting into the message.
void SendingTest::byteDelayedSendKeepsWindowLive()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    // 101 bytes with 100 pauses of 50 ms take about five seconds, long enough to act in the middle
    // of the message; the later timeout of 20 seconds leaves room for a busy machine.
    TypeAndLeave(Find<QLineEdit>(*window, "edtByteDelayMs"), "50");
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    QByteArray message(100, 'm');
    for (int index = 0; index < message.size(); ++index)
        message[index] = char('a' + index % 26);
    SendBox()->setEditText(QString::fromLatin1(message));

    // Has to be alive before the click, as it measures how late the window's event loop gets from
    // here on.
    const StallWatch stalls;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QTest::qWait(300);
    QVERIFY(line.Write("reply\r"));
    SendBox()->setEditText("second");
    // Clicked while the first message is still going out. The window answers with "Busy", and the
    // checks below find "second" neither on the line nor in the history.
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QVERIFY2(ActivityText().contains("Busy"), qPrintable(ActivityText()));
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 2, 20000);
    const qint64 longestStall = stalls.LongestLatenessMs();
    qInfo("101 bytes at 50 ms a byte took %lld ms; the longest the window did not answer: %lld ms",
        clock.elapsed(), longestStall);
    // The reply stands first although the send began before it, because a byte-delayed message is
    // shown once its last byte has gone.
    QCOMPARE(TrafficLines(*window),
        (QStringList { "reply[cr]", QString::fromLatin1(message) + "[cr]" }));
    QVERIFY2(longestStall < 1000, qPrintable(QString::number(longestStall)));
    // Asks for one byte more than the 101 due, so that a byte of the second message would be
    // caught as well.
    QCOMPARE(line.ReadAtLeast(102, 2000), message + '\r');
    QCOMPARE(HistoryItems(*window).first(), QString::fromLatin1(message));
    QVERIFY(!HistoryItems(*window).contains("second"));
    QVERIFY(ActivityText().isEmpty());
    QVERIFY(boxes->boxes.isEmpty());
}

// A message going out a byte at a time is shown once it has gone, but with the time its first byte
// went: a reply to its first bytes is not older than what it answers.
void SendingTest::byteDelayedLineCarriesItsFirstBytesTime()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    TypeAndLeave(Find<QLineEdit>(*window, "edtByteDelayMs"), "20");
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    SendBox()->setEditText("0123456789");
    // The device's side notes when the first byte came, on a thread of its own so that nothing the
    // window does delays it.
    std::atomic<qint64> firstByteArrivedMs = 0;
    // Started before the click so that it is waiting when the first byte comes. A jthread joins
    // when destroyed, so a check that fails and returns early does not end the process as a
    // std::thread still running would.
    std::jthread device([&line, &firstByteArrivedMs] {
        // poll reports that a byte is there without taking it, which leaves the whole message for
        // ReadAtLeast at the end.
        pollfd ready { line.Master(), POLLIN, 0 };
        if (::poll(&ready, 1, 5000) == 1)
            firstByteArrivedMs = QDateTime::currentMSecsSinceEpoch();
    });
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), QStringList { "0123456789[cr]" }, 5000);
    // Joined before the time is read, so the value is final.
    device.join();
    QVERIFY(firstByteArrivedMs > 0);
    // The view's lines carry a time of day without a date, so the arrival is brought to the same
    // form.
    const QTime arrived = QDateTime::fromMSecsSinceEpoch(firstByteArrivedMs).time();
    const QTime stamp = TrafficLineTime(*window, 0);
    const int gapMs = std::abs(stamp.msecsTo(arrived));
    qInfo("the first byte arrived %d ms from the line's time", gapMs);
    // The 11 bytes take ten pauses of 20 ms, about 200 ms. A line stamped when its last byte went
    // would be off by that much and fail this limit.
    QVERIFY2(gapMs <= 20, qPrintable(QString("%1 ms").arg(gapMs)));
    QCOMPARE(line.ReadAtLeast(11, 1000), QByteArray("0123456789\r"));
}

// Send is never refused on a serial link while an earlier message is still going out: the next
// follows it, whole and in order.
void SendingTest::queuesSerialSendsWhileOneIsUnderWay()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    SendBox()->setEditText("first");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    // Asked directly after the click, before the event loop has run, while the first message still
    // counts as under way. That is what makes the next click a send during a send.
    QVERIFY(Scheduler(*window).SendsUnderWay());
    SendBox()->setEditText("second");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QVERIFY2(!ActivityText().contains("Busy"), qPrintable(ActivityText()));
    // "first" and "second" with a carriage return each are 6 and 7 bytes.
    QCOMPARE(line.ReadAtLeast(13, 3000), QByteArray("first\rsecond\r"));
    QTRY_COMPARE_WITH_TIMEOUT(
        TrafficLines(*window), (QStringList { "first[cr]", "second[cr]" }), 3000);
    QCOMPARE(HistoryItems(*window), (QStringList { "second", "first" }));
    QVERIFY(!Scheduler(*window).SendsUnderWay());
    QVERIFY(boxes->boxes.isEmpty());
}

// Two ways to end the link: leaving the serial page, or clicking the lamp button that shows the
// open port.
void SendingTest::endingTheLinkCutsTheSendUnderWay_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("page change") << "page change";
    QTest::newRow("green lamp") << "green lamp";
}

// A send ended part-way by the user says so once, with the write error of a closed port, and shows
// exactly the bytes that went out as a cut line; nothing of it goes out after.
void SendingTest::endingTheLinkCutsTheSendUnderWay()
{
    QFETCH(QString, ending);
    PseudoTerminal line;
    OpenSerial(*window, line);
    // Ten letters and the carriage return are 11 bytes, ten pauses of 60 ms apart. Once three
    // bytes have arrived, around 400 ms of the message are still to come, so the link ends well
    // inside it.
    TypeAndLeave(Find<QLineEdit>(*window, "edtByteDelayMs"), "60");
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    SendBox()->setEditText("abcdefghij");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QByteArray received = line.ReadAtLeast(3, 3000);
    QVERIFY(received.size() >= 3);
    if (ending == "page change")
        Find<QTabWidget>(*window, "pgcConnection")
            ->setCurrentWidget(Find<QWidget>(*window, "TabTCPIP"));
    else
        QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    // Checked with no wait: when the click or page change returns, the port is closed, the send is
    // over and its box has been raised.
    QVERIFY(!Serial(*window).Connected());
    QVERIFY(!Scheduler(*window).SendsUnderWay());
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Critical);

    // Five more pauses' worth of time. Bytes still being written, or a second box, would turn up
    // in it.
    QTest::qWait(300);
    // Zero timeout: takes what is already there, including bytes that arrived between the first
    // read and the end of the link. The total is then the number the box and the view have to
    // name.
    received += line.ReadAtLeast(11, 0);
    QVERIFY2(received.size() < 11, received.constData());
    // The box says how much went, beside the system's words; the record shows the cut line, how
    // much of the message went, and then the port's closing.
    const QString error("write function failed (error code: 9, Bad file descriptor)");
    QCOMPARE(boxes->Texts(),
        QStringList { QString("%1 of 11 bytes of the message were sent, then the send failed: %2")
                          .arg(received.size())
                          .arg(error) });
    // The view's first line is left out of the comparison. Had four bytes gone, the rest would
    // read "abcd", then "[link] 4 of 11 bytes sent, then:" with the error, then the closing line.
    QCOMPARE(AllViewLines(*window).mid(1),
        (QStringList { QString::fromLatin1(received),
            QString("[link] %1 of 11 bytes sent, then: %2").arg(received.size()).arg(error),
            QString("[link] %1 closed").arg(line.SlavePath()) }));
    QCOMPARE(LineKind(0), TrafficLineKind::SentCut);
    // A message that did not go whole is no history entry.
    QVERIFY(HistoryItems(*window).isEmpty());
    QVERIFY(ActivityText().isEmpty());
    QCOMPARE(boxes->boxes.size(), 1);
}

void SendingTest::sendsEmptyBox_data()
{
    QTest::addColumn<bool>("useDelimiter");
    QTest::newRow("with delimiter") << true;
    QTest::newRow("without delimiter") << false;
}

// An empty message is still a message: with the delimiter it sends that one byte, without it
// nothing at all, and no box appears in either case. The empty text becomes a history entry both
// times.
void SendingTest::sendsEmptyBox()
{
    QFETCH(bool, useDelimiter);
    ConnectToServer();
    Find<QCheckBox>(*window, "chkUseDelimiter")->setChecked(useDelimiter);
    SendBox()->setEditText("");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    if (useDelimiter) {
        QCOMPARE(ReadFromPeer(1), QByteArray("\r"));
        QCOMPARE(TrafficLines(*window), QStringList { "[cr]" });
    } else {
        // There is no event to wait for when nothing is due, so the test gives a stray byte time
        // to arrive.
        QTest::qWait(100);
        QVERIFY(peer->readAll().isEmpty());
        QVERIFY(TrafficLines(*window).isEmpty());
    }
    QCOMPARE(HistoryItems(*window), QStringList { "" });
    QVERIFY(boxes->boxes.isEmpty());
}

// The columns are the text typed, the delimiter settings, the preview line and the bytes sent.
// Positions in the notes count characters from 1: in "ZON 1 [13" the bracket is the seventh. Notes
// come before the byte list, parted by a middle dot.
void SendingTest::previewsWhatSendWrites_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("useDelimiter");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("plain text and the delimiter")
        << "Test" << true << "0D"
        << "5 bytes: 54 65 73 74 0D" << QByteArray("Test\r");
    QTest::newRow("unclosed group") << "ZON 1 [13" << false << "0D"
                                    << "unclosed '[' at 7: nothing after it is sent \u00B7 "
                                       "6 bytes: 5A 4F 4E 20 31 20"
                                    << QByteArray("ZON 1 ");
    // In {ABC} the digits pair up as AB, and C, the fourth character, is left over and dropped.
    // 1234 does not fit a byte, so it is cut after three digits: 123 is 7B and 4 is 04. With the
    // delimiter that makes 4 bytes.
    QTest::newRow("odd digit, split run, another delimiter")
        << "{ABC}[1234]" << true << "0a"
        << "odd hex digit 'C' at 4 dropped \u00B7 1234 at 7 split into 123 and 4 \u00B7 "
           "4 bytes: AB 7B 04 0A"
        << QByteArray("\xAB\x7B\x04\x0A");
    // The traffic view writes a carriage return as [cr], and a user may type it back. It holds no
    // number, so it sends nothing, and the note says what to type instead.
    QTest::newRow("cr as the view writes it")
        << "AT[cr]" << true << "0D"
        << "'[cr]' at 3 holds no number: nothing is sent for it (CR is {0D} or [13]) "
           "\u00B7 3 bytes: 41 54 0D"
        << QByteArray("AT\r");
    QTest::newRow("lf spaced, in capitals")
        << "[LF ]x" << false << "0D"
        << "'[LF ]' at 1 holds no number: nothing is sent for it (LF is {0A} or [10]) "
           "\u00B7 1 byte: 78"
        << QByteArray("x");
    QTest::newRow("letters, and an empty hex group")
        << "[xy]{ }" << true << "0D"
        << "'[xy]' at 1 holds no number: nothing is sent for it \u00B7 '{ }' at 5 holds no hex "
           "digit: nothing is sent for it \u00B7 1 byte: 0D"
        << QByteArray("\r");
    QByteArray many(60, 'x');
    // The list stops after SendPreviewShownBytes bytes with an ellipsis, but the count and the
    // send still cover all 60.
    QTest::newRow("only the first bytes listed")
        << QString(many) << false << "0D"
        << QString("60 bytes: " + QByteArray(SendPreviewShownBytes, 'x').toHex(' ') + " \u2026")
        << many;
    // The empty byte array tells the test that this text is refused with a box instead of being
    // sent.
    QTest::newRow("beyond Latin-1")
        << "5\u20ac" << true << "0D"
        << "\"\u20ac\" (U+20AC) at 2 is not Latin-1: it cannot be sent" << QByteArray();
}

// The line under the send box follows the typing and the delimiter settings, and lists the very
// bytes Send then writes.
void SendingTest::previewsWhatSendWrites()
{
    QFETCH(QString, typed);
    QFETCH(bool, useDelimiter);
    QFETCH(QString, delimiter);
    QFETCH(QString, line);
    QFETCH(QByteArray, sent);
    ConnectToServer();
    auto* preview = Find<QLabel>(*window, "lblSendPreview");
    QCOMPARE(preview->text(), QString("15 bytes: 54 68 69 73 20 69 73 20 61 20 54 65 73 74 0D"));

    SendBox()->setEditText(QString());
    SendBox()->setFocus();
    // The two encodings agree exactly when the text is plain ASCII, which can be typed key by key.
    // The euro sign differs (one substitute byte against E2 82 AC), so such a text is set in one
    // go.
    if (typed.toLatin1() == typed.toUtf8())
        QTest::keyClicks(SendBox(), typed);
    else
        SendBox()->setEditText(typed);
    TypeAndLeave(Find<QLineEdit>(*window, "edtDelimiter"), delimiter);
    // click() toggles, so it switches the delimiter off only because the box starts out checked;
    // the next line confirms the result.
    if (!useDelimiter)
        Find<QCheckBox>(*window, "chkUseDelimiter")->click();
    QCOMPARE(Record(*window).Framing().useDelimiter, useDelimiter);
    QTRY_COMPARE(preview->text(), line);
    // The preview function is also called directly with the window's framing. Its bytes, the label
    // and the bytes at the peer are all held against the same row, which ties the three together.
    const SendPreview shown = MakeSendPreview(typed,
        MessageEnd { SendEnd::Delimiter, Record(*window).Framing().useDelimiter,
            Record(*window).Framing().delimiter });
    QCOMPARE(BytesOf(shown.bytes), sent);

    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    if (sent.isEmpty()) {
        QTRY_COMPARE(boxes->boxes.size(), 1);
        // The box alone does not show that nothing went out, so the peer gets a moment to receive
        // something.
        QTest::qWait(50);
        QVERIFY(peer->readAll().isEmpty());
        return;
    }
    QCOMPARE(ReadFromPeer(sent.size()), sent);
    QVERIFY(boxes->boxes.isEmpty());
}

// The columns are the algorithm, whether the swap button is pressed, the text typed, the preview
// line and the bytes sent. The preview names the checksum's value first and then the bytes in the
// order they go out.
void SendingTest::appendsChecksumBeforeTheSendEnd_data()
{
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<bool>("swapBytes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("sent");
    // The value is 0A84 and this algorithm sends its low byte first, so 84 0A follows the six
    // bytes; with the delimiter that makes 9. The next row swaps the order to 0A 84.
    QTest::newRow("MODBUS low byte first")
        << "CRC-16/MODBUS" << false << "{01 03 00 00 00 01}"
        << "CRC-16/MODBUS 0A84 appended as 84 0A \u00B7 9 bytes: 01 03 00 00 00 01 84 0A 0D"
        << QByteArray::fromHex("010300000001840A0D");
    QTest::newRow("MODBUS swapped")
        << "CRC-16/MODBUS" << true << "{01 03 00 00 00 01}"
        << "CRC-16/MODBUS 0A84 appended as 0A 84 \u00B7 9 bytes: 01 03 00 00 00 01 0A 84 0D"
        << QByteArray::fromHex("0103000000010A840D");
    // CRC-32 goes out high byte first without the swap. 9 digits, 4 checksum bytes and the
    // delimiter are 14 bytes.
    QTest::newRow("CRC-32 high byte first")
        << "CRC-32" << false << "123456789"
        << "CRC-32 CBF43926 appended as CB F4 39 26 \u00B7 14 bytes: 31 32 33 34 35 36 37 38 39 "
           "CB F4 39 26 0D"
        << QByteArray("123456789\xCB\xF4\x39\x26\r");
    // The text sends AB and 01, and AB xor 01 is AA. The dropped digit C, the brackets and the
    // delimiter play no part in the value.
    QTest::newRow("XOR-8 over what is sent, not what is typed")
        << "XOR-8" << false << "{ABC}[1]"
        << "odd hex digit 'C' at 4 dropped \u00B7 XOR-8 AA appended as AA \u00B7 4 bytes: AB 01 "
           "AA 0D"
        << QByteArray("\xAB\x01\xAA\r");
}

// The check covers the message's bytes and stands before the end, on the line under the send box,
// on the wire and in every send of a repeat run.
void SendingTest::appendsChecksumBeforeTheSendEnd()
{
    QFETCH(QString, checksum);
    QFETCH(bool, swapBytes);
    QFETCH(QString, typed);
    QFETCH(QString, line);
    QFETCH(QByteArray, sent);
    ConnectToServer();
    auto* algorithms = Find<QComboBox>(*window, "cbChecksum");
    QCOMPARE(algorithms->currentText(), QString("None"));
    // Chosen by its text, so the order of the list may change without harm to the test.
    algorithms->setCurrentIndex(algorithms->findText(checksum));
    if (swapBytes)
        Find<QToolButton>(*window, "btnChecksumSwapBytes")->click();
    SendBox()->setEditText(QString());
    SendBox()->setFocus();
    QTest::keyClicks(SendBox(), typed);
    QTRY_COMPARE(Find<QLabel>(*window, "lblSendPreview")->text(), line);

    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(ReadFromPeer(sent.size()), sent);
    TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), "2");
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "10");
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    // The run goes through the same composing as the single send: two more messages, each with its
    // own checksum and end.
    QCOMPARE(ReadFromPeer(2 * sent.size()), sent + sent);
    // One line from the single send and two from the run.
    QTRY_COMPARE(TrafficLines(*window).size(), 3);
    QVERIFY(boxes->boxes.isEmpty());
}

void SendingTest::keepsHistoryWithoutDuplicatesUpTo25()
{
    // Added straight to the history, with no link needed. Each entry goes on top, so "item 25"
    // ends up first and "item 1" last.
    for (int index = 1; index <= 25; ++index)
        History(*window).Add(QString("item %1").arg(index));
    QCOMPARE(HistoryItems(*window).size(), 25);
    QCOMPARE(HistoryItems(*window).first(), QString("item 25"));

    // An item already there keeps its place, wherever it is; case counts.
    History(*window).Add("item 3");
    QCOMPARE(HistoryItems(*window).size(), 25);
    QCOMPARE(HistoryItems(*window).first(), QString("item 25"));
    // Differs from "item 3" in case, so it counts as new: it goes on top, and the oldest entry,
    // "item 1", falls off to keep 25.
    History(*window).Add("ITEM 3");
    QCOMPARE(HistoryItems(*window).first(), QString("ITEM 3"));
    QCOMPARE(HistoryItems(*window).size(), 25);
    QVERIFY(!HistoryItems(*window).contains("item 1"));
    QCOMPARE(HistoryItems(*window).last(), QString("item 2"));
    QCOMPARE(SendBox()->currentText(), QString("This is a Test"));
}

// Each row gives text to type before the steps, the keys to press, and what the box shows after
// each key. With an empty first column the box still holds "third", the message sent last. Every
// row starts from the history third, second, first.
void SendingTest::stepsThroughHistoryWithUpAndDown_data()
{
    // Keys: U is Up, D is Down, P is Page Up, N is Page Down; any other character is typed.
    QTest::addColumn<QString>("typedFirst");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("shown");
    // Four Ups reach "first" and stay there, as nothing is older. Down leads back through "second"
    // and "third" to the unsent "dra", and stays on that too.
    QTest::newRow("older, then newer back to the text typed")
        << "dra"
        << "UUUUDDDD"
        << QStringList { "third", "second", "first", "first", "second", "third", "dra", "dra" };
    // The box holds "third", which is the top entry, so Up goes on to "second". There is no text
    // of the user's own to return to, so the second Down stays on "third".
    QTest::newRow("after a send, Up shows the message before it")
        << ""
        << "UDD" << QStringList { "second", "third", "third" };
    // Typing x turns the entry into text of the user's own. The next Up starts again from the top
    // with "third", and stepping down past "third" brings "secondx" back.
    QTest::newRow("an edited entry is what Down comes back to")
        << ""
        << "UxUUDD" << QStringList { "second", "secondx", "third", "second", "third", "secondx" };
    QTest::newRow("Down on a text of one's own changes nothing")
        << "new"
        << "DU" << QStringList { "new", "third" };
    QTest::newRow("page keys step as the arrows do")
        << ""
        << "PPN" << QStringList { "second", "first", "second" };
}

// The newest entry is at the top of the list, and Up goes to older ones, as in a shell.
void SendingTest::stepsThroughHistoryWithUpAndDown()
{
    QFETCH(QString, typedFirst);
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);
    ConnectToServer();
    SendBox()->setFocus();
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    for (const char* message : { "first", "second", "third" }) {
        SendBox()->lineEdit()->selectAll();
        QTest::keyClicks(focused, message);
        QTest::keyClick(focused, Qt::Key_Return);
    }
    // 6, 7 and 6 bytes. Waiting for them makes sure that the three sends are over before the
    // stepping starts.
    QCOMPARE(ReadFromPeer(19), QByteArray("first\rsecond\rthird\r"));
    QCOMPARE(HistoryItems(*window), (QStringList { "third", "second", "first" }));
    if (!typedFirst.isEmpty()) {
        SendBox()->lineEdit()->selectAll();
        QTest::keyClicks(focused, typedFirst);
    }

    QStringList seen;
    // One entry in seen for each key, so a mismatch tells which step went wrong.
    for (const QChar key : keys) {
        switch (key.unicode()) {
        case 'U':
            QTest::keyClick(focused, Qt::Key_Up);
            break;
        case 'D':
            QTest::keyClick(focused, Qt::Key_Down);
            break;
        case 'P':
            QTest::keyClick(focused, Qt::Key_PageUp);
            break;
        case 'N':
            QTest::keyClick(focused, Qt::Key_PageDown);
            break;
        default:
            QTest::keyClicks(focused, QString(key));
            break;
        }
        seen << SendBox()->currentText();
    }
    QCOMPARE(seen, shown);
    // Stepping and editing leave the list as it was, and the focus stays where the keys go.
    QCOMPARE(HistoryItems(*window), (QStringList { "third", "second", "first" }));
    QCOMPARE(QApplication::focusWidget(), focused);

    // What the steps left in the box is what Enter sends.
    QTest::keyClick(focused, Qt::Key_Return);
    const QByteArray sent = shown.last().toLatin1() + "\r";
    QCOMPARE(ReadFromPeer(int(sent.size())), sent);

    // Alt+Down still opens the list.
    QTest::keyClick(focused, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(SendBox()->view()->isVisible());
    SendBox()->hidePopup();
}

void SendingTest::loadsEveryLineOfHistoryFile()
{
    // The window reads the file as it starts and may write it as it goes, so the old window has to
    // be gone before the test puts its own file there.
    window.reset();
    QByteArray contents;
    for (int index = 1; index <= 40; ++index)
        contents += QByteArray("line ") + QByteArray::number(index) + "\r\n";
    QVERIFY(WriteFile("PLT_Hist.txt", contents));
    window = ShowTesterWindow();
    QCOMPARE(HistoryItems(*window).size(), 40);
    QCOMPARE(HistoryItems(*window).first(), QString("line 1"));
    QCOMPARE(SendBox()->currentText(), QString("This is a Test"));
    History(*window).Add("new");
    QCOMPARE(HistoryItems(*window).size(), 40);
    QCOMPARE(HistoryItems(*window).first(), QString("new"));
    QCOMPARE(HistoryItems(*window).last(), QString("line 39"));
}

void SendingTest::readsCrLfAndZeroByteInHistoryFile()
{
    window.reset();
    // The length is given because of the zero byte inside: 3 + 3 + 6 + 2 + 13 bytes are 27. CR, LF
    // and CR LF each end one line, the empty line is an empty entry, and "last" ends at the zero
    // byte, with "hidden" left out. The final line end adds no further entry.
    QVERIFY(WriteFile("PLT_Hist.txt", QByteArray("cr\rlf\ncrlf\r\n\r\nlast\0hidden\r\n", 27)));
    window = ShowTesterWindow();
    QCOMPARE(HistoryItems(*window), (QStringList { "cr", "lf", "crlf", "", "last" }));
}

void SendingTest::savesHistoryAsLatin1WithCrLf()
{
    ConnectToServer();
    SendBox()->setEditText(QString::fromUtf8("caf\u00e9 {E9}"));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    // The accented letter typed as such and the group {E9} both go out as the single byte E9: 6
    // bytes and the delimiter.
    QCOMPARE(ReadFromPeer(7), QByteArray("caf\xE9 \xE9\r"));
    History(*window).Add("second");
    // Destroying the window saves the history: newest entry first, each ended with CR LF, the
    // group still as typed.
    window.reset();
    QCOMPARE(ReadFile("PLT_Hist.txt"), QByteArray("second\r\ncaf\xE9 {E9}\r\n"));

    window = ShowTesterWindow();
    QCOMPARE(
        HistoryItems(*window), (QStringList { "second", QString::fromUtf8("caf\u00e9 {E9}") }));
    // Nothing is left beside the file from the save.
    QCOMPARE(QDir::current().entryList(QDir::Files), QStringList { "PLT_Hist.txt" });
}

// The columns are the text pasted, the bytes sent and the line saved in the file. A line break
// cannot stand in a file with one entry to a line, so outside a group it is saved as a hex group
// and inside one as a space, which separates the numbers just as well. Both forms send the same
// bytes.
void SendingTest::keepsAPastedMessageWithLineBreaksOneEntry_data()
{
    QTest::addColumn<QByteArray>("pasted");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("line feed") << QByteArray("a\nb") << QByteArray("a\nb\r")
                               << QByteArray("a{0A}b");
    // After AT come the pasted CR LF, then 0D 0A from the braces, 01 02 from the brackets and the
    // delimiter. In the file the first break becomes {0D}{0A}, while those inside the groups
    // become spaces.
    QTest::newRow("cr lf and a group across lines")
        << QByteArray("AT\r\n{0D\n0A}[1\r2]") << QByteArray("AT\r\n\r\n\x01\x02\r")
        << QByteArray("AT{0D}{0A}{0D 0A}[1 2]");
}

// A message pasted with its line breaks comes back after a restart as the one entry it was, and
// sends the same bytes.
void SendingTest::keepsAPastedMessageWithLineBreaksOneEntry()
{
    QFETCH(QByteArray, pasted);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, line);
    ConnectToServer();
    SendBox()->setFocus();
    SendBox()->lineEdit()->selectAll();
    QApplication::clipboard()->setText(QString::fromLatin1(pasted));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
    // The box keeps the line breaks of what was pasted.
    QCOMPARE(SendBox()->currentText(), QString::fromLatin1(pasted));
    QTest::keyClick(focused, Qt::Key_Return);
    QCOMPARE(ReadFromPeer(int(sent.size())), sent);
    QCOMPARE(HistoryItems(*window), QStringList { QString::fromLatin1(pasted) });

    window.reset();
    QCOMPARE(ReadFile("PLT_Hist.txt"), line + "\r\n");
    window = ShowTesterWindow();
    QCOMPARE(HistoryItems(*window), QStringList { QString::fromLatin1(line) });
    // The connection went with the old window. The new window has its own, and peer now stands for
    // that one.
    ConnectToServer();
    // Picks the one entry loaded, so the click sends the text as it was rebuilt from the file.
    SendBox()->setCurrentIndex(0);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(ReadFromPeer(int(sent.size())), sent);
    QVERIFY(boxes->boxes.isEmpty());
}

// The second column is how the box has to begin: the character, its code point and its position
// counted from 1. The second row's character takes two UTF-16 units in a QString but is named as
// one, with one code point.
void SendingTest::refusesCharactersBeyondLatin1_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    QTest::newRow("euro sign") << QString::fromUtf8("price: 5\u20ac")
                               << QString::fromUtf8("\"\u20ac\" (U+20AC) at position 9");
    QTest::newRow("beyond the basic plane") << QString::fromUtf8(
        "a\U0001F600b") << QString::fromUtf8("\"\U0001F600\" (U+1F600) at position 2");
}

// A character with no byte of its own is refused, named, and nothing is sent or remembered; a
// Latin-1 one beyond ASCII goes out as its byte.
void SendingTest::refusesCharactersBeyondLatin1()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    ConnectToServer();
    SendBox()->setEditText(typed);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(boxes->boxes.size(), 1);
    QVERIFY2(boxes->boxes.first().text.startsWith(named), qPrintable(boxes->boxes.first().text));
    QVERIFY(TrafficLines(*window).isEmpty());
    QVERIFY(HistoryItems(*window).isEmpty());
    QTest::qWait(50);
    QVERIFY(peer->readAll().isEmpty());
    // Sending again shows that the refusal leaves the window able to send the next message.
    SendBox()->setEditText(QString::fromUtf8("\u00e9"));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(ReadFromPeer(2), QByteArray("\xE9\r"));
}

void SendingTest::startsFullyWhenHistoryFileCannotBeRead()
{
    // A window that sent nothing writes no history.
    window.reset();
    QVERIFY(!QFileInfo::exists("PLT_Hist.txt"));
    // A directory of that name stands in for a history file that exists but cannot be read.
    QVERIFY(QDir::current().mkdir("PLT_Hist.txt"));
    window = ShowTesterWindow();
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Critical);
    QVERIFY(boxes->boxes.first().text.contains("PLT_Hist.txt"));

    // The failed read must not cut the start-up short: status, framing, socket settings and timer
    // all have their starting values, and the link works.
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(Record(*window).Framing().useDelimiter);
    QCOMPARE(Record(*window).Framing().maxLength, 255);
    QCOMPARE(Socket(*window).Port, 3040);
    QCOMPARE(Socket(*window).Host, QString("localhost"));
    QVERIFY(!Find<QTimer>(*window, "tmrRead")->isActive());
    QVERIFY(TrafficLines(*window).isEmpty());
    ConnectToServer();
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(ReadFromPeer(15), QByteArray("This is a Test\r"));

    // What could not be read is not written at shut-down either.
    boxes->Clear();
    window.reset();
    QVERIFY(boxes->boxes.isEmpty());
    QVERIFY(QFileInfo("PLT_Hist.txt").isDir());
}

void SendingTest::historyFileNotReadWholeIsNeverWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to a device node") << "device";
    QTest::newRow("too big") << "big";
    QTest::newRow("zero byte") << "zero";
    QTest::newRow("no read permission") << "unreadable";
}

// Whatever stands in the history file's place that is not a history read whole: start-up does
// not hang on it, says why once, and shut-down leaves it exactly as it was.
void SendingTest::historyFileNotReadWholeIsNeverWritten()
{
    QFETCH(QString, kind);
    window.reset();
    QFile::remove("PLT_Hist.txt");
    // The POSIX calls below take the name as bytes in the file system's encoding.
    const QByteArray name = QFile::encodeName("PLT_Hist.txt");
    QByteArray contents;
    if (kind == "fifo") {
        // Opening a fifo for reading normally blocks until someone opens it for writing, and
        // nobody does here. The time limit below catches a start-up that waits for that.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "device") {
        // The same device as the system's null device, made inside the test's own directory.
        if (::mknod("null", S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("cannot make a device node here");
        QVERIFY(QFile::link("null", "PLT_Hist.txt"));
    } else if (kind == "unreadable") {
        // For root the file would be readable after all, and the row would test nothing.
        if (::geteuid() == 0)
            QSKIP("root reads a file whatever its permissions");
        contents = "mine\r\n";
        QVERIFY(WriteFile("PLT_Hist.txt", contents));
        // Writing stays permitted, so it is not the permissions that keep the window from saving
        // over the file.
        QVERIFY(QFile::setPermissions("PLT_Hist.txt", QFileDevice::WriteOwner));
    } else {
        // One byte over the limit, or a zero byte within a line: two contents that could be read
        // in part, and whose remainder a save would lose.
        contents = kind == "big" ? QByteArray(int(HistoryFileLimit) + 1, 'x')
                                 : QByteArray("first\r\nsecond\0more\r\n", 21);
        QVERIFY(WriteFile("PLT_Hist.txt", contents));
    }
    QElapsedTimer clock;
    clock.start();
    window = ShowTesterWindow();
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(boxes->boxes.size(), 1);
    QVERIFY(boxes->boxes.first().text.contains("PLT_Hist.txt"));
    // Gives the window something to save. With an unchanged history it would not write in any
    // case, and the check after closing would prove nothing.
    History(*window).Add("new entry");
    boxes->Clear();
    window.reset();
    QVERIFY(boxes->boxes.isEmpty());

    struct stat status
    {
    };
    // stat follows a link, so in the device row it reports the node behind it; isSymLink then
    // checks that the link itself has not been replaced.
    QCOMPARE(::stat(name.constData(), &status), 0);
    if (kind == "fifo")
        QVERIFY(S_ISFIFO(status.st_mode));
    else if (kind == "device")
        QVERIFY(S_ISCHR(status.st_mode) && QFileInfo("PLT_Hist.txt").isSymLink());
    else if (kind == "unreadable")
        QCOMPARE(QFileInfo("PLT_Hist.txt").size(), qint64(contents.size()));
    else
        QCOMPARE(ReadFile("PLT_Hist.txt"), contents);
}

// A save that put a new file in the history file's place would turn the link into a regular file
// and leave kept.txt with its old contents. Both the link and the file behind it are checked.
void SendingTest::savesHistoryThroughALinkToARegularFile()
{
    window.reset();
    QFile::remove("PLT_Hist.txt");
    QVERIFY(WriteFile("kept.txt", "old\r\n"));
    QVERIFY(QFile::link("kept.txt", "PLT_Hist.txt"));
    window = ShowTesterWindow();
    QCOMPARE(HistoryItems(*window), QStringList { "old" });
    History(*window).Add("new");
    window.reset();
    QVERIFY(QFileInfo("PLT_Hist.txt").isSymLink());
    QCOMPARE(ReadFile("kept.txt"), QByteArray("new\r\nold\r\n"));
    QVERIFY(boxes->boxes.isEmpty());
}

// A file that appeared while the tester ran is read before it is replaced: one that is no
// history read whole stays as it is.
void SendingTest::leavesAHistoryFilePutInPlaceSinceStartUp()
{
    window.reset();
    QFile::remove("PLT_Hist.txt");
    // Started with no file there, so nothing from start-up forbids saving; the oversized file
    // appears only afterwards.
    window = ShowTesterWindow();
    const QByteArray large(int(HistoryFileLimit) + 10, 'y');
    QVERIFY(WriteFile("PLT_Hist.txt", large));
    History(*window).Add("new entry");
    // Said as the window closes, while it is still there to say it from; not again after.
    window->close();
    QCOMPARE(boxes->boxes.size(), 1);
    QVERIFY(boxes->boxes.first().ownerShown);
    window.reset();
    // Destroying the window after it was closed must not try the save, and report it, a second
    // time.
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(ReadFile("PLT_Hist.txt"), large);
}

// The columns are what each copy sends, which one closes first, and the file at the end. The copy
// that closes last puts its new entries above those already in the file: in the first row "one" is
// saved first and "three", "two" then go on top.
void SendingTest::twoCopiesInOneFolderKeepEachOthersHistory_data()
{
    QTest::addColumn<QStringList>("sentByFirst");
    QTest::addColumn<QStringList>("sentBySecond");
    QTest::addColumn<bool>("firstClosesFirst");
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("first closes first")
        << QStringList { "one" } << QStringList { "two", "three" } << true
        << QStringList { "three", "two", "one", "old 1", "old 2" };
    QTest::newRow("second closes first")
        << QStringList { "one" } << QStringList { "two", "three" } << false
        << QStringList { "one", "three", "two", "old 1", "old 2" };
    QTest::newRow("the one that sent nothing closes last")
        << QStringList {} << QStringList { "two", "three" } << false
        << QStringList { "three", "two", "old 1", "old 2" };
    // The first copy leaves one, same, old 1, old 2. The second then saves its own "same", which
    // moves to the top and is not listed twice.
    QTest::newRow("both sent the same") << QStringList { "same", "one" } << QStringList { "same" }
                                        << true << QStringList { "same", "one", "old 1", "old 2" };
}

// Two copies of the tester in one folder: whichever closes last, neither loses what the other
// saved, and one that sent nothing leaves the file as it found it.
void SendingTest::twoCopiesInOneFolderKeepEachOthersHistory()
{
    QFETCH(QStringList, sentByFirst);
    QFETCH(QStringList, sentBySecond);
    QFETCH(bool, firstClosesFirst);
    QFETCH(QStringList, saved);
    window.reset();
    QVERIFY(WriteFile("PLT_Hist.txt", "old 1\r\nold 2\r\n"));
    // Both windows read the same two entries before either saves, so neither can know from
    // start-up what the other adds.
    std::unique_ptr<TfrmRS232Tester> first = ShowTesterWindow();
    std::unique_ptr<TfrmRS232Tester> second = ShowTesterWindow();
    for (const QString& text : sentByFirst)
        History(*first).Add(text);
    for (const QString& text : sentBySecond)
        History(*second).Add(text);
    // References to the owners themselves, so that reset() below really destroys the window meant.
    std::unique_ptr<TfrmRS232Tester>& closesFirst = firstClosesFirst ? first : second;
    std::unique_ptr<TfrmRS232Tester>& closesLast = firstClosesFirst ? second : first;
    closesFirst->close();
    closesFirst.reset();
    const QByteArray between = ReadFile("PLT_Hist.txt");
    closesLast->close();
    closesLast.reset();
    // In the row where the first copy sends nothing it is also the one closing last, so its
    // closing must leave the file byte for byte as it was.
    if (sentByFirst.isEmpty())
        QCOMPARE(ReadFile("PLT_Hist.txt"), between);
    QCOMPARE(ReadFile("PLT_Hist.txt"), saved.join("\r\n").toLatin1() + "\r\n");
    QVERIFY(boxes->boxes.isEmpty());
    window = ShowTesterWindow();
    QCOMPARE(HistoryItems(*window), saved);
}

// 32,767 is the length a QLineEdit holds by default. The rows stand at that limit, one above it
// and far beyond it.
void SendingTest::sendsMessagesBeyondTheLineEditsDefaultLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("32,767") << 32767;
    QTest::newRow("32,768") << 32768;
    QTest::newRow("1 MiB") << 1024 * 1024;
}

void SendingTest::sendsMessagesBeyondTheLineEditsDefaultLimit()
{
    QFETCH(int, length);
    ConnectToServer();
    QByteArray typed(length, 'x');
    // Every 61st byte gets a letter that depends on its place, such as a at 0 and j at 61, so a
    // piece lost or moved within the run of x does not go unnoticed.
    for (int index = 0; index < length; index += 61)
        typed[index] = char('a' + index % 26);
    SendBox()->setEditText(QString::fromLatin1(typed));
    QCOMPARE(SendBox()->currentText().size(), length);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(ReadFromPeer(length + 1), typed + '\r');
    QCOMPARE(HistoryItems(*window).first().size(), length);
    // The delimiter is shown as "[cr]", 4 characters more than the message.
    QCOMPARE(TrafficLines(*window).value(0).size(), length + 4);

    // The history file keeps what fits its size, so that it always reads back whole.
    window.reset();
    window = ShowTesterWindow();
    QVERIFY(boxes->boxes.isEmpty());
    // Saved, the entry takes its length and 2 bytes of line end. If that exceeds the limit it is
    // left out, which also explains why no box appears: the file stays one that can be read.
    QCOMPARE(
        HistoryItems(*window).contains(QString::fromLatin1(typed)), length + 2 <= HistoryFileLimit);
}

// Empty strings leave a box untouched, so the second row shows the values the window starts with:
// 2 sends, 500 ms apart. A count of zero still makes one send.
void SendingTest::repeatsAtInterval_data()
{
    QTest::addColumn<QString>("times");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("interval");
    QTest::newRow("three at 500") << "3"
                                  << "500" << 3 << 500;
    QTest::newRow("untouched boxes") << ""
                                     << "" << 2 << 500;
    QTest::newRow("one means one") << "1"
                                   << "300" << 1 << 300;
    QTest::newRow("zero means one") << "0"
                                    << "300" << 1 << 300;
}

// The window's run, on the real timer: as many sends as the boxes ask for, never closer together
// than the interval. How much later a busy machine lets them go is no fault of the run's; its own
// timing is tested on a clock of the test's.
void SendingTest::repeatsAtInterval()
{
    QFETCH(QString, times);
    QFETCH(QString, delay);
    QFETCH(int, sends);
    QFETCH(int, interval);
    ConnectToServer();
    if (!times.isEmpty())
        TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), times);
    if (!delay.isEmpty())
        TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), delay);
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    // The limit is generous on purpose: it ends a run that hangs and does not judge its pace.
    QTRY_VERIFY_WITH_TIMEOUT(!Scheduler(*window).RepeatRunActive(), interval * sends + 30000);
    QCOMPARE(TrafficLines(*window).size(), sends);
    for (int index = 1; index < sends; ++index) {
        // Each line carries the time its first byte was written.
        const int gap =
            TrafficLineTime(*window, index - 1).msecsTo(TrafficLineTime(*window, index));
        // One millisecond less is allowed, because both stamps are cut to whole milliseconds.
        QVERIFY2(gap >= interval - 1, qPrintable(QString::number(gap)));
    }
    QCOMPARE(ReadFromPeer(15 * sends), QByteArray("This is a Test\r").repeated(sends));
    QVERIFY(!Find<QTimer>(*window, "tmrRepeat")->isActive());
}

void SendingTest::repeatBoxesFallBack_data()
{
    // inUse: for the count, how many sends a run makes; for the delay, the interval.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("inUse");
    QTest::newRow("times letters") << "edtTimesToRepeat"
                                   << "abc"
                                   << "2"
                                   << "2";
    // -4 stays in the box, being a number, but a run makes at least one send. Letters, by
    // contrast, are replaced by the default.
    QTest::newRow("times negative") << "edtTimesToRepeat"
                                    << "-4"
                                    << "-4"
                                    << "1";
    QTest::newRow("times hexadecimal") << "edtTimesToRepeat"
                                       << "$A"
                                       << "10"
                                       << "10";
    QTest::newRow("delay letters") << "edtRepeatDelay"
                                   << "abc"
                                   << "500"
                                   << "500";
    // The delay is an unsigned 32-bit number, so -1 wraps round to 4294967295, the same value as
    // $FFFFFFFF in the row below. A $ marks hexadecimal.
    QTest::newRow("delay minus one") << "edtRepeatDelay"
                                     << "-1"
                                     << "4294967295"
                                     << "4294967295";
    QTest::newRow("delay hexadecimal") << "edtRepeatDelay"
                                       << "$FFFFFFFF"
                                       << "4294967295"
                                       << "4294967295";
    QTest::newRow("delay zero") << "edtRepeatDelay"
                                << "0"
                                << "0"
                                << "0";
}

// A box left with what is no number falls back and shows the value in use: the field and what a
// run does never disagree.
void SendingTest::repeatBoxesFallBack()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, inUse);
    auto* field = window->findChild<QLineEdit*>(box);
    TypeAndLeave(field, typed);
    QCOMPARE(field->text(), shown);
    if (box == "edtRepeatDelay") {
        QCOMPARE(QString::number(Scheduler(*window).RepeatInterval()), inUse);
        return;
    }
    // With no link up the run ends at its first send, having said how long it was to be.
    QSignalSpy activity(&Scheduler(*window), &SendScheduler::ActivityChanged);
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    QVERIFY(!activity.isEmpty());
    QCOMPARE(activity.first().first().toString(), QString("Repeat 1 of %1").arg(inUse));
    QCOMPARE(boxes->Texts(), QStringList { "TCPIP Socket is not Open" });
    QVERIFY(!Scheduler(*window).RepeatRunActive());
}

// MS Delay 0 sends the run back to back, exactly as many times as asked; leaving a box afterwards
// starts nothing, and a new interval cuts short a wait under way.
void SendingTest::zeroIntervalSendsExactCountAndFieldsStartNothing()
{
    ConnectToServer();
    TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), "5");
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "0");
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Scheduler(*window).RepeatRunActive(), 3000);
    QCOMPARE(TrafficLines(*window).size(), 5);
    QCOMPARE(ReadFromPeer(75), QByteArray("This is a Test\r").repeated(5));
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "700");
    TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), "3");
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "150");
    QTest::qWait(400);
    QCOMPARE(TrafficLines(*window).size(), 5);
    // Waits the full five seconds of ReadFromPeer, since nothing is meant to come.
    QVERIFY(ReadFromPeer(1).isEmpty());

    // The count box still says 3. The first message goes out at the click, which makes 6 lines,
    // and the second is due in five seconds.
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "5000");
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "200");
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 7, 3000);
    // The new 200 ms count from the change, with 20 ms of leeway. Counted from the first send, at
    // least 100 ms earlier, the second would come too soon to pass.
    QVERIFY(clock.elapsed() >= 180);
    QVERIFY(Scheduler(*window).RepeatRunActive());
    QTRY_VERIFY_WITH_TIMEOUT(!Scheduler(*window).RepeatRunActive(), 3000);
    // The 5 lines of the first run and the 3 of this one.
    QCOMPARE(TrafficLines(*window).size(), 8);
}

// The second column lists the boxes expected: none when the user stops the run, one when a send
// finds the link gone.
void SendingTest::repeatRunEndsEarly_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("boxTexts");
    QTest::newRow("Stop") << "Stop" << QStringList();
    QTest::newRow("Esc") << "Esc" << QStringList();
    QTest::newRow("peer gone") << "peer gone" << QStringList { "TCPIP Socket is not Open" };
}

// A run ends when the user stops it or at its first failed send, with at most one box, and no
// send follows.
void SendingTest::repeatRunEndsEarly()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, boxTexts);
    ConnectToServer();
    // 20 sends at 100 ms take about two seconds, which leaves plenty of the run to cut off after
    // the second line.
    TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), "20");
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "100");
    auto* stop = Find<QPushButton>(*window, "btnStopRepeat");
    QVERIFY(!stop->isEnabled());
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(TrafficLines(*window).size() >= 2, 3000);
    QVERIFY(stop->isEnabled());
    const QRegularExpression progress("^Repeat ([0-9]+) of 20$");
    QVERIFY2(progress.match(ActivityText()).hasMatch(), qPrintable(ActivityText()));

    if (ending == "Stop") {
        QTest::mouseClick(stop, Qt::LeftButton);
    } else if (ending == "Esc") {
        SendBox()->setFocus();
        QTest::keyClick(SendBox()->lineEdit(), Qt::Key_Escape);
    } else {
        // Unread data can turn the closing of a TCP socket into a reset, so the peer is emptied
        // first.
        peer->readAll();
        peer->close();
        // The box comes from the next send of the run, which finds the socket no longer open.
        QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, 3000);
    }
    QVERIFY(!Scheduler(*window).RepeatRunActive());
    // The count is taken once the run is over; four intervals later it must not have grown.
    const qsizetype sent = TrafficLines(*window).size();
    QTest::qWait(400);
    QCOMPARE(TrafficLines(*window).size(), sent);
    QCOMPARE(boxes->Texts(), boxTexts);
    QVERIFY(!stop->isEnabled());
    QVERIFY(ActivityText().isEmpty());
    // A closed peer has nothing to read, so the bytes are counted just for the runs the user
    // stopped.
    if (ending != "peer gone")
        QCOMPARE(ReadFromPeer(15 * int(sent)), QByteArray("This is a Test\r").repeated(sent));
}

// Typing during a run changes the next run, not this one: half-typed text is neither sent nor
// remembered.
void SendingTest::repeatRunSendsWhatTheBoxHeldAtTheClick()
{
    ConnectToServer();
    TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), "4");
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "150");
    SendBox()->setEditText("PING");
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    SendBox()->setFocus();
    // Typed straight after the click at the end of "PING", so the box reads "PINGRES" while the
    // run still has sends to make.
    QTest::keyClicks(SendBox()->lineEdit(), "RES", Qt::NoModifier, 0);
    QTRY_VERIFY_WITH_TIMEOUT(TrafficLines(*window).size() >= 2, 3000);
    QTest::keyClicks(SendBox()->lineEdit(), "ET");
    QTRY_VERIFY_WITH_TIMEOUT(!Scheduler(*window).RepeatRunActive(), 3000);
    QCOMPARE(TrafficLines(*window), QStringList(4, "PING[cr]"));
    QCOMPARE(ReadFromPeer(20), QByteArray("PING\r").repeated(4));
    QCOMPARE(SendBox()->currentText(), QString("PINGRESET"));
    // Looks for any entry containing the half-typed part, whatever stands around it.
    QCOMPARE(HistoryItems(*window).filter("RES"), QStringList());
}

// A tick of the run waits for the byte-delayed message before it: the messages go out whole, one
// after the other.
void SendingTest::repeatRunWaitsForByteDelayedSends()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    TypeAndLeave(Find<QLineEdit>(*window, "edtByteDelayMs"), "20");
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    TypeAndLeave(Find<QLineEdit>(*window, "edtTimesToRepeat"), "3");
    // With no interval the next send is due at once, while each message needs four pauses of 20
    // ms. A run that did not wait would mix the bytes of two messages.
    TypeAndLeave(Find<QLineEdit>(*window, "edtRepeatDelay"), "0");
    SendBox()->setEditText("abcd");
    QTest::mouseClick(Find<QPushButton>(*window, "btnRepeat"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Scheduler(*window).RepeatRunActive(), 5000);
    QCOMPARE(TrafficLines(*window), QStringList(3, "abcd[cr]"));
    // Three messages of 5 bytes each, delimiter included.
    QCOMPARE(line.ReadAtLeast(15, 2000), QByteArray("abcd\r").repeated(3));
    QVERIFY(boxes->boxes.isEmpty());
}

// Provides main with the application object the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(SendingTest)
#include "tst_sending.moc"
