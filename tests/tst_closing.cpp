#include "support/BoxCatcher.h"
#include "support/PseudoTerminal.h"
#include "support/TestFiles.h"
#include "support/TrafficLineDecoder.h"
#include "support/WindowDriver.h"

#include "conversions/TrafficLogEntry.h"
#include "links/ClientSocket.h"
#include "links/TcpController.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long closing may take here: the links' grace, and much room for a loaded machine.
constexpr int ClosingWaitMs = ClientSocket::CloseGraceMs + 20000;

// A listener on 127.0.0.1 whose connections take little into the system's buffer: what the
// tester sends stays with the tester until the test reads it.
class SmallBufferListener
{
public:
    SmallBufferListener()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int small = 32 * 1024;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(listener, 1) == 0
            && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~SmallBufferListener() { ::close(listener); }
    SmallBufferListener(const SmallBufferListener&) = delete;
    SmallBufferListener& operator=(const SmallBufferListener&) = delete;

    int Port() const { return port; }
    // The connection waiting, as a blocking descriptor; -1 while none waits.
    int TakeConnection() const { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int listener = -1;
    int port = 0;
};

// Reads a connection at about 1 MB/s on a thread of its own, keeping every byte, until the far end
// closes or resets it. Stopped and joined on every way out of a test.
class SlowReader
{
public:
    explicit SlowReader(int connection)
        : connection(connection)
        , thread([this](std::stop_token stop) { Run(stop); })
    {
    }
    ~SlowReader()
    {
        thread.request_stop();
        thread.join();
        ::close(connection);
    }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    bool Ended() const { return ended; }
    qint64 Count() const { return count; }
    // Whole only once Ended.
    const QByteArray& Arrived() const { return arrived; }

private:
    void Run(std::stop_token stop)
    {
        char buffer[8192];
        while (!stop.stop_requested()) {
            pollfd waiting { connection, POLLIN, 0 };
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            arrived.append(buffer, got);
            count += got;
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        ended = true;
    }

    const int connection;
    QByteArray arrived;
    std::atomic<qint64> count { 0 };
    std::atomic<bool> ended { false };
    std::jthread thread;
};

// What the log says of sending: the bytes of its sent lines, whole or cut, the bytes its "bytes
// not sent" notes count, and the direction and text of every entry, in order.
struct LoggedSending
{
    QByteArray sent;
    qint64 notSent = 0;
    QStringList entries;
    bool readable = false;
};

LoggedSending ReadLog(const QString& path)
{
    LoggedSending logged;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return logged;
    static const QRegularExpression notSentNote(QStringLiteral("^(\\d+) bytes not sent$"));
    std::vector<std::uint8_t> sent;
    logged.readable = true;
    while (!file.atEnd()) {
        const QByteArray entry = file.readLine().chopped(1);
        const QString direction = QString::fromLatin1(entry.mid(24, 8)).trimmed();
        const QByteArray data = entry.mid(qsizetype(LogEntryDataOffset));
        if (direction == "sent" || direction == "sent-cut")
            logged.readable = logged.readable && DecodeTrafficLine(data.toStdString(), sent);
        const QRegularExpressionMatch match = notSentNote.match(QString::fromLatin1(data));
        if (direction == "note" && match.hasMatch())
            logged.notSent += match.captured(1).toLongLong();
        logged.entries << direction + ' '
                + QString::fromLatin1(data.size() > 200 ? data.left(200) + "..." : data);
    }
    logged.sent = QByteArray(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size()));
    return logged;
}

// The index of the last entry that starts with text; -1 when none does.
qsizetype LastEntryStartingWith(const QStringList& entries, const QString& text)
{
    for (qsizetype index = entries.size() - 1; index >= 0; --index)
        if (entries[index].startsWith(text))
            return index;
    return -1;
}

} // namespace

class ClosingTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closingMidSendLogsWhatNeverLeft_data();
    void closingMidSendLogsWhatNeverLeft();
    void closingAfterEverythingWentSaysNothingUnsent();
    void closingWithASerialSendUnderWayDropsWhatWaits();

private:
    // Closes the window as the user does, and waits until it says closing is done.
    void CloseWindow();
    // Connects the window to listener: the connection taken there, or -1 when none came.
    int ConnectTo(SmallBufferListener& listener);

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
};

int ClosingTest::ConnectTo(SmallBufferListener& listener)
{
    StartTcpConnect(*window, listener.Port());
    int connection = -1;
    // The check is made once more after the wait: a connection taken is kept.
    if (!QTest::qWaitFor(
            [&] { return connection >= 0 || (connection = listener.TakeConnection()) >= 0; }, 5000)
        || !QTest::qWaitFor([this] { return Tcp(*window).Connected(); }, 5000))
        return -1;
    return connection;
}

void ClosingTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

void ClosingTest::cleanup()
{
    window.reset();
    boxes.reset();
    directory.reset();
}

void ClosingTest::CloseWindow()
{
    QSignalSpy finished(window.get(), &TfrmRS232Tester::ClosingFinished);
    window->close();
    // Hidden at once, whatever the links still have to do.
    QVERIFY(!window->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, ClosingWaitMs);
}

void ClosingTest::closingMidSendLogsWhatNeverLeft_data()
{
    QTest::addColumn<bool>("file");
    QTest::newRow("messages") << false;
    QTest::newRow("file") << true;
}

