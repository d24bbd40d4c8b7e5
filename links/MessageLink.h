#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <span>

// A link as sending and the record use it. Writes never wait: a link takes the bytes and answers,
// once for every write it accepted and in the order of the writes, with WriteFinished when they
// have gone or with WriteFailed.
class MessageLink : public QObject
{
    Q_OBJECT
public:
    enum class WriteStart {
        // The bytes have gone already; no answer follows.
        Done,
        // WriteFinished or WriteFailed follows.
        Pending,
    };

    using QObject::QObject;

    virtual bool IsOpen() const = 0;
    // Whether the link is open or on its way to it: connecting, listening, or waiting to open.
    virtual bool Engaged() const { return IsOpen(); }
    // Closes the link, and calls off whatever would open it.
    virtual void Close() = 0;
    // Closes the link as the program ends: a link that can go on sending what waits does so for a
    // grace, says what it had not sent by then, and then says FinishedClosing.
    virtual void CloseWithGrace() { Close(); }
    // Whether CloseWithGrace is still waiting for what was sent to go.
    virtual bool ClosingWithGrace() const { return false; }
    // What a send says when this link is not open.
    virtual QString NotOpenText() const = 0;
    // Hands the bytes to the link. Raises TesterError, having taken none of them, when it cannot.
    virtual WriteStart Write(std::span<const std::uint8_t> bytes) = 0;
    // Hands over bytes of a protocol spoken on the link rather than the user's: a link that
    // tells them apart never says them as the user's bytes not sent.
    virtual WriteStart WriteControl(std::span<const std::uint8_t> bytes) { return Write(bytes); }
    // Ends every write under way without an answer; says how many bytes of the oldest the system
    // took.
    virtual qint64 CancelWrites() = 0;
    // Up to maximum bytes that have already arrived; never waits.
    virtual qint64 Read(std::uint8_t* buffer, qint64 maximum) = 0;
    // Bytes of writes that went Done which the link still holds for the system: whoever sends much
    // waits while this is large, until BytesTaken.
    virtual qint64 QueuedBytes() const { return 0; }
    // Those of them that came through WriteControl.
    virtual qint64 QueuedControlBytes() const { return 0; }

signals:
    void ReadyRead();
    void WriteFinished();
    // The system took some of the queued bytes.
    void BytesTaken();
    // The oldest write failed after the system took taken of its bytes; the writes after it are
    // dropped without an answer of their own.
    void WriteFailed(const QString& message, qint64 taken);
    // Something happened to the link that the record keeps: it opened, closed, was refused, lost or
    // came back. text names the link and says what happened.
    void LinkEvent(const QString& text);
    // The link opened, closed, or began or gave up trying.
    void StatusChanged();
    // CloseWithGrace's wait is over: the link is closed.
    void FinishedClosing();
};
