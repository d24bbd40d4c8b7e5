#include "rules/TesterError.h"
#include "links/SerialWriter.h"

#include <QSignalSpy>
#include <QTest>
#include <cerrno>

namespace {

// A serial line whose driver takes and sends bytes only when the test says so, as a line held by
// CTS flow control would: the writer sees its queues and RTS through the same calls as a real port.
class HeldLine : public SerialOutput
{
public:
    bool Hand(std::span<const std::uint8_t> bytes) override
    {
        programQueued += qint64(bytes.size());
        return true;
    }
    qint64 ProgramQueued() const override { return programQueued; }
    std::optional<int> DriverQueued() const override { return driverQueued; }
    std::optional<bool> TransmitterEmpty() const override { return transmitterEmpty; }
    void SetRequestToSend(bool high) override { rts.append(high); }
    void DropQueued() override
    {
        ++drops;
        programQueued = 0;
        driverQueued = 0;
    }

    // The driver takes count bytes from the program's buffer; tell the writer, as QSerialPort's
    // bytesWritten does.
    void Take(SerialWriter& writer, int count)
    {
        programQueued -= count;
        driverQueued += count;
        writer.BytesHandedToDriver(count);
    }
    bool RtsHigh() const { return !rts.isEmpty() && rts.last(); }

    qint64 programQueued = 0;
    int driverQueued = 0;
    std::optional<bool> transmitterEmpty;
    QList<bool> rts;
    int drops = 0;
};

std::vector<std::uint8_t> Message(int size) { return std::vector<std::uint8_t>(size, 'x'); }

} // namespace

class SerialWriterTest : public QObject
{
    Q_OBJECT
private slots:
    void rtsStaysUpWhileTheDriverHoldsBytes_data();
    void rtsStaysUpWhileTheDriverHoldsBytes();
    void messagesFinishInOrderOnceTheirBytesHaveLeft();
    void timeOutWithBytesQueuedFailsAndDropsThem();
    void writeWithoutALineRaisesTheWriteError();
};

void SerialWriterTest::rtsStaysUpWhileTheDriverHoldsBytes_data()
{
    QTest::addColumn<bool>("reportsTransmitter");
    QTest::newRow("driver tells when the UART is empty") << true;
    QTest::newRow("last character given its time") << false;
}

void SerialWriterTest::rtsStaysUpWhileTheDriverHoldsBytes()
{
    QFETCH(bool, reportsTransmitter);
    HeldLine line;
    if (reportsTransmitter)
        line.transmitterEmpty = false;
    SerialWriter writer;
    writer.SetOutput(&line);
    // 20 ms a character, so that the hold after the last one can be seen.
    writer.SetRtsToggle(true, 20000);
    QSignalSpy finished(&writer, &SerialWriter::Finished);

    writer.Write(Message(10));
    QCOMPARE(line.rts, QList<bool> { true });
    line.Take(writer, 10);
    // CTS holds the bytes in the driver: the message has not gone, and RTS stays up.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    QVERIFY(line.RtsHigh());

    line.driverQueued = 0;
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 1000);
    if (reportsTransmitter) {
        // The shift register still sends the last character.
        QTest::qWait(50);
        QVERIFY(line.RtsHigh());
        line.transmitterEmpty = true;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!line.RtsHigh(), 1000);
    QCOMPARE(line.rts, (QList<bool> { true, false }));
}

void SerialWriterTest::messagesFinishInOrderOnceTheirBytesHaveLeft()
{
    HeldLine line;
    SerialWriter writer;
    writer.SetOutput(&line);
    QSignalSpy finished(&writer, &SerialWriter::Finished);
    writer.Write(Message(3));
    writer.Write(Message(4));
    QCOMPARE(writer.PendingCount(), 2u);
    line.Take(writer, 7);
    // Five of the seven bytes have left: the first message has gone, the second not yet.
    line.driverQueued = 2;
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 1000);
    QCOMPARE(writer.PendingCount(), 1u);
    line.driverQueued = 0;
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 1000);
    QVERIFY(!writer.Busy());
}

void SerialWriterTest::timeOutWithBytesQueuedFailsAndDropsThem()
{
    HeldLine line;
    SerialWriter writer;
    writer.SetOutput(&line);
    writer.SetTimeout(200, 0);
    writer.SetRtsToggle(true, 0);
    QSignalSpy finished(&writer, &SerialWriter::Finished);
    QSignalSpy failed(&writer, &SerialWriter::Failed);

    writer.Write(Message(10));
    writer.Write(Message(5));
    line.Take(writer, 6);
    line.driverQueued = 2;
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 2000);
    // Four bytes of the first message left; the rest, and the whole second one, are dropped: none
    // of it goes out after the user was told the write failed.
    QCOMPARE(failed.first().at(0).toInt(), ETIMEDOUT);
    QCOMPARE(failed.first().at(1).toLongLong(), 4);
    QCOMPARE(line.drops, 1);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!writer.Busy());
    // With the queue empty RTS goes low.
    QTRY_VERIFY_WITH_TIMEOUT(!line.RtsHigh(), 1000);
}

void SerialWriterTest::writeWithoutALineRaisesTheWriteError()
{
    SerialWriter writer;
    try {
        writer.Write(Message(1));
        QFAIL("a write without a line was taken");
    } catch (const TesterError& error) {
        QCOMPARE(QString::fromStdString(error.what()),
            QStringLiteral("write function failed (error code: 9, Bad file descriptor)"));
    }
}

QTEST_GUILESS_MAIN(SerialWriterTest)
#include "tst_serial_writer.moc"
