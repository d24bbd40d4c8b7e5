#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

// What the writer needs of an open serial line.
class SerialOutput
{
public:
    virtual ~SerialOutput() = default;
    // Hands bytes to the line's own buffer; false when it refused them.
    virtual bool Hand(std::span<const std::uint8_t> bytes) = 0;
    // Bytes handed over that the driver has not taken yet.
    virtual qint64 ProgramQueued() const = 0;
    // Bytes the driver holds that have not left; nothing when it cannot say.
    virtual std::optional<int> DriverQueued() const = 0;
    // Whether the UART's shift register is empty too; nothing when the driver cannot say.
    virtual std::optional<bool> TransmitterEmpty() const = 0;
    virtual void SetRequestToSend(bool high) = 0;
    // Drops every byte that waits, in the program and in the driver.
    virtual void DropQueued() = 0;
};

// Writes on a serial line without waiting: each message is handed over at once, and is done once
// its last byte has left the driver. The oldest message not done has a deadline (its time-out);
// when it passes, whatever still waits is dropped and the write fails. With RTS Toggle, RTS is high
// from the first message until the driver's queue and the UART are empty, even after a failure.
class SerialWriter : public QObject
{
    Q_OBJECT
public:
    // How often the driver's queue is looked at while bytes wait in it.
    static constexpr int QueuePollMs = 2;

    explicit SerialWriter(QObject* parent = nullptr);

    // The line written on; nothing while the port is closed.
    void SetOutput(SerialOutput* output);
    // The time-out of a message: constant plus perByte for each of its bytes.
    void SetTimeout(int constantMs, int perByteMs);
    // RTS Toggle, and the time of one character on the line for the last one's own time on the
    // wire where the driver cannot tell when the UART is empty.
    void SetRtsToggle(bool toggle, std::int64_t characterMicroseconds);

    // Raises TesterError with the write error when there is no line or it refused the bytes.
    void Write(std::span<const std::uint8_t> bytes);
    // The line's own buffer took bytes over to the driver (it may say so a write late: what it
    // still holds is asked of it instead).
    void BytesHandedToDriver(qint64 count);
    // Forgets every message under way without an answer; says how many bytes of the oldest left.
    qint64 Cancel();
    // Drops every byte handed over that has not left the driver, so that none goes out after the
    // line is said closed; says how many were dropped. To be followed by closing the line: what
    // the line's own buffer holds goes with it.
    qint64 DropUnsent();
    // Fails the oldest message with the system's errorNumber, dropping whatever still waits.
    void Fail(int errorNumber);
    bool Busy() const { return !pending.empty(); }
    // Messages written and not done yet.
    std::size_t PendingCount() const { return pending.size(); }

signals:
    void Finished();
    // errorNumber: the system's error number; taken: bytes of the oldest message that left.
    void Failed(int errorNumber, qint64 taken);

private:
    struct Message
    {
        // Where the message ends, counted in bytes written since the line opened.
        std::uint64_t end = 0;
        std::uint64_t size = 0;
    };
    void Check();
    void StartDeadline();
    void OnDeadline();
    void LowerRtsWhenEmpty();
    // Bytes the driver took since the line opened.
    std::uint64_t Handed() const;
    // Bytes that have left the driver, as far as it can say.
    std::uint64_t Left();
    std::uint64_t FirstByteOfOldest() const { return pending.front().end - pending.front().size; }
    // Bytes of the oldest message among the left bytes the driver has sent.
    qint64 TakenOfOldest(std::uint64_t left) const;

    SerialOutput* output = nullptr;
    std::deque<Message> pending;
    std::uint64_t written = 0;
    std::uint64_t knownLeft = 0;
    int timeoutConstantMs = 1000;
    int timeoutPerByteMs = 100;
    bool toggleRts = false;
    bool rtsHigh = false;
    std::int64_t characterUs = 0;
    QTimer queuePoll;
    QTimer deadline;
    QTimer rtsHold;
};
