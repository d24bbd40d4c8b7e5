/*
 * Tests file sending through the tester window as a user would do it: make a file, set up the send
 * dialog, click Send, then look at what reached the far end, what the window recorded and which
 * message boxes came up. The far end is a pseudo-terminal or a local TCP socket. Window, answering
 * device and TCP peer all live on the test's thread, so waits must keep its event loop running.
 * The visible progress bar stands for "a file is being sent", and tests wait for it to go before
 * they judge the outcome. The line-cutting functions are also tested directly, without the window.
 */
#include "support/BoxCatcher.h"
#include "support/LoadFigures.h"
#include "support/PseudoTerminal.h"
#include "support/WindowDriver.h"

#include "app/SendFileDialog.h"
#include "conversions/FileLines.h"
#include "links/SerialController.h"
#include "links/TcpController.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A device on the master side of a pseudo-terminal that answers every line it gets (ended by CR)
// with reply, delayMs later, for the first answers lines only. It notes what came and went in
// order, so a test can tell whether a line came before the answer to the one before.
class AnsweringDevice : public QObject
{
public:
    // Keeps a reference to line, so the terminal must outlive the device; the tests declare it
    // first for that reason. Reading starts by itself through the notifier once the event loop
    // runs.
    AnsweringDevice(PseudoTerminal& line, const QByteArray& reply, int delayMs, int answers)
        : line(line)
        , reply(reply)
        , delayMs(delayMs)
        , answersLeft(answers)
        , notifier(line.Master(), QSocketNotifier::Read)
    {
        connect(&notifier, &QSocketNotifier::activated, this, [this] { Take(); });
    }

    // Every byte that came, including those of a line whose CR has not arrived yet.
    QByteArray received;
    // "line:<bytes>" and "answer", in the order they happened.
    QStringList events;

private:
    // Empties the master side in one go, noting each finished line and scheduling its answer. The
    // loop ends only when read gives 0 or less, so the master side has to be non-blocking, or the
    // test would hang here.
    void Take()
    {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(line.Master(), buffer, sizeof buffer)) > 0) {
            for (ssize_t index = 0; index < count; ++index) {
                received += buffer[index];
                current += buffer[index];
                // Only CR ends a line here. An LF sent after it would show up as the first byte of
                // the next noted line and fail the comparison of events.
                if (buffer[index] != '\r')
                    continue;
                events << "line:" + QString::fromLatin1(current);
                current.clear();
                // With answers = 1 the first line sees 1 and is answered, the second sees 0 and is
                // not. The count goes on below zero, which still means no answer.
                if (answersLeft-- > 0)
                    QTimer::singleShot(delayMs, this, [this] {
                        // Noted before the reply is written, so a line sent in response to it
                        // cannot come ahead of its "answer" in the list. The timer has this device
                        // as its context, so an answer still due is dropped when the device goes.
                        events << "answer";
                        line.Write(reply);
                    });
            }
        }
    }

    PseudoTerminal& line;
    QByteArray reply;
    int delayMs;
    int answersLeft;
    // The line collected so far. It outlives a call of Take, since a line may arrive in several
    // reads.
    QByteArray current;
    QSocketNotifier notifier;
};

// How the dialog is set before Send.
using DialogSetup = std::function<void(QWidget& dialog)>;

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data supplies the rows for the one
// without it, and init and cleanup run around every row, so no window, file or box carries over
// from one row to the next.
class SendFileTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cutsLinesAtEachKindOfEnd_data();
    void cutsLinesAtEachKindOfEnd();
    void sendsRawWithDelaysAndRecordsLinesAsFramed_data();
    void sendsRawWithDelaysAndRecordsLinesAsFramed();
    void sendsLineByLineAfterEachPrompt_data();
    void sendsLineByLineAfterEachPrompt();
    void aTimeOutStopsUnlessToldToGoOn_data();
    void aTimeOutStopsUnlessToldToGoOn();
    void appendsTheChecksumOnlyWhenTheFileAsksForIt_data();
    void appendsTheChecksumOnlyWhenTheFileAsksForIt();
    void aFileThatCannotBeReadIsSaidAndNothingSent_data();
    void aFileThatCannotBeReadIsSaidAndNothingSent();
    void aReplyPatternThatCannotMatchIsSaidAndNothingSent_data();
    void aReplyPatternThatCannotMatchIsSaidAndNothingSent();
    void aFileThatGoesMidWayIsSaidOnceAndNothingMoreSent();
    void aSlowReaderIsPacedNotOverrun();
    void escapeStopsTheFileAndOtherSendsWaitMeanwhile();
    void aLargeFileOverTcpArrivesWholeWithTheWindowLive();
    void aPeerThatClosesEndsTheFileOnce();

