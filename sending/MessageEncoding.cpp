/*
 * Builds the bytes that go out for a message. EncodeMessage parses the typed text into the send
 * buffer, then MessageEnd::AppendTo adds the checksum and the end; a line of a file needs only
 * that second step. The conversion to Latin-1 reports no character it cannot hold, so
 * FindCharacterBeyondLatin1 has to be asked beforehand.
 */
#include "sending/MessageEncoding.h"

#include <algorithm>
#include <string_view>

QString CharacterBeyondLatin1::CodePoint() const
{
    // Padded to at least four digits: 3A9 becomes U+03A9, while 1F600 keeps its five.
    return QStringLiteral("U+%1").arg(
        QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'));
}

std::optional<CharacterBeyondLatin1> FindCharacterBeyondLatin1(const QString& text)
{
    const auto beyond = std::find_if(
        text.cbegin(), text.cend(), [](QChar character) { return character.unicode() > 0xFF; });
    if (beyond == text.cend())
        return std::nullopt;
    // The end is tested before the next unit is read, as a high surrogate may be the text's last.
    const bool pair =
        beyond->isHighSurrogate() && beyond + 1 != text.cend() && (beyond + 1)->isLowSurrogate();
    const char32_t code =
        pair ? QChar::surrogateToUcs4(*beyond, *(beyond + 1)) : char32_t(beyond->unicode());
    return CharacterBeyondLatin1 { code, beyond - text.cbegin() + 1 };
}

QString AppendedChecksum::Description() const
{
    // Two digits for each byte of the checksum, so a two-byte value of A shows as 000A.
    const QString digits = QString::number(value, 16).toUpper().rightJustified(
        qsizetype(2 * ChecksumWidth(algorithm)), u'0');
    return QStringLiteral("%1 %2 appended as %3")
        .arg(QString::fromLatin1(ChecksumName(algorithm)), digits,
            QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
                .toHex(' ')
                .toUpper());
}

std::optional<AppendedChecksum> ChecksumFor(const MessageEnd& end, const ByteBuffer& message)
{
    if (end.checksum == ChecksumAlgorithm::None)
        return std::nullopt;
    AppendedChecksum appended;
    appended.algorithm = end.checksum;
    appended.value = ComputeChecksum(end.checksum, message);
    // Four bytes hold the largest value, which is 32 bits wide; width says how many of them are
    // used.
    std::uint8_t wire[4];
    const std::size_t width =
        ChecksumBytes(end.checksum, appended.value, end.checksumBytesSwapped, wire);
    appended.bytes.assign(wire, wire + width);
    return appended;
}

void MessageEnd::AppendTo(ByteBuffer& bytes) const
{
    // The checksum covers everything in the buffer at this point, so the buffer must hold the
    // message alone and the end must be added afterwards.
    if (const auto appended = ChecksumFor(*this, bytes))
        bytes.insert(bytes.end(), appended->bytes.begin(), appended->bytes.end());
    switch (choice) {
    case SendEnd::Delimiter:
        if (useDelimiter)
            bytes.push_back(delimiter);
        break;
    case SendEnd::None:
        break;
    case SendEnd::CR:
        bytes.push_back(0x0D);
        break;
    case SendEnd::LF:
        bytes.push_back(0x0A);
        break;
    case SendEnd::CRLF:
        bytes.push_back(0x0D);
        bytes.push_back(0x0A);
        break;
    }
}

void EncodeMessage(const QString& text, const MessageEnd& end, ByteBuffer& sendBuf,
    ByteBuffer& hexBuf, ByteBuffer& decBuf, SendTextNotes* notes)
{
    const QByteArray bytes = text.toLatin1();
    ParseSendText(std::string_view(bytes.constData(), std::size_t(bytes.size())), sendBuf, hexBuf,
        decBuf, notes);
    end.AppendTo(sendBuf);
}
