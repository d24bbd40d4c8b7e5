/*
 * Runs the sending and receiving parts without any widget, joined by signal connections made in
 * the test's setup. A message goes through the commands and the scheduler to a serial link on a
 * pseudo-terminal, and the record turns what was sent and what is read back into model rows. Parts
 * share one clock, and they are taken down in a set order because they refer to each other. The
 * send history is tested apart from them, on a file in a temporary directory.
 */
#include "support/PseudoTerminal.h"

#include "conversions/TrafficLine.h"
#include "links/LinkSet.h"
#include "links/MessageLink.h"
#include "links/SerialController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "sending/Commands.h"
#include "sending/FileSender.h"
#include "sending/HistoryFile.h"
#include "sending/SendHistory.h"
#include "sending/SendScheduler.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The engine with no window: links, record and sending wired the way a front end without one
// wires them, driven through the commands over a pseudo-terminal.
class EngineAloneTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aSendAndItsAnswerBecomeRows_data();
    void aSendAndItsAnswerBecomeRows();
    void aClosedLineRefusesTheSend();
    void historyKeepsItsEntriesWithoutABox();

private:
    // The model's rows as text, with their kinds.
    QStringList Rows(TrafficLineKind kind) const;

    std::shared_ptr<const TrafficClock> clock;
    std::unique_ptr<TrafficRecord> record;
    std::unique_ptr<LinkSet> links;
    // Nothing in this class deletes it; it is handed to links and kept here just to ask whether
    // the port is connected. Each init() sets it anew.
    SerialController* serial = nullptr;
    std::unique_ptr<SendScheduler> scheduler;
    std::unique_ptr<FileSender> files;
    std::unique_ptr<Commands> commands;
};

// Builds a fresh engine for each test. The commands come last because they are built on the four
// parts before them.
void EngineAloneTest::init()
{
    clock = std::make_shared<const TrafficClock>();
    record = std::make_unique<TrafficRecord>(nullptr, clock);
    links = std::make_unique<LinkSet>();
    serial = new SerialController;
    links->Add(LinkKind::Serial, serial);
    scheduler = std::make_unique<SendScheduler>(nullptr, clock);
    files = std::make_unique<FileSender>(nullptr, clock);
    commands = std::make_unique<Commands>(*links, *scheduler, *files, *record, clock);

    // 0x0D is the carriage return, used in both directions: it ends a received line, and the
    // scheduler adds it to a message, so "AT" leaves as "AT\r".
    record->SetFraming({ true, 0x0D, std::int32_t(ReceiveFramer::LongestLine) });
    scheduler->SetMessageEnd({ SendEnd::Delimiter, true, 0x0D });
    scheduler->SetLink(links->LiveLink());
    // The scheduler is given the live link above and again at each change, so it does not stay on
    // a link that is no longer live. The object named as receiver also bounds the lambda's life:
    // Qt drops the connection when that object is destroyed.
    connect(links.get(), &LinkSet::LiveChanged, scheduler.get(),
        [this] { scheduler->SetLink(links->LiveLink()); });
    // The signal brings no bytes, only the link that has some; the record pulls them through the
    // reader it is handed.
    connect(links.get(), &LinkSet::ReadyRead, record.get(), [this](MessageLink* link) {
        record->DrainReceived(
            [link](std::uint8_t* buffer, qint64 maximum) { return link->Read(buffer, maximum); });
    });
    connect(links.get(), &LinkSet::LinkEvent, record.get(),
        [this](MessageLink*, const QString& text) { record->AddLinkEvent(text); });
    // The clock reading from the scheduler is passed on, so the row can carry the time of the
    // first byte and not that of this call. The span points into the signal's own array and is
    // good only while the call lasts.
    connect(scheduler.get(), &SendScheduler::MessageSent, record.get(),
        [this](const QByteArray& bytes, const QString&, const ClockReading& firstByte) {
            record->ShowSent(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 std::size_t(bytes.size())),
                false, firstByte);
        });
}

// The commands go first, since they refer to the rest. The scheduler lets go of its link before
// the links are destroyed, and the record, which the connections feed, goes last.
void EngineAloneTest::cleanup()
{
    commands.reset();
    scheduler->SetLink(nullptr);
    links.reset();
    files.reset();
    scheduler.reset();
    record.reset();
}

// Goes through the model from the top, so the texts keep the order of the rows; rows of other
// kinds are skipped.
QStringList EngineAloneTest::Rows(TrafficLineKind kind) const
{
    const TrafficModel& model = *record->Model();
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(TrafficModel::KindRole).toInt() == int(kind))
            rows << index.data(Qt::DisplayRole).toString();
    }
    return rows;
}