private:
    QString MakeFile(const QString& name, const QByteArray& content);
    // Opens the dialog, types the path, lets setup set the rest and clicks Send.
    void SendFile(const QString& path, const DialogSetup& setup = {});
    bool Sending() const;

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
};

void SendFileTest::init()
{
    // The window comes last here and goes first in cleanup, so the directory and the box catcher
    // are there for its whole life. Keep the two orders mirrored.
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

void SendFileTest::cleanup()
{
    window.reset();
    boxes.reset();
    directory.reset();
}

QString SendFileTest::MakeFile(const QString& name, const QByteArray& content)
{
    // Returns the full path, with the file closed by the time the caller has it. A failure ends
    // the whole run through qFatal, because QVERIFY returns without a value and cannot be used in
    // a function that gives one back.
    QFile file(directory->FilePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void SendFileTest::SendFile(const QString& path, const DialogSetup& setup)
{
    // The dialog is looked up straight after the click, so this relies on the click returning
    // while the dialog is still open. A check that fails in this helper leaves only the helper;
    // the calling test goes on to its own checks.
    QTest::mouseClick(Find<QToolButton>(*window, "btnSendFile"), Qt::LeftButton);
    auto* dialog = window->findChild<SendFileDialog*>(QStringLiteral("dlgSendFile"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    auto* pathField = Find<QLineEdit>(*dialog, "edtSendFilePath");
    // Typed keys add to what is in the field, so anything already there has to go first.
    pathField->clear();
    QTest::keyClicks(pathField, path);
    if (setup)
        setup(*dialog);
    QTest::mouseClick(Find<QPushButton>(*dialog, "btnSendFileOk"), Qt::LeftButton);
}

// Callers use it right after SendFile as well as in waits, so the bar must show as soon as the
// click on Send returns and hide once the file has ended for whatever reason.
bool SendFileTest::Sending() const { return Find<QWidget>(*window, "pbSendFile")->isVisible(); }

void SendFileTest::cutsLinesAtEachKindOfEnd_data()
{
    // moreFollows tells FirstLine whether the file goes on after these bytes. content is the
    // line's size without its end, length its size with it: "ab\r\ncd" gives 2 and 4, so the next
    // line starts at offset 4.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("moreFollows");
    // -1: no line yet.
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("length");
    QTest::newRow("LF") << QByteArray("ab\ncd") << true << 2 << 3;
    QTest::newRow("CR LF") << QByteArray("ab\r\ncd") << true << 2 << 4;
    QTest::newRow("CR alone") << QByteArray("ab\rcd") << true << 2 << 3;
    QTest::newRow("empty line") << QByteArray("\n") << false << 0 << 1;
    QTest::newRow("no end") << QByteArray("abc") << true << -1 << -1;
    // The next byte could be an LF that belongs to this CR, so no line may be cut yet. The row
    // below has the same bytes at the end of the file, where the CR counts as a whole end.
    QTest::newRow("CR last, more to come") << QByteArray("ab\r") << true << -1 << -1;
    QTest::newRow("CR last of the file") << QByteArray("ab\r") << false << 2 << 3;
    // The first cut takes the LF alone, an empty line of length 1. The CR after it is left for the
    // next line.
    QTest::newRow("LF CR is two ends") << QByteArray("\n\r") << true << 0 << 1;
}

void SendFileTest::cutsLinesAtEachKindOfEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, moreFollows);
    QFETCH(int, content);
    QFETCH(int, length);
    const auto cut =
        FirstLine(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
            moreFollows);
    // A row with content -1 expects no cut at all; its length is then not compared.
    QCOMPARE(cut.has_value(), content >= 0);
    if (cut) {
        QCOMPARE(int(cut->content), content);
        QCOMPARE(int(cut->length), length);
    }
    // Counted in pieces of one byte, CR LF split across two is still one end.
    LineEndCounter counter;
    // The ends are CR LF, CR, LF, LF and CR, which makes 5. The counter has to remember a CR from
    // one call to the next so as not to count its LF again, and the last CR must count though
    // nothing follows it.
    for (const char byte : QByteArray("a\r\nb\rc\n\n\r"))
        counter.Count(std::span(reinterpret_cast<const std::uint8_t*>(&byte), 1));
    QCOMPARE(counter.Total(), std::uint64_t(5));
}

void SendFileTest::sendsRawWithDelaysAndRecordsLinesAsFramed_data()
{
    QTest::addColumn<int>("byteDelayMs");
    QTest::addColumn<int>("lineDelayMs");
    QTest::addColumn<int>("leastMs");
    QTest::newRow("no delay") << 0 << 0 << 0;
    // Three line ends: CR LF, LF and CR; the last line has none.
    QTest::newRow("line delay") << 0 << 150 << 3 * 150;
    // 19 bytes, a pause after each.
    QTest::newRow("byte delay") << 20 << 0 << 19 * 20;
    // 190 ms for the bytes and 300 ms for the line ends: the two delays add up, and one does not
    // swallow the other, so at least 490 ms must pass.
    QTest::newRow("both") << 10 << 100 << 19 * 10 + 3 * 100;
}

void SendFileTest::sendsRawWithDelaysAndRecordsLinesAsFramed()
{
    QFETCH(int, byteDelayMs);
    QFETCH(int, lineDelayMs);
    QFETCH(int, leastMs);
    PseudoTerminal line;
    OpenSerial(*window, line);
    const QByteArray content("one\r\ntwo\nthree\rfour");
    // The rows' least times and the "19 bytes" looked for below are written for this content, so
    // changing it must fail here first.
    QCOMPARE(content.size(), 19);
    QElapsedTimer clock;
    // Started before the dialog opens, so the measured time also holds the setting up. That is
    // enough for a lower bound but would not do for an upper one.
    clock.start();
    SendFile(MakeFile("raw.txt", content), [&](QWidget& dialog) {
        Find<QRadioButton>(dialog, "rdbSendFileRaw")->setChecked(true);
        Find<QSpinBox>(dialog, "edtSendFileByteDelay")->setValue(byteDelayMs);
        Find<QSpinBox>(dialog, "edtSendFileLineDelay")->setValue(lineDelayMs);
    });
    QVERIFY(Sending());
    QCOMPARE(line.ReadAtLeast(content.size(), 5000), content);
    // The bar may outlast the last byte, as the pause after that byte still belongs to the send.
    // The time is therefore taken only after this wait.
    QTRY_VERIFY_WITH_TIMEOUT(!Sending(), 3000);
    QVERIFY2(clock.elapsed() >= leastMs, qPrintable(QString::number(clock.elapsed())));
    // Cut as received bytes are: at the delimiter (CR), the rest when the file ends.
    QCOMPARE(TrafficLines(*window), (QStringList { "one[cr]", "[lf]two[lf]three[cr]", "four" }));
    // A raw send counts line ends, so "four", which has none, is not among the 3 lines.
    QVERIFY2(LinkEvents(*window).last().contains("19 bytes and 3 lines sent"),
        qPrintable(LinkEvents(*window).join('\n')));
    QVERIFY(boxes->boxes.isEmpty());
}

void SendFileTest::sendsLineByLineAfterEachPrompt_data()
{
    // kind must match an entry's text in the dialog's pattern combo box, since the test picks the
    // entry by that text.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("kind");
    // A prompt has no line end: it is seen while its line is still collected.
    QTest::newRow("text prompt") << QByteArray("ok\r\n> ") << "> "
                                 << "Text";
    // Braces hold a hexadecimal value and brackets a decimal one: 3E is '>' and 32 is the space,
    // so this is the same prompt as in the row above.
    QTest::newRow("byte prompt") << QByteArray("ok\r\n> ") << "{3E}[32]"
                                 << "Bytes";
    QTest::newRow("a reply line") << QByteArray("OK\r") << "OK{0D}"
                                  << "Bytes";
    // The reply is looked for across the line's end, with its number in a group.
    QTest::newRow("regular expression") << QByteArray("ok 12\r\n> ") << R"(^ok \d+\r\n> )"
                                        << "Regular expression";
    // An empty pattern takes any finished line as the reply.
    QTest::newRow("any line") << QByteArray("done\r") << ""
                              << "Text";
}

void SendFileTest::sendsLineByLineAfterEachPrompt()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, pattern);
    QFETCH(QString, kind);
    PseudoTerminal line;
    OpenSerial(*window, line);
    // The 80 ms give a line sent too early time to arrive before "answer" and so spoil the order.
    // 100 answers are far more than the four lines need.
    AnsweringDevice device(line, reply, 80, 100);
    // One file holds the cases that matter: an end of CR LF, one of LF, an empty line and a last
    // line without an end. Each must go out with a plain CR, the empty one as a CR alone.
    SendFile(MakeFile("script.txt", "set a 1\r\nset b 2\n\nsave"), [&](QWidget& dialog) {
        Find<QRadioButton>(dialog, "rdbSendFileLines")->setChecked(true);
        auto* patternField = Find<QLineEdit>(dialog, "edtSendFilePattern");
        patternField->clear();
        QTest::keyClicks(patternField, pattern);
        auto* kinds = Find<QComboBox>(dialog, "cbSendFilePatternKind");
        kinds->setCurrentIndex(kinds->findText(kind));
        Find<QSpinBox>(dialog, "edtSendFileTimeout")->setValue(3000);
    });
    // The last line waits for its answer too: the events below end with "answer", though nothing
    // is left to send after it.
    QTRY_VERIFY_WITH_TIMEOUT(!Sending(), 5000);
    // Each line with the send end (the delimiter, CR), the next only once the answer came.
    QCOMPARE(device.events,
        (QStringList { "line:set a 1\r", "answer", "line:set b 2\r", "answer", "line:\r", "answer",
            "line:save\r", "answer" }));
    QVERIFY(TrafficLines(*window).contains("set a 1[cr]"));
    QVERIFY(TrafficLines(*window).contains("save[cr]"));
    // Here lines are counted as they are sent, so "save" counts though the file gives it no end.
    QVERIFY2(LinkEvents(*window).last().contains("4 lines sent"),
        qPrintable(LinkEvents(*window).join('\n')));
    QVERIFY(boxes->boxes.isEmpty());
}

void SendFileTest::aTimeOutStopsUnlessToldToGoOn_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("stop") << false;
    QTest::newRow("go on") << true;
}

