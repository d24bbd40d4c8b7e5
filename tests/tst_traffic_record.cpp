#include "support/BoxCatcher.h"
#include "support/LoopbackPeer.h"
#include "support/OpenFiles.h"
#include "support/RecordFeed.h"
#include "support/TestFiles.h"
#include "support/TrafficLineDecoder.h"
#include "support/WindowDriver.h"

#include "app/LogFileDialog.h"
#include "conversions/TrafficLogEntry.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// A log entry's direction and data, without its date, time and reply columns.
QString DirectionAndData(const QString& entry)
{
    return entry.mid(24, 9) + entry.mid(qsizetype(LogEntryDataOffset));
}

const QColor NoteColour(0, 0, 192);

enum class LogFault { MissingDirectory, FullDevice, RemovedFile };

} // namespace

class TrafficRecordTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void typingIntoViewAddsANote();
    void escapeDropsTheNote();
    void noteTakesAnyLengthUpToItsLimit_data();
    void noteTakesAnyLengthUpToItsLimit();
    void logHoldsEveryLineAndNoteAsShown();
    void logAppendsWhenAsked();
    void logFaultStopsWithOneMessage_data();
    void logFaultStopsWithOneMessage();
    void everyByteReadsBackFromViewAndLog_data();
    void everyByteReadsBackFromViewAndLog();
    void copyGivesEachLineWithItsTimeAndDirection();
    void waitingLineReachesTheLog_data();
    void waitingLineReachesTheLog();

private:
    // Connects the window over TCP to a server of the test's on 127.0.0.1; its end of the link.
    QTcpSocket* ConnectToPeer();
    // Sends text from the send box, as the user does.
    void Send(const QString& text);
    QStringList LogLines(const QString& path) const;
    int LinesContaining(const QString& text) const;
    TrafficView* View() const { return Find<TrafficView>(*window, "reDataInOut"); }
    QLineEdit* NoteField() const { return Find<QLineEdit>(*window, "edtNote"); }
    QPushButton* LogButton() const { return Find<QPushButton>(*window, "btnLog"); }
    QLabel* LogPanel() const { return Find<QLabel>(*window, "sbLogPanel"); }

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
    std::unique_ptr<LoopbackPeer> peer;
};

void TrafficRecordTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

void TrafficRecordTest::cleanup()
{
    SetLogFileAnswerer({});
    window.reset();
    peer.reset();
    boxes.reset();
    directory.reset();
}

QStringList TrafficRecordTest::LogLines(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

int TrafficRecordTest::LinesContaining(const QString& text) const
{
    return int(TrafficLines(*window).filter(text).size());
}

QTcpSocket* TrafficRecordTest::ConnectToPeer()
{
    peer = std::make_unique<LoopbackPeer>();
    if (!peer->IsListening())
        return nullptr;
    ConnectTcp(*window, peer->Port());
    return Tcp(*window).Connected() ? peer->WaitForConnection() : nullptr;
}

void TrafficRecordTest::Send(const QString& text)
{
    Find<QComboBox>(*window, "edtToData")->setEditText(text);
    Click(*window, "btnSend");
}

// What is typed into the view becomes a note line of its own colour and kind at the end; the
// traffic lines stay as they were.
void TrafficRecordTest::typingIntoViewAddsANote()
{
    FeedRecord(Record(*window), "OK\r");
    Record(*window).ShowSent(Span("AT\r"));
    View()->setFocus();
    QTest::keyClicks(View(), "cable swapped");
    QVERIFY(NoteField()->isVisible());
    QCOMPARE(NoteField()->text(), QString("cable swapped"));
    QCOMPARE(TrafficLines(*window), (QStringList { "OK[cr]", "AT[cr]" }));

    QTest::keyClick(NoteField(), Qt::Key_Return);
    QCOMPARE(TrafficLines(*window), (QStringList { "OK[cr]", "AT[cr]", "[note] cable swapped" }));
    QCOMPARE(TrafficLineColour(*window, 2), NoteColour);
    const QAbstractItemModel* model = View()->model();
    QCOMPARE(model->index(2, 0).data(TrafficModel::KindRole).toInt(), int(TrafficLineKind::Note));
    QCOMPARE(
        model->index(0, 0).data(TrafficModel::KindRole).toInt(), int(TrafficLineKind::Received));
    QVERIFY(!NoteField()->isVisible());
    QVERIFY(View()->hasFocus());

    // A note keeps to one line, even when what is pasted had several.
    Record(*window).AddNote("first\nsecond");
    QCOMPARE(TrafficLines(*window).last(), QString("[note] first second"));
    Record(*window).AddNote("  ");
    QCOMPARE(TrafficLines(*window).size(), 4);
}

void TrafficRecordTest::noteTakesAnyLengthUpToItsLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("past the old cut") << 40000;
    QTest::newRow("at the limit") << TrafficRecord::NoteLimit;
    QTest::newRow("over the limit") << TrafficRecord::NoteLimit + 1;
}

