#pragma once

#include "conversions/ByteBuffer.h"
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

struct MessageEnd
{
    SendEnd choice = SendEnd::Delimiter;
    bool useDelimiter = false;
    std::uint8_t delimiter = 0;

    void AppendTo(ByteBuffer& bytes) const;
};

// Encodes text, which holds only Latin-1 characters, into sendBuf and appends the message end.
// notes, when given, is told every rule applied that the text does not show.
void EncodeMessage(const QString& text, const MessageEnd& end, ByteBuffer& sendBuf,
    ByteBuffer& hexBuf, ByteBuffer& decBuf, SendTextNotes* notes = nullptr);