void SendFileTest::aTimeOutStopsUnlessToldToGoOn()
{
    QFETCH(bool, goOn);
    PseudoTerminal line;
    OpenSerial(*window, line);
    // Answers the first line only.
    AnsweringDevice device(line, "> ", 20, 1);
    SendFile(MakeFile("script.txt", "a\nb\nc\n"), [&](QWidget& dialog) {
        Find<QRadioButton>(dialog, "rdbSendFileLines")->setChecked(true);
        Find<QLineEdit>(dialog, "edtSendFilePattern")->setText("> ");
        Find<QSpinBox>(dialog, "edtSendFileTimeout")->setValue(300);
        Find<QCheckBox>(dialog, "chkSendFileGoOn")->setChecked(goOn);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!Sending(), 5000);
    // Time for a line sent after the end, or a late box, to show itself before the checks.
    QTest::qWait(100);
    if (!goOn) {
        QCOMPARE(device.received, QByteArray("a\rb\r"));
        QCOMPARE(boxes->Texts().size(), 1);
        QVERIFY2(boxes->Texts().first().contains("No reply to line 2 within 300 ms"),
            qPrintable(boxes->Texts().first()));
        return;
    }
    // Going on sends "c" after the wait for "b" has run out. Both missing replies are told in the
    // link events instead of in a box, and the file still ends as a full send of 3 lines.
    QCOMPARE(device.received, QByteArray("a\rb\rc\r"));
    QVERIFY(boxes->boxes.isEmpty());
    const QStringList events = LinkEvents(*window);
    QVERIFY(events.contains("No reply to line 2 within 300 ms: going on"));
    QVERIFY(events.contains("No reply to line 3 within 300 ms: going on"));
    QVERIFY2(events.last().contains("3 lines sent"), qPrintable(events.join('\n')));
}

void SendFileTest::appendsTheChecksumOnlyWhenTheFileAsksForIt_data()
{
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<QByteArray>("wire");
    // CRC-16/MODBUS of "123456789" is 4B37, low byte first.
    QTest::newRow("off") << false << QByteArray("123456789\r");
    // The checksum covers the line without its end and goes in between the two: nine digits, 37,
    // 4B, then CR.
    QTest::newRow("on") << true << QByteArray("123456789\x37\x4B\r");
}

void SendFileTest::appendsTheChecksumOnlyWhenTheFileAsksForIt()
{
    QFETCH(bool, checksum);
    QFETCH(QByteArray, wire);
    // The algorithm is the window's own setting and is chosen before the dialog opens, whose check
    // box names it. The "off" row shows that this setting alone adds nothing to a file's lines.
    auto* algorithms = Find<QComboBox>(*window, "cbChecksum");
    algorithms->setCurrentIndex(algorithms->findText("CRC-16/MODBUS"));
    PseudoTerminal line;
    OpenSerial(*window, line);
    AnsweringDevice device(line, "> ", 10, 100);
    SendFile(MakeFile("frame.txt", "123456789\n"), [&](QWidget& dialog) {
        Find<QRadioButton>(dialog, "rdbSendFileLines")->setChecked(true);
        Find<QLineEdit>(dialog, "edtSendFilePattern")->setText("> ");
        QVERIFY(Find<QCheckBox>(dialog, "chkSendFileChecksum")->text().contains("CRC-16/MODBUS"));
        Find<QCheckBox>(dialog, "chkSendFileChecksum")->setChecked(checksum);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!Sending(), 5000);
    QCOMPARE(device.received, wire);
    QVERIFY(boxes->boxes.isEmpty());
}

void SendFileTest::aFileThatCannotBeReadIsSaidAndNothingSent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << "nowhere.txt"
                             << "does not exist";
    QTest::newRow("a folder") << "folder"
                              << "is not a plain file";
    // Reading a FIFO could wait without end.
    QTest::newRow("a FIFO") << "fifo"
                            << "is not a plain file";
}

void SendFileTest::aFileThatCannotBeReadIsSaidAndNothingSent()
{
    QFETCH(QString, name);
    QFETCH(QString, said);
    // Folder and FIFO are made for every row; the row's name decides which is used, and
    // "nowhere.txt" is left unmade.
    QVERIFY(QDir(directory->Path()).mkdir("folder"));
    QCOMPARE(::mkfifo(qPrintable(directory->FilePath("fifo")), 0600), 0);
    PseudoTerminal line;
    OpenSerial(*window, line);
    SendFile(directory->FilePath(name));
    // Checked without waiting, so the refusal has to come within the click on Send.
    QCOMPARE(boxes->Texts().size(), 1);
    QVERIFY2(boxes->Texts().first().contains(said), qPrintable(boxes->Texts().first()));
    QVERIFY(!Sending());
    QCOMPARE(line.ReadAtLeast(1, 200), QByteArray());
    // Sends are not held by a file that never began.
    Find<QComboBox>(*window, "edtToData")->setEditText("x");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    // Two bytes: the typed text and the CR that the window adds as the end of a message.
    QCOMPARE(line.ReadAtLeast(2, 2000), QByteArray("x\r"));
}

void SendFileTest::aReplyPatternThatCannotMatchIsSaidAndNothingSent_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    // Positions in these texts count from 1. The pattern T=(\d+ has 6 characters, so the missing
    // parenthesis is reported at 7, just past its end; in OK{0D the brace is the third character.
    QTest::newRow("invalid regular expression")
        << "T=(\\d+"
        << "Regular expression"
        << "The reply pattern \"T=(\\d+\" (regular expression) is invalid: missing closing "
           "parenthesis at character 7. Nothing was sent.";
    QTest::newRow("bytes left open") << "OK{0D"
                                     << "Bytes"
                                     << "The reply pattern \"OK{0D\" (bytes) cannot be looked for: "
                                        "it leaves the '{' at 3 unclosed. Nothing was sent.";
}

