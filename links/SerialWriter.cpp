#include "links/SerialWriter.h"

#include "rules/TesterError.h"
#include "links/SerialPortComponent.h"

#include <algorithm>
#include <cerrno>
#include <limits>

SerialWriter::SerialWriter(QObject* parent)
    : QObject(parent)
{
    queuePoll.setObjectName(QStringLiteral("tmrWriteQueue"));
    queuePoll.setInterval(QueuePollMs);
    queuePoll.setTimerType(Qt::PreciseTimer);
    connect(&queuePoll, &QTimer::timeout, this, &SerialWriter::Check);
    deadline.setObjectName(QStringLiteral("tmrWriteWatchdog"));
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, this, &SerialWriter::OnDeadline);
    rtsHold.setSingleShot(true);
    rtsHold.setTimerType(Qt::PreciseTimer);
    connect(&rtsHold, &QTimer::timeout, this, [this] {
        if (pending.empty() && rtsHigh && output) {
            output->SetRequestToSend(false);
            rtsHigh = false;
        }
    });
}

void SerialWriter::SetOutput(SerialOutput* line)
{
    Cancel();
    output = line;
    written = 0;
    knownLeft = 0;
    rtsHigh = false;
    rtsHold.stop();
}

void SerialWriter::SetTimeout(int constantMs, int perByteMs)
{
    timeoutConstantMs = std::max(constantMs, 0);
    timeoutPerByteMs = std::max(perByteMs, 0);
}

void SerialWriter::SetRtsToggle(bool toggle, std::int64_t characterMicroseconds)
{
    toggleRts = toggle;
    characterUs = characterMicroseconds;
}

void SerialWriter::Write(std::span<const std::uint8_t> bytes)
{
    if (!output)
        throw TesterError(SerialPortComponent::WriteErrorText(EBADF));
    // With RTS keying a line driver, RTS goes high before the first byte is handed over.
    if (toggleRts && !rtsHigh) {
        output->SetRequestToSend(true);
        rtsHigh = true;
    }
    rtsHold.stop();
    if (!output->Hand(bytes)) {
        Check();
        throw TesterError(SerialPortComponent::WriteErrorText(EIO));
    }
    written += bytes.size();
    pending.push_back({ written, bytes.size() });
    if (pending.size() == 1)
        StartDeadline();
    Check();
}

void SerialWriter::BytesHandedToDriver(qint64) { Check(); }

std::uint64_t SerialWriter::Handed() const
{
    const std::uint64_t programQueued =
        output ? std::uint64_t(std::max<qint64>(output->ProgramQueued(), 0)) : 0;
    return written - std::min(written, programQueued);
}

std::uint64_t SerialWriter::Left()
{
    // A closed line can no longer say what it holds: what had left when it last could stands.
    const std::optional<int> driverQueued = output ? output->DriverQueued() : std::nullopt;
    if (!driverQueued)
        return knownLeft;
    const std::uint64_t handed = Handed();
    knownLeft = handed - std::min<std::uint64_t>(handed, std::uint64_t(std::max(*driverQueued, 0)));
    return knownLeft;
}

void SerialWriter::Check()
{
    const std::uint64_t left = Left();
    while (!pending.empty() && pending.front().end <= left) {
        pending.pop_front();
        if (pending.empty())
            deadline.stop();
        else
            StartDeadline();
        // A handler of this may write again or cancel: the queue is looked at afresh each time.
        emit Finished();
    }
    const bool waitingOnDriver = !pending.empty() && pending.front().end <= Handed();
    const bool waitingForRts = pending.empty() && rtsHigh && !rtsHold.isActive();
    if (waitingOnDriver || waitingForRts) {
        if (!queuePoll.isActive())
            queuePoll.start();
    } else {
        queuePoll.stop();
    }
    if (waitingForRts)
        LowerRtsWhenEmpty();
}

void SerialWriter::LowerRtsWhenEmpty()
{
    if (!output || output->ProgramQueued() > 0 || output->DriverQueued().value_or(0) > 0)
        return;
    // The driver's queue empties before the UART's FIFO and shift register do: where the driver
    // cannot say when those are empty, the last character is given its own time on the wire.
    const std::optional<bool> transmitterEmpty = output->TransmitterEmpty();
    if (transmitterEmpty && !*transmitterEmpty)
        return;
    queuePoll.stop();
    if (!transmitterEmpty && characterUs > 0) {
        rtsHold.start(int((characterUs + 999) / 1000));
        return;
    }
    output->SetRequestToSend(false);
    rtsHigh = false;
}

void SerialWriter::StartDeadline()
{
    const std::int64_t ms = std::int64_t(timeoutConstantMs)
        + std::int64_t(timeoutPerByteMs) * std::int64_t(pending.front().size);
    deadline.start(int(std::min<std::int64_t>(ms, std::numeric_limits<int>::max())));
}

void SerialWriter::OnDeadline() { Fail(ETIMEDOUT); }

void SerialWriter::Fail(int errorNumber)
{
    if (pending.empty())
        return;
    const std::uint64_t left = Left();
    const qint64 taken = TakenOfOldest(left);
    // What still waits would go out long after the user was told the write failed: it is dropped.
    if (output)
        output->DropQueued();
    written = knownLeft = left;
    pending.clear();
    Check();
    emit Failed(errorNumber, taken);
}

qint64 SerialWriter::TakenOfOldest(std::uint64_t left) const
{
    const std::uint64_t first = FirstByteOfOldest();
    return qint64(std::min(pending.front().size, left > first ? left - first : 0));
}

qint64 SerialWriter::DropUnsent()
{
    if (!output)
        return 0;
    // Counted from one look at the queues, just before they are emptied. A driver that says it
    // holds nothing is not flushed: a pseudo-terminal's flush throws away what already reached the
    // far side. What the program still holds goes with the port as it closes.
    const std::uint64_t left = Left();
    if (output->DriverQueued().value_or(0) > 0)
        output->DropQueued();
    const qint64 dropped = qint64(written - std::min(written, left));
    written = knownLeft = left;
    Check();
    return dropped;
}

qint64 SerialWriter::Cancel()
{
    const qint64 taken = pending.empty() ? 0 : TakenOfOldest(Left());
    pending.clear();
    deadline.stop();
    Check();
    return taken;
}