// A pasted note is added whole, to the view and the log, or refused with a word: never cut.
void TrafficRecordTest::noteTakesAnyLengthUpToItsLimit()
{
    QFETCH(int, length);
    const QString path = directory->FilePath("notes.log");
    QVERIFY(window->StartLog(path, false));
    QString note(length, QLatin1Char('n'));
    note[length - 1] = QLatin1Char('$');
    QApplication::clipboard()->setText(note);
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(NoteField()->isVisible());
    QTest::keyClick(NoteField(), Qt::Key_Return);
    Click(*window, "btnLog");
    QTRY_VERIFY(!OpenInThisProcess(path));
    const bool taken = length <= TrafficRecord::NoteLimit;
    if (taken) {
        QCOMPARE(TrafficLines(*window), QStringList { "[note] " + note });
        const QStringList logged = LogLines(path);
        QCOMPARE(logged.size(), 1);
        QCOMPARE(DirectionAndData(logged.first()), "note     " + note);
        QVERIFY(boxes->boxes.isEmpty());
    } else {
        QVERIFY(TrafficLines(*window).isEmpty());
        QVERIFY(LogLines(path).isEmpty());
        QCOMPARE(boxes->boxes.size(), 1);
        QVERIFY2(boxes->Texts().first().startsWith("A note holds at most 1,048,576 characters"),
            qPrintable(boxes->Texts().first()));
        QVERIFY(NoteField()->isVisible());
    }
}

void TrafficRecordTest::escapeDropsTheNote()
{
    View()->setFocus();
    QTest::keyClicks(View(), "oops");
    QTest::keyClick(NoteField(), Qt::Key_Escape);
    QVERIFY(!NoteField()->isVisible());
    QVERIFY(TrafficLines(*window).isEmpty());
    // The next note starts afresh.
    QTest::keyClicks(View(), "ok");
    QTest::keyClick(NoteField(), Qt::Key_Enter);
    QCOMPARE(TrafficLines(*window), QStringList { "[note] ok" });
}

