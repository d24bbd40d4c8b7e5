#pragma once

#include "rules/OpenFailure.h"
#include "links/SerialWriter.h"

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

// The serial port: settings stored while closed and applied at open, a read that returns at once
// with what has arrived, and notifications for arriving bytes, for bytes taken by the driver and
// for a line that went away while open. It is the writer's output while open.
class SerialPortComponent : public QObject, public SerialOutput
{
    Q_OBJECT
public:
    enum class DtrControl { Enable, Disable, Handshake };
    enum class RtsControl { Enable, Disable, Toggle, Handshake };

    struct Settings
    {
        QString Port = QStringLiteral("COM1");
        qint32 BaudRate = 9600;
        QSerialPort::Parity Parity = QSerialPort::NoParity;
        QSerialPort::StopBits StopBits = QSerialPort::OneStop;
        QSerialPort::DataBits DataBits = QSerialPort::Data8;
        DtrControl ControlDTR = DtrControl::Enable;
        RtsControl ControlRTS = RtsControl::Enable;
        bool OutCTSFlow = false;
        bool OutDSRFlow = false;
        // Other programs may open the port too: no lock is taken and no exclusive mode is kept.
        bool Shared = false;

        int StopBitCount() const { return StopBits == QSerialPort::TwoStop ? 2 : 1; }
        std::int64_t CharacterMicroseconds() const;
    };

    explicit SerialPortComponent(QObject* parent = nullptr);

    // Stored while the port is closed; applied at the next Open.
    Settings settings;

    // "COM1".."COM10" name /dev/ttyS0../dev/ttyS9; a path is used as it is; other names go to
    // QSerialPort unchanged.
    static QString DevicePath(const QString& port);

    // Opens the port with every setting applied. On failure it stays closed, and what the open
    // knows of the failure is returned: the facts that take the system longer to find are for the
    // caller to gather off the UI thread.
    std::optional<OpenFailureFacts> Open();
    void Close();
    bool Connected() const;
    // What the user is told when a write fails with the system's errorNumber.
    static QString WriteErrorText(int errorNumber);

    // Up to maximum bytes that have already arrived; never waits.
    qint64 Read(std::uint8_t* buffer, qint64 maximum);

    // The opened port, for reading back what was applied.
    const QSerialPort& Line() const { return port; }

    bool Hand(std::span<const std::uint8_t> bytes) override;
    qint64 ProgramQueued() const override;
    std::optional<int> DriverQueued() const override;
    std::optional<bool> TransmitterEmpty() const override;
    void SetRequestToSend(bool high) override;
    void DropQueued() override;

signals:
    void RxChar();
    void BytesWritten(qint64 count);
    void PortLost(const QString& message);
    // A write the driver refused on a line that is still there.
    void WriteRefused(int errorNumber);

private:
    // Applies every setting to the opened port; names the first one the driver refused, if any.
    QString ApplySettings();
    // Lets go of the port's lock and closes it.
    void ClosePort();
    void OnReadyRead();
    void OnError(QSerialPort::SerialPortError error);

    QSerialPort port;
    bool opening = false;
    // How much a drain under way may still read from the driver itself.
    qint64 directReadLeft = 0;
    // Bytes read as the line went away and left unshown, since the port opened.
    qint64 unsoundAtLoss = 0;
};