// A peer that reads slowly, and the window closed while much still waits to go to it: the log
// holds every byte handed over as sent, and what had not left when the grace ran out as not sent,
// so that what the peer got lies between the two; the connection's end is logged after that.
void ClosingTest::closingMidSendLogsWhatNeverLeft()
{
    QFETCH(bool, file);
    const QString log = directory->FilePath("closing.log");
    QVERIFY(window->StartLog(log, false));
    SmallBufferListener listener;
    QVERIFY(listener.Port() > 0);
    const int connection = ConnectTo(listener);
    QVERIFY(connection >= 0);
    SlowReader reader(connection);

    // Far more than the system's buffers and the grace's reading take together.
    QByteArray content;
    if (file) {
        content.resize(20 * 1024 * 1024);
        for (qsizetype index = 0; index < content.size(); ++index)
            content[index] = char('a' + index % 26);
        const QString path = directory->FilePath("large.bin");
        QVERIFY(WriteFile(path, content));
        window->SendFileWhenLinkUp(path);
        QTRY_VERIFY_WITH_TIMEOUT(reader.Count() > 512 * 1024, 10000);
    } else {
        const QByteArray message(4 * 1024 * 1024, 'x');
        Find<QComboBox>(*window, "edtToData")->setEditText(QString::fromLatin1(message));
        for (int send = 0; send < 3; ++send) {
            QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
            content += message + '\r';
        }
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->Texts().join('\n')));
    }

    CloseWindow();
    QVERIFY(!Tcp(*window).Connected());
    QTRY_VERIFY_WITH_TIMEOUT(reader.Ended(), 10000);
    window.reset();

    const LoggedSending logged = ReadLog(log);
    QVERIFY(logged.readable);
    const qint64 handedOver = logged.sent.size();
    const qint64 sent = handedOver - logged.notSent;
    const qint64 arrived = reader.Arrived().size();
    const QString figures = QStringLiteral("logged as sent %1, not sent %2, arrived %3")
                                .arg(handedOver)
                                .arg(logged.notSent)
                                .arg(arrived);
    // The close came mid-send, and the log's figures hold what the peer got.
    QVERIFY2(logged.notSent > 0, qPrintable(figures));
    QVERIFY2(sent >= 0 && sent <= arrived && arrived <= handedOver, qPrintable(figures));
    // What was logged as sent is what was handed over, and the peer got a part of it, in order.
    QVERIFY(content.startsWith(logged.sent));
    if (!file)
        QCOMPARE(logged.sent, content);
    QVERIFY(logged.sent.startsWith(reader.Arrived()));
    // The connection's end comes after what it left unsent, and nothing comes after it.
    const qsizetype note =
        LastEntryStartingWith(logged.entries, "note " + QString::number(logged.notSent));
    const qsizetype closed = LastEntryStartingWith(logged.entries, "link ");
    QVERIFY2(note >= 0 && closed == note + 1, qPrintable(logged.entries.join('\n')));
    QVERIFY2(logged.entries[closed].endsWith(QStringLiteral(":%1 closed").arg(listener.Port())),
        qPrintable(logged.entries[closed]));
    QCOMPARE(closed, logged.entries.size() - 1);
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->Texts().join('\n')));
}

// A peer that has taken everything: the connection closes in order, and nothing is said unsent.
void ClosingTest::closingAfterEverythingWentSaysNothingUnsent()
{
    const QString log = directory->FilePath("drained.log");
    QVERIFY(window->StartLog(log, false));
    SmallBufferListener listener;
    QVERIFY(listener.Port() > 0);
    const int connection = ConnectTo(listener);
    QVERIFY(connection >= 0);
    SlowReader reader(connection);
    Find<QComboBox>(*window, "edtToData")->setEditText(QStringLiteral("PING"));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);

    CloseWindow();
    QTRY_VERIFY_WITH_TIMEOUT(reader.Ended(), 10000);
    window.reset();

    const LoggedSending logged = ReadLog(log);
    QVERIFY(logged.readable);
    QCOMPARE(logged.notSent, 0);
    QCOMPARE(logged.sent, QByteArray("PING\r"));
    QCOMPARE(reader.Arrived(), logged.sent);
    QVERIFY2(logged.entries.last().endsWith(QStringLiteral(":%1 closed").arg(listener.Port())),
        qPrintable(logged.entries.join('\n')));
}

// A serial port closed with the window while a message waits to go: what had left is logged as
// a cut sent line and is what the far end got; the rest is logged as not sent, and never goes out.
void ClosingTest::closingWithASerialSendUnderWayDropsWhatWaits()
{
    const QString log = directory->FilePath("serial.log");
    QVERIFY(window->StartLog(log, false));
    PseudoTerminal line;
    QVERIFY(line.IsValid());
    OpenSerial(*window, line);
    // The far end reads nothing: most of the message still waits in the tester when it closes.
    const QByteArray message(1024 * 1024, 'y');
    Find<QComboBox>(*window, "edtToData")->setEditText(QString::fromLatin1(message));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QTest::qWait(200);

    CloseWindow();
    const QByteArray arrived = line.ReadAtLeast(int(message.size()) + 1, 1000);
    window.reset();

    const LoggedSending logged = ReadLog(log);
    QVERIFY(logged.readable);
    const QString figures = QStringLiteral("logged as sent %1, not sent %2, arrived %3")
                                .arg(logged.sent.size())
                                .arg(logged.notSent)
                                .arg(arrived.size());
    QVERIFY2(logged.notSent > 0, qPrintable(figures));
    // Over serial a line is logged only once it has left: the note takes nothing back from it.
    QCOMPARE(arrived, logged.sent);
    QCOMPARE(logged.sent.size() + logged.notSent, message.size() + 1);
    const qsizetype note =
        LastEntryStartingWith(logged.entries, "note " + QString::number(logged.notSent));
    const qsizetype closed = LastEntryStartingWith(logged.entries, "link ");
    QVERIFY2(note >= 0 && closed == note + 1 && logged.entries[closed].endsWith(" closed"),
        qPrintable(logged.entries.join('\n')));
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->Texts().join('\n')));
}

QTEST_MAIN(ClosingTest)
#include "tst_closing.moc"