void SendFileTest::aReplyPatternThatCannotMatchIsSaidAndNothingSent()
{
    QFETCH(QString, pattern);
    QFETCH(QString, kind);
    QFETCH(QString, said);
    PseudoTerminal line;
    OpenSerial(*window, line);
    SendFile(MakeFile("script.txt", "a\nb\n"), [&](QWidget& dialog) {
        Find<QRadioButton>(dialog, "rdbSendFileLines")->setChecked(true);
        QTest::keyClicks(Find<QLineEdit>(dialog, "edtSendFilePattern"), pattern);
        auto* kinds = Find<QComboBox>(dialog, "cbSendFilePatternKind");
        kinds->setCurrentIndex(kinds->findText(kind));
    });
    // Compares the whole list of boxes, so it checks the exact wording and also that there is no
    // second box.
    QCOMPARE(boxes->Texts(), QStringList { said });
    QVERIFY(!Sending());
    QCOMPARE(line.ReadAtLeast(1, 200), QByteArray());
}

void SendFileTest::aFileThatGoesMidWayIsSaidOnceAndNothingMoreSent()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    QByteArray content(1024 * 1024, 'f');
    const QString path = MakeFile("going.bin", content);
    SendFile(path);
    // The first chunk waits for the line, which nobody reads yet; meanwhile the file goes.
    QVERIFY(Sending());
    // Polls with no wait of its own inside the QTRY loop, so the event loop keeps turning. Once
    // the master side is readable, the first chunk is on its way and has therefore been read from
    // the file; removing the file earlier would test a different case.
    pollfd waiting { line.Master(), POLLIN, 0 };
    QTRY_VERIFY_WITH_TIMEOUT(::poll(&waiting, 1, 0) == 1, 3000);
    QVERIFY(QFile::remove(path));
    // Asks for the whole file though less will come, so that everything sent within the time is
    // collected. The chunk already taken, 64 * 1024 = 65536 bytes, must arrive whole, and none
    // after it.
    const QByteArray received = line.ReadAtLeast(content.size(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!Sending(), 3000);
    QCOMPARE(received.size(), int(64 * 1024));
    QCOMPARE(line.ReadAtLeast(1, 300), QByteArray());
    QCOMPARE(boxes->Texts().size(), 1);
    QVERIFY2(boxes->Texts().first().contains("the file is gone; 65536 of 1048576 bytes sent"),
        qPrintable(boxes->Texts().first()));
}

