#pragma once

#include "conversions/ByteBuffer.h"
#include "conversions/Checksum.h"
#include "conversions/SendTextEncoder.h"

#include <QString>
#include <cstdint>
#include <optional>

// What Send puts on the wire for a typed text. Send and the preview under the send box both go
// through here, so the preview shows exactly the bytes that go out.

// A character of the send box that has no byte of its own.
struct CharacterBeyondLatin1
{
    char32_t code = 0;
    // Where it stands in the text, counting from 1.
    qsizetype position = 0;

    QString Character() const { return QString::fromUcs4(&code, 1); }
    // "U+20AC".
    QString CodePoint() const;
};

// The first character that cannot be sent as one byte. A character beyond the basic plane is
// named whole; an unpaired surrogate as it stands.
std::optional<CharacterBeyondLatin1> FindCharacterBeyondLatin1(const QString& text);

// What ends a sent message: the delimiter byte while delimiter framing is on, or an end of its own,
// so that a device that takes CR and answers with CR LF can be framed on LF.
enum class SendEnd { Delimiter, None, CR, LF, CRLF };

// What follows the message's own bytes: a check over them, if one is chosen, and then the end, so
// that the check never covers the end and a device reading up to its end finds the check inside.
struct MessageEnd
{
    SendEnd choice = SendEnd::Delimiter;
    bool useDelimiter = false;
    std::uint8_t delimiter = 0;
    ChecksumAlgorithm checksum = ChecksumAlgorithm::None;
    bool checksumBytesSwapped = false;

    void AppendTo(ByteBuffer& bytes) const;
};

// The check appended to a message, for saying what was added.
struct AppendedChecksum
{
    ChecksumAlgorithm algorithm = ChecksumAlgorithm::None;
    std::uint32_t value = 0;
    ByteBuffer bytes;

    // "CRC-16/MODBUS 4B37 appended as 37 4B".
    QString Description() const;
};

// The check end would append to a message of these bytes, or nothing when it has none.
std::optional<AppendedChecksum> ChecksumFor(const MessageEnd& end, const ByteBuffer& message);

// Encodes text, which holds only Latin-1 characters, into sendBuf and appends the message end.
// notes, when given, is told every rule applied that the text does not show.
void EncodeMessage(const QString& text, const MessageEnd& end, ByteBuffer& sendBuf,
    ByteBuffer& hexBuf, ByteBuffer& decBuf, SendTextNotes* notes = nullptr);