void EngineAloneTest::aSendAndItsAnswerBecomeRows_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("onTheWire");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("sentRow");
    QTest::addColumn<QStringList>("receivedRows");
    // The columns follow one message round: typed, on the wire, answered, then the rows expected
    // for each direction, with the carriage return shown as [cr].
    QTest::newRow("text") << "AT" << QByteArray("AT\r") << QByteArray("OK\r") << "AT[cr]"
                          << QStringList { "OK[cr]" };
    // Bytes in the send syntax, and an answer that is two lines, the second still waiting for its
    // end until the pause shows it.
    QTest::newRow("bytes and two lines") << "{01}Z" << QByteArray("\x01Z\r") << QByteArray("A\rB")
                                         << "{01}Z[cr]" << QStringList { "A[cr]", "B" };
}

void EngineAloneTest::aSendAndItsAnswerBecomeRows()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, onTheWire);
    QFETCH(QByteArray, answer);
    QFETCH(QString, sentRow);
    QFETCH(QStringList, receivedRows);

    PseudoTerminal line;
    QVERIFY(line.IsValid());
    SerialController::OpenRequest request;
    request.settings.Port = line.SlavePath();
    request.settings.BaudRate = 115200;
    QVERIFY(commands->OpenSerial(request).Succeeded());
    // A successful open request is not yet a connection, so the test waits for it before sending.
    QTRY_VERIFY_WITH_TIMEOUT(serial->Connected(), 5000);

    const CommandResult sent = commands->Send(message);
    QVERIFY2(sent.Succeeded(), qPrintable(sent.Why()));
    // The answer is written only after the whole message has come out at the far end, which fixes
    // the order of the two in the record.
    QCOMPARE(line.ReadAtLeast(int(onTheWire.size()), 5000), onTheWire);
    QVERIFY(line.Write(answer));

    // In the second case this first sees "A[cr]" alone and goes on trying until the unfinished "B"
    // has its row too.
    QTRY_COMPARE_WITH_TIMEOUT(Rows(TrafficLineKind::Received), receivedRows, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(record->ModelComplete(), 1000);
    QCOMPARE(Rows(TrafficLineKind::Sent), QStringList { sentRow });
    // The sent line comes before its answer, and the link's opening before both.
    const TrafficModel& model = *record->Model();
    // At least one link row, the sent row and the answers; more link rows are allowed.
    QVERIFY(model.rowCount() >= 1 + 1 + receivedRows.size());
    QCOMPARE(model.index(0, 0).data(TrafficModel::KindRole).toInt(), int(TrafficLineKind::Link));
    // Counted from the end, so further link rows before the send do no harm: with 4 rows and 2
    // received, 4 - 1 - 2 gives row 1.
    const int sentAt = model.rowCount() - 1 - int(receivedRows.size());
    QCOMPARE(model.index(sentAt, 0).data(Qt::DisplayRole).toString(), sentRow);
}

void EngineAloneTest::aClosedLineRefusesTheSend()
{
    // No port was opened in this test. The refusal must give a reason and leave no row behind, not
    // even one for the attempt.
    const CommandResult refused = commands->Send("AT");
    QVERIFY(!refused.Succeeded());
    QVERIFY(!refused.Why().isEmpty());
    QCOMPARE(record->Model()->rowCount(), 0);
}

// The history holds its list itself, newest first, and says when it changed: a send box shows it,
// but the list, the file and the merge need none.
void EngineAloneTest::historyKeepsItsEntriesWithoutABox()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(directory.path()));
    // The history file is named relative to the current directory, hence the change. The guard
    // puts the old directory back even when a failed check returns early, and it runs before the
    // temporary directory is removed, being declared after it.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
    QFile file(HistoryFileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written with CR LF ends, which must not turn up in the entries.
    file.write("older\r\noldest\r\n");
    file.close();

    SendHistory history(100);
    QSignalSpy changed(&history, &SendHistory::EntriesChanged);
    history.Load();
    QCOMPARE(history.Entries(), (QStringList { "older", "oldest" }));
    // One signal for the whole load, not one for each entry.
    QCOMPARE(changed.size(), 1);
    history.Add("newest");
    QCOMPARE(history.Entries(), (QStringList { "newest", "older", "oldest" }));
    QCOMPARE(changed.size(), 2);
    // An entry already there keeps its place, and nothing changed.
    history.Add("older");
    QCOMPARE(history.Entries(), (QStringList { "newest", "older", "oldest" }));
    QCOMPARE(changed.size(), 2);
    history.Save();
    // The file keeps the order of the list, newest first, so a later load gives the same entries
    // back.
    QCOMPARE(
        ReadHistoryFile(HistoryFileName, 100).items, (QStringList { "newest", "older", "oldest" }));
}

// A core application is enough here: it gives the event loop that signals and the waiting checks
// need, without a display.
QTEST_GUILESS_MAIN(EngineAloneTest)
#include "tst_engine_alone.moc"