void SendFileTest::aSlowReaderIsPacedNotOverrun()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    QByteArray content(384 * 1024, 0);
    // Multiplying by 7 alone would repeat every 256 bytes; the division shifts the pattern, so
    // byte 0 is 0 and byte 256 is 1. A block that is lost, doubled or out of place then changes
    // the content.
    for (int index = 0; index < content.size(); ++index)
        content[index] = char(index * 7 + index / 251);
    SendFile(MakeFile("slow.bin", content));
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // Takes at most 8 KiB and then pauses, so the 384 KiB need at least 48 rounds and the sender
    // has to wait for the reader again and again. The clock ends the loop if bytes are missing.
    while (received.size() < content.size() && clock.elapsed() < 20000) {
        char buffer[8192];
        const ssize_t count = ::read(line.Master(), buffer, sizeof buffer);
        // Nothing to read just now is no failure; the next round tries again after the event loop
        // has run.
        if (count > 0)
            received.append(buffer, count);
        QTest::qWait(10);
    }
    QCOMPARE(received.size(), content.size());
    QVERIFY(received == content);
    QTRY_VERIFY_WITH_TIMEOUT(!Sending(), 3000);
    QVERIFY(boxes->boxes.isEmpty());
}

void SendFileTest::escapeStopsTheFileAndOtherSendsWaitMeanwhile()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    // 200 bytes at 20 ms each take about 4 seconds, which leaves room for the refused send and for
    // Escape while the file is still going.
    SendFile(MakeFile("long.txt", QByteArray(200, 'e')),
        [](QWidget& dialog) { Find<QSpinBox>(dialog, "edtSendFileByteDelay")->setValue(20); });
    // Bytes at the far end prove that the file is under way before anything interferes with it.
    QVERIFY(line.ReadAtLeast(3, 2000).size() >= 3);
    // Another send would cut into the file: it is refused and said.
    Find<QComboBox>(*window, "edtToData")->setEditText("x");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(boxes->Texts().size(), 1);
    QVERIFY(boxes->Texts().first().startsWith("A file is being sent"));
    QVERIFY(Find<QProgressBar>(*window, "pbSendFile")->text().startsWith("File: "));

    window->activateWindow();
    window->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // No wait here: Escape has to end the file within the key press.
    QVERIFY(!Sending());
    QVERIFY2(
        LinkEvents(*window).last().contains("stopped"), qPrintable(LinkEvents(*window).join('\n')));
    // Takes up the bytes that were on their way when Escape came; how many is left open. Only
    // after that can the next line show that no more follow.
    line.ReadAtLeast(200, 100);
    QCOMPARE(line.ReadAtLeast(1, 200), QByteArray());
    // Still just the refusal: a stop by the user is told in the link events, not in a box.
    QCOMPARE(boxes->Texts().size(), 1);
    // The bytes that went are in the record, the last line marked as cut.
    QCOMPARE(TrafficLineKindOf(*window, 0), TrafficLineKind::SentCut);
    // The refused "x" was left in the field, so the same click now sends it.
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QCOMPARE(line.ReadAtLeast(2, 2000), QByteArray("x\r"));
}

