#include "conversions/TelnetCodec.h"
#include "rules/TesterError.h"
#include "links/MessageLink.h"
#include "links/Rfc2217Layer.h"

#include <QSignalSpy>
#include <QTest>
#include <deque>

namespace {

using namespace telnet;

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

// A byte link held in memory: what arrives is handed out one delivery at a time, as a socket hands
// out one segment, and what is written is kept. It can be made to refuse every write, and to
// hold the protocol's bytes as a socket holds what a peer does not read.
class MemoryLink : public MessageLink
{
public:
    using MessageLink::MessageLink;

    void Deliver(const QByteArray& bytes)
    {
        arriving.push_back(bytes);
        emit ReadyRead();
    }
    // A new connection: nothing of the old one is left to read.
    void Reconnect() { arriving.clear(); }
    QByteArray written;
    bool refuseWrites = false;
    // Whether the protocol's bytes stay queued, as for a peer that never reads.
    bool holdControl = false;
    qint64 heldControl = 0;
    int closes = 0;

    bool IsOpen() const override { return closes == 0; }
    void Close() override { ++closes; }
    QString NotOpenText() const override { return QStringLiteral("not open"); }
    WriteStart Write(std::span<const std::uint8_t> bytes) override
    {
        if (refuseWrites)
            throw TesterError(std::string("the link is full"));
        written.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        return WriteStart::Done;
    }
    WriteStart WriteControl(std::span<const std::uint8_t> bytes) override
    {
        if (holdControl)
            heldControl += qint64(bytes.size());
        return Write(bytes);
    }
    qint64 QueuedControlBytes() const override { return heldControl; }
    qint64 CancelWrites() override { return 0; }
    qint64 Read(std::uint8_t* buffer, qint64 maximum) override
    {
        if (arriving.empty())
            return 0;
        QByteArray& next = arriving.front();
        const qsizetype count = std::min<qsizetype>(next.size(), qsizetype(maximum));
        std::copy_n(next.constData(), count, reinterpret_cast<char*>(buffer));
        next.remove(0, count);
        if (next.isEmpty())
            arriving.pop_front();
        return count;
    }

private:
    std::deque<QByteArray> arriving;
};

// Everything the layer hands out, read the way the record reads: until a read gives nothing.
QByteArray ReadAll(Rfc2217Layer& layer, qint64 maximum)
{
    QByteArray all;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(maximum));
    for (qint64 count; (count = layer.Read(buffer.data(), maximum)) > 0;)
        all.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(count));
    return all;
}

} // namespace

class Rfc2217LayerTest : public QObject
{
    Q_OBJECT
private slots:
    void readsTheDevicesBytes_data();
    void readsTheDevicesBytes();
    void writesTheDevicesBytes_data();
    void writesTheDevicesBytes();
    void aRefusedOfferIsRecorded();
    void answersLeftUnreadCloseTheConnection_data();
    void answersLeftUnreadCloseTheConnection();
};

void Rfc2217LayerTest::readsTheDevicesBytes_data()
{
    QTest::addColumn<bool>("portControl");
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<bool>("endOnLinkEvent");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray refusal = Bytes({ Iac, Wont, OptionComPort });
    QTest::newRow("raw TCP keeps 0xFF as it is") << false << QList { Bytes({ Iac, Iac, 1 }) }
                                                 << qint64(512) << false << Bytes({ Iac, Iac, 1 });
    QTest::newRow("a doubled 0xFF is one data byte")
        << true << QList { Bytes({ Iac, Iac, 1 }) } << qint64(512) << false << Bytes({ Iac, 1 });
    // A read that gave nothing for a delivery of commands alone would leave the data behind it
    // unread until more arrived.
    QTest::newRow("a delivery of commands alone gives way to the data after it")
        << true << QList { Bytes({ Iac, Do, OptionBinary }), QByteArray("AB") } << qint64(512)
        << false << QByteArray("AB");
    QTest::newRow("a command split between deliveries")
        << true << QList { Bytes({ Iac }), Bytes({ Iac, 2, Iac }), Bytes({ Do, OptionBinary, 3 }) }
        << qint64(512) << false << Bytes({ Iac, 2, 3 });
    QTest::newRow("a modem state report between data bytes")
        << true
        << QList { QByteArray("x")
               + Bytes({ Iac, SubnegotiationBegin, OptionComPort,
                   comport::ServerOffset + comport::NotifyModemState, 0x30, Iac,
                   SubnegotiationEnd })
               + QByteArray("y") }
        << qint64(512) << false << QByteArray("xy");
    QTest::newRow("one byte a read") << true << QList { Bytes({ 'a', Iac, Iac, 'b' }) } << qint64(1)
                                     << false << Bytes({ 'a', Iac, 'b' });
    // The owner closes the link on the refusal's record, in the middle of a read: what was
    // decoded by then is still the device's, and is not lost.
    QTest::newRow("data decoded before the session ended")
        << true << QList { refusal + QByteArray("AB") } << qint64(512) << true << QByteArray("AB");
}