// Each line goes to the log as it is shown, in its mode, with the full date and time and its
// direction; Clear empties the view but not the log.
void TrafficRecordTest::logHoldsEveryLineAndNoteAsShown()
{
    const QString path = directory->FilePath("chosen.log");
    QString suggested;
    SetLogFileAnswerer([&](const QString& offered) {
        suggested = offered;
        return std::optional(LogFileChoice { path, false });
    });
    QTest::mouseClick(LogButton(), Qt::LeftButton);
    QVERIFY(LogButton()->isChecked());
    QVERIFY(QRegularExpression(R"(/traffic-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log$)")
                .match(suggested)
                .hasMatch());
    QCOMPARE(LogPanel()->text(), QString("Log: chosen.log"));

    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(true);
    FeedRecord(Record(*window), "OK\r");
    Find<QRadioButton>(*window, "rdbHex")->setChecked(true);
    Record(*window).ShowSent(Span("AB\r"));
    Record(*window).AddNote("café");
    QTest::mouseClick(Find<QPushButton>(*window, "btnResetAll"), Qt::LeftButton);
    QVERIFY(TrafficLines(*window).isEmpty());
    Find<QRadioButton>(*window, "rdbDecimal")->setChecked(true);
    FeedRecord(Record(*window), "1\r");
    QTest::mouseClick(LogButton(), Qt::LeftButton);
    QVERIFY(!LogButton()->isChecked());
    QVERIFY(LogPanel()->isHidden());
    // Lines after the log stopped are not in it.
    FeedRecord(Record(*window), "late\r");
    // The log's writer closes the file once everything is in it.
    QTRY_VERIFY(!OpenInThisProcess(path));

    const QStringList lines = LogLines(path);
    const QStringList expected { "received OK[cr]", "sent     {41}{42}[cr]", "note     café",
        "received [49][cr]" };
    QCOMPARE(lines.size(), expected.size());
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QRegularExpression time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QVERIFY2(time.match(lines[index]).hasMatch(), qPrintable(lines[index]));
        QCOMPARE(lines[index].left(10), today);
        QCOMPARE(DirectionAndData(lines[index]), expected[index]);
    }
    // Only the reply to the message sent carries a reply time.
    const QRegularExpression replyColumn(R"(^ {3,}\+\d+ ms $)");
    QCOMPARE(lines[0].mid(33, 13), QString(13, QLatin1Char(' ')));
    QCOMPARE(lines[1].mid(33, 13), QString(13, QLatin1Char(' ')));
    QCOMPARE(lines[2].mid(33, 13), QString(13, QLatin1Char(' ')));
    QVERIFY2(replyColumn.match(lines[3].mid(33, 13)).hasMatch(), qPrintable(lines[3]));
    QVERIFY(boxes->boxes.isEmpty());
}

void TrafficRecordTest::logAppendsWhenAsked()
{
    const QString path = directory->FilePath("kept.log");
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier entry\n");
    earlier.close();
    SetLogFileAnswerer([&](const QString&) { return std::optional(LogFileChoice { path, true }); });
    QTest::mouseClick(LogButton(), Qt::LeftButton);
    FeedRecord(Record(*window), "new\r");
    // Reaches the file within a second, while the log is still running.
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(path).size(), 2, 1000);
    QCOMPARE(LogLines(path).first(), QString("earlier entry"));
    QCOMPARE(DirectionAndData(LogLines(path).last()), QString("received new[cr]"));

    // Cancelling the choice starts nothing.
    QTest::mouseClick(LogButton(), Qt::LeftButton);
    SetLogFileAnswerer([](const QString&) -> std::optional<LogFileChoice> { return std::nullopt; });
    QTest::mouseClick(LogButton(), Qt::LeftButton);
    QVERIFY(!LogButton()->isChecked());
}

void TrafficRecordTest::logFaultStopsWithOneMessage_data()
{
    QTest::addColumn<LogFault>("fault");
    QTest::newRow("missing directory") << LogFault::MissingDirectory;
    QTest::newRow("disk full") << LogFault::FullDevice;
    QTest::newRow("file removed") << LogFault::RemovedFile;
}

