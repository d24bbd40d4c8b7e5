#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

// The serial port as the window's handlers use it: settings stored while closed and applied at
// open, a write that blocks until the bytes are on their way (or its time-out) and raises the write
// error, a read that returns at once with what has arrived, and notifications for arriving bytes
// and for a port that went away while open.
class SerialPortComponent : public QObject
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

        int StopBitCount() const { return StopBits == QSerialPort::TwoStop ? 2 : 1; }
    };

    explicit SerialPortComponent(QObject* parent = nullptr);

    // Stored while the port is closed; applied at the next Open.
    Settings settings;

    // "COM1".."COM10" name /dev/ttyS0../dev/ttyS9; a path is used as it is; other names go to
    // QSerialPort unchanged.
    static QString DevicePath(const QString& port);

    // Opens the port with every setting applied; on failure it stays closed and raises an error
    // whose message explains why, in the user's terms.
    void Open();
    void Close();
    bool Connected() const;

    // Hands every byte to the driver and waits until they have left it, for at most 1000 ms plus
    // 100 ms a byte. Raises the write error when the port is closed, a write fails or the bytes
    // could not all be handed over in time. With RTS "Toggle", RTS is high from before the first
    // byte until the last one has left the line, or until the write fails.
    void Write(std::span<const std::uint8_t> bytes);
    // What the user is told when a write fails with the system's errorNumber.
    static QString WriteErrorText(int errorNumber);

    // Up to maximum bytes that have already arrived; never waits.
    qint64 Read(std::uint8_t* buffer, qint64 maximum);

    // The opened port, for reading back what was applied.
    const QSerialPort& Line() const { return port; }

signals:
    void RxChar();
    void PortLost(const QString& message);

private:
    // Applies every setting to the opened port; names the first one the driver refused, if any.
    QString ApplySettings();
    void OnError(QSerialPort::SerialPortError error);
    [[noreturn]] static void RaiseWriteError(int errorNumber);
    [[noreturn]] void FailWrite(int errorNumber);

    QSerialPort port;
    bool opening = false;
};