void Rfc2217LayerTest::readsTheDevicesBytes()
{
    QFETCH(bool, portControl);
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(qint64, maximum);
    QFETCH(bool, endOnLinkEvent);
    QFETCH(QByteArray, expected);

    MemoryLink beneath;
    Rfc2217Layer layer(beneath);
    if (endOnLinkEvent)
        connect(&layer, &MessageLink::LinkEvent, &layer, [&layer] { layer.ConnectionDown(); });
    QSignalSpy readyRead(&layer, &MessageLink::ReadyRead);
    layer.ConnectionUp(portControl);
    for (const QByteArray& delivery : deliveries)
        beneath.Deliver(delivery);
    QCOMPARE(readyRead.count(), deliveries.size());
    QCOMPARE(ReadAll(layer, maximum), expected);
}

void Rfc2217LayerTest::writesTheDevicesBytes_data()
{
    QTest::addColumn<bool>("portControl");
    QTest::addColumn<bool>("endedSince");
    QTest::addColumn<QByteArray>("offer");
    QTest::addColumn<QByteArray>("onTheWire");

    const QByteArray message = Bytes({ 'A', Iac, 0, Iac });
    const QByteArray offer =
        Bytes({ Iac, Will, OptionComPort, Iac, Will, OptionBinary, Iac, Do, OptionBinary });
    QTest::newRow("raw TCP") << false << false << QByteArray() << message;
    QTest::newRow("port control") << true << false << offer
                                  << Bytes({ 'A', Iac, Iac, 0, Iac, Iac });
    QTest::newRow("after port control ended") << true << true << offer << message;
}

void Rfc2217LayerTest::writesTheDevicesBytes()
{
    QFETCH(bool, portControl);
    QFETCH(bool, endedSince);
    QFETCH(QByteArray, offer);
    QFETCH(QByteArray, onTheWire);

    MemoryLink beneath;
    Rfc2217Layer layer(beneath);
    layer.ConnectionUp(portControl);
    QCOMPARE(beneath.written, offer);
    beneath.written.clear();
    if (endedSince)
        layer.ConnectionDown();
    const std::uint8_t message[] = { 'A', Iac, 0, Iac };
    QCOMPARE(layer.Write(message), MessageLink::WriteStart::Done);
    QCOMPARE(beneath.written, onTheWire);
}

void Rfc2217LayerTest::aRefusedOfferIsRecorded()
{
    MemoryLink beneath;
    beneath.refuseWrites = true;
    Rfc2217Layer layer(beneath);
    QSignalSpy events(&layer, &MessageLink::LinkEvent);
    // The refusal is the layer's to record: nothing may be thrown through the session's signal.
    layer.ConnectionUp(true);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.first().first().toString(),
        QStringLiteral("COM port control could not be sent: the link is full"));
    QVERIFY(!layer.PortControlled());
}

void Rfc2217LayerTest::answersLeftUnreadCloseTheConnection_data()
{
    QTest::addColumn<bool>("serverReads");
    QTest::newRow("server reads the answers") << true;
    QTest::newRow("server never reads") << false;
}

void Rfc2217LayerTest::answersLeftUnreadCloseTheConnection()
{
    QFETCH(bool, serverReads);
    MemoryLink beneath;
    beneath.holdControl = !serverReads;
    Rfc2217Layer layer(beneath);
    QSignalSpy events(&layer, &MessageLink::LinkEvent);
    layer.ConnectionUp(true);
    const qint64 offered = beneath.heldControl;
    beneath.written.clear();
    // A megabyte of requests for an option the tester refuses, each answered on its own, and
    // data after them.
    QByteArray requests;
    for (int index = 0; index < 1024 * 1024 / 3; ++index)
        requests += Bytes({ Iac, Do, 24 });
    for (qsizetype at = 0; at < requests.size(); at += 4096)
        beneath.Deliver(requests.mid(at, 4096));
    beneath.Deliver("data");
    const QByteArray read = ReadAll(layer, 512);

    const QByteArray refusal = Bytes({ Iac, Wont, 24 });
    if (serverReads) {
        QCOMPARE(beneath.written.size(), requests.size());
        QCOMPARE(beneath.written.count(refusal), requests.size() / 3);
        QVERIFY(events.isEmpty());
        QCOMPARE(beneath.closes, 0);
        QCOMPARE(read, QByteArray("data"));
        return;
    }
    // Answers wait up to the cap, and not one beyond it.
    QVERIFY(beneath.heldControl <= Rfc2217Layer::AnswerQueueLimit);
    QVERIFY(beneath.heldControl > Rfc2217Layer::AnswerQueueLimit - refusal.size());
    QCOMPARE(beneath.written.size(), beneath.heldControl - offered);
    QCOMPARE(beneath.closes, 1);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.first().first().toString(),
        QStringLiteral("the server sends option requests without reading the answers; the "
                       "connection is closed"));
    QVERIFY(read.isEmpty());

    // The next connection starts afresh.
    beneath.heldControl = 0;
    beneath.closes = 0;
    beneath.written.clear();
    beneath.Reconnect();
    layer.ConnectionUp(true);
    beneath.Deliver(Bytes({ Iac, Do, 24 }) + "more");
    QCOMPARE(ReadAll(layer, 512), QByteArray("more"));
    QVERIFY(beneath.written.endsWith(refusal));
}

QTEST_GUILESS_MAIN(Rfc2217LayerTest)
#include "tst_rfc2217_layer.moc"