// A log that cannot be written stops, and says so once in the status bar and once in the view;
// the traffic goes on being shown, and no box stops the user.
void TrafficRecordTest::logFaultStopsWithOneMessage()
{
    QFETCH(LogFault, fault);
    QString path = directory->FilePath("traffic.log");
    if (fault == LogFault::MissingDirectory)
        path = directory->FilePath("missing/traffic.log");
    if (fault == LogFault::FullDevice) {
        path = directory->FilePath("full");
        // The same device as the system's always-full one, made inside the test's own directory.
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            QSKIP("cannot make a device node here");
    }
    SetLogFileAnswerer([&](const QString&) {
        return std::optional(LogFileChoice { path, false });
    });
    QTest::mouseClick(LogButton(), Qt::LeftButton);
    FeedRecord(Record(*window), "before\r");
    if (fault == LogFault::RemovedFile)
        QVERIFY(QFile::remove(path));

    QTRY_VERIFY_WITH_TIMEOUT(LogPanel()->text().startsWith("Log stopped")
            || LogPanel()->text().startsWith("Cannot open"),
        2000);
    QVERIFY(!LogButton()->isChecked());
    QVERIFY(LogPanel()->isVisible());
    const QString message = LogPanel()->text();
    QVERIFY(message.contains(path));
    QCOMPARE(LinesContaining(message), 1);

    // Traffic goes on, and the message is not repeated.
    for (int line = 0; line < 20; ++line)
        FeedRecord(Record(*window), "after\r");
    QTest::qWait(600);
    QCOMPARE(LinesContaining("after[cr]"), 20);
    QCOMPARE(LinesContaining(message), 1);
    QCOMPARE(LinesContaining("before[cr]"), 1);
    QVERIFY(boxes->boxes.isEmpty());
}

void TrafficRecordTest::everyByteReadsBackFromViewAndLog_data()
{
    QTest::addColumn<QString>("modeButton");
    QTest::addColumn<bool>("stamped");
    QTest::newRow("text") << "rdbText" << false;
    QTest::newRow("text, stamped") << "rdbText" << true;
    QTest::newRow("hex") << "rdbHex" << false;
    QTest::newRow("decimal, stamped") << "rdbDecimal" << true;
}

// Every byte value, sent and received over a real link, reads back from the view's lines and from
// the log's entries by the one rule the README gives, whatever the display mode.
void TrafficRecordTest::everyByteReadsBackFromViewAndLog()
{
    QFETCH(QString, modeButton);
    QFETCH(bool, stamped);
    Find<QRadioButton>(*window, qPrintable(modeButton))->setChecked(true);
    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(stamped);
    const QString path = directory->FilePath("every-byte.log");
    QVERIFY(window->StartLog(path, false));
    QTcpSocket* far = ConnectToPeer();
    QVERIFY(far);

    QByteArray everyByte(256, '\0');
    for (int value = 0; value < 256; ++value)
        everyByte[value] = char(value);
    // The delimiter ends the message, and the peer sends it all back: "[" and "{", CR and LF go
    // both ways, and the CR in the middle ends a received line.
    const QByteArray message = everyByte + '\r';
    Send('{' + QString::fromLatin1(everyByte.toHex(' ')) + '}');
    QTRY_COMPARE_WITH_TIMEOUT(far->bytesAvailable(), qint64(message.size()), 5000);
    QCOMPARE(far->readAll(), message);
    far->write(message);
    QTRY_COMPARE_WITH_TIMEOUT(
        Record(*window).ReceivedBytesShown(), std::uint64_t(message.size()), 5000);
    QTRY_VERIFY(Record(*window).ModelComplete());
    Click(*window, "btnLog");
    QTRY_VERIFY(!OpenInThisProcess(path));

    std::vector<std::uint8_t> shownSent, shownReceived;
    const QAbstractItemModel* model = View()->model();
    const qsizetype stampLength = stamped ? 13 : 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const auto kind = TrafficLineKind(index.data(TrafficModel::KindRole).toInt());
        if (kind != TrafficLineKind::Sent && kind != TrafficLineKind::Received)
            continue;
        const QString line = index.data(Qt::DisplayRole).toString();
        QVERIFY2(DecodeTrafficLine(line.mid(stampLength).toStdString(),
                     kind == TrafficLineKind::Sent ? shownSent : shownReceived),
            qPrintable(line));
    }
    QCOMPARE(BytesOf(shownSent), message);
    QCOMPARE(BytesOf(shownReceived), message);

    std::vector<std::uint8_t> loggedSent, loggedReceived;
    for (const QString& entry : LogLines(path)) {
        const QString direction = entry.mid(24, 9);
        if (direction != "sent     " && direction != "received ")
            continue;
        QVERIFY2(DecodeTrafficLine(entry.mid(qsizetype(LogEntryDataOffset)).toStdString(),
                     direction == "sent     " ? loggedSent : loggedReceived),
            qPrintable(entry));
    }
    QCOMPARE(BytesOf(loggedSent), message);
    QCOMPARE(BytesOf(loggedReceived), message);
}