void SendFileTest::aLargeFileOverTcpArrivesWholeWithTheWindowLive()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ConnectTcp(*window, server.serverPort());
    // The connection may have come in while ConnectTcp ran; waiting for a new one would then time
    // out, so the pending one is asked for first.
    QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();

    // 50 MB in every build, sanitized ones too: the file goes at the link's pace, so the size is
    // what shows that nothing of it is held or lost, whatever the load tests are set to.
    const qint64 size = std::max<qint64>(LoadBytes(), 50 * 1024 * 1024);
    const QString path = directory->FilePath("large.bin");
    // The two digests are built up block by block and compared at the end, so the test never holds
    // the whole file in memory.
    QCryptographicHash written(QCryptographicHash::Sha1);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block(1024 * 1024, 0);
        // A fixed start value gives the same bytes in every run. The unsigned arithmetic wraps
        // around by design, and the top byte of each state is used.
        std::uint32_t state = 12345;
        for (qint64 done = 0; done < size; done += block.size()) {
            for (char& byte : block) {
                state = state * 1103515245u + 12345u;
                byte = char(state >> 24);
            }
            written.addData(block);
            QCOMPARE(file.write(block), qint64(block.size()));
        }
    }
    QCryptographicHash arrived(QCryptographicHash::Sha1);
    qint64 received = 0;
    connect(peer, &QTcpSocket::readyRead, peer, [&] {
        const QByteArray bytes = peer->readAll();
        received += bytes.size();
        arrived.addData(bytes);
    });
    // Begun only now, so that the time spent writing the file above does not count as a stall of
    // the window.
    StallWatch stalls;
    SendFile(path);
    // Waits for at least the size and compares exactly only after the send has ended, so that
    // surplus bytes are caught as well.
    QTRY_VERIFY_WITH_TIMEOUT(received >= size, 240000);
    QTRY_VERIFY_WITH_TIMEOUT(!Sending(), 5000);
    QCOMPARE(received, size);
    QCOMPARE(arrived.result(), written.result());
    QVERIFY2(
        stalls.LongestLatenessMs() < 500, qPrintable(QString::number(stalls.LongestLatenessMs())));
    QVERIFY(boxes->boxes.isEmpty());
}

void SendFileTest::aPeerThatClosesEndsTheFileOnce()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ConnectTcp(*window, server.serverPort());
    QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    // Large enough that the link holds back what it cannot hand on while the peer reads nothing.
    SendFile(MakeFile("large.bin", QByteArray(64 * 1024 * 1024, 'p')));
    QVERIFY(Sending());
    // Lets the send get going, so that the peer leaves in the middle of it.
    QTest::qWait(200);
    peer->abort();
    QTRY_VERIFY_WITH_TIMEOUT(!Sending(), 5000);
    // Gives a second message time to come up; the lost connection must be told in one box, however
    // it was noticed.
    QTest::qWait(100);
    QCOMPARE(boxes->Texts().size(), 1);
    QVERIFY2(
        boxes->Texts().first().startsWith("Sending the file "), qPrintable(boxes->Texts().first()));
}

// The include of the moc file below is needed because a class with Q_OBJECT is defined in this
// source file. AnsweringDevice does without the macro, as it adds no signals or slots and connects
// through lambdas.
QTEST_MAIN(SendFileTest)
#include "tst_send_file.moc"