// With time stamps off, Copy still gives each line's time, then its direction and data: the log's
// entries without their date.
void TrafficRecordTest::copyGivesEachLineWithItsTimeAndDirection()
{
    const QString path = directory->FilePath("exchange.log");
    QVERIFY(window->StartLog(path, false));
    QTcpSocket* far = ConnectToPeer();
    QVERIFY(far);
    Send("AT");
    QTRY_COMPARE_WITH_TIMEOUT(far->bytesAvailable(), qint64(3), 5000);
    far->readAll();
    far->write("OK\r");
    QTRY_COMPARE_WITH_TIMEOUT(Record(*window).ReceivedLinesShown(), std::uint64_t(1), 5000);
    QTRY_VERIFY(Record(*window).ModelComplete());
    Click(*window, "btnLog");
    QTRY_VERIFY(!OpenInThisProcess(path));

    const QAbstractItemModel* model = View()->model();
    QItemSelection exchange;
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto kind =
            TrafficLineKind(model->index(row, 0).data(TrafficModel::KindRole).toInt());
        if (kind == TrafficLineKind::Sent || kind == TrafficLineKind::Received)
            exchange.select(model->index(row, 0), model->index(row, 0));
    }
    View()->selectionModel()->select(exchange, QItemSelectionModel::ClearAndSelect);
    QCOMPARE(View()->SelectedText(TrafficView::CopyForm::AsShown), QString("AT[cr]\nOK[cr]\n"));
    View()->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);

    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(QRegularExpression(R"(^\d\d:\d\d:\d\d\.\d{3} sent {18}AT\[cr\]\n)"
                                R"(\d\d:\d\d:\d\d\.\d{3} received +\+\d+ ms OK\[cr\]\n$)")
                 .match(copied)
                 .hasMatch(),
        qPrintable(copied));
    QStringList logged;
    for (const QString& entry : LogLines(path))
        if (entry.mid(24, 9) == "sent     " || entry.mid(24, 9) == "received ")
            logged << entry.mid(11);
    QCOMPARE(copied, logged.join('\n') + '\n');
}

void TrafficRecordTest::waitingLineReachesTheLog_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Clear") << "clear";
    QTest::newRow("log stopped") << "stop";
    QTest::newRow("window closed") << "close";
}

// A line still waiting for its end when the view is cleared, the log stops or the window closes
// is ended there and logged: every byte that reached the tester reaches the log.
void TrafficRecordTest::waitingLineReachesTheLog()
{
    QFETCH(QString, ending);
    const QString path = directory->FilePath("waiting.log");
    QVERIFY(window->StartLog(path, false));
    QTcpSocket* far = ConnectToPeer();
    QVERIFY(far);
    far->write("no end yet");
    QVERIFY(far->waitForBytesWritten(1000));
    QTRY_COMPARE_WITH_TIMEOUT(Record(*window).RxCount(), std::size_t(10), 2000);
    if (ending == "clear") {
        Click(*window, "btnResetAll");
        QVERIFY(AllViewLines(*window).isEmpty());
        Click(*window, "btnLog");
    } else if (ending == "stop") {
        Click(*window, "btnLog");
        QCOMPARE(TrafficLines(*window), QStringList { "no end yet" });
    } else {
        window.reset();
    }
    if (window)
        QCOMPARE(Record(*window).RxCount(), std::size_t(0));
    QTRY_VERIFY(!OpenInThisProcess(path));
    const QStringList logged = LogLines(path).filter(" received ");
    QCOMPARE(logged.size(), 1);
    QCOMPARE(DirectionAndData(logged.first()), QString("received no end yet"));
}

QTEST_MAIN(TrafficRecordTest)
#include "tst_traffic_record.moc"
