#include "sending/MessageEncoding.h"

#include <algorithm>
#include <string_view>

QString CharacterBeyondLatin1::CodePoint() const
{
    return QStringLiteral("U+%1").arg(
        QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'));
}

std::optional<CharacterBeyondLatin1> FindCharacterBeyondLatin1(const QString& text)
{
    const auto beyond = std::find_if(
        text.cbegin(), text.cend(), [](QChar character) { return character.unicode() > 0xFF; });
    if (beyond == text.cend())
        return std::nullopt;
    const bool pair =
        beyond->isHighSurrogate() && beyond + 1 != text.cend() && (beyond + 1)->isLowSurrogate();
    const char32_t code =
        pair ? QChar::surrogateToUcs4(*beyond, *(beyond + 1)) : char32_t(beyond->unicode());
    return CharacterBeyondLatin1 { code, beyond - text.cbegin() + 1 };
}

void EncodeMessage(const QString& text, bool useDelimiter, std::uint8_t delimiter,
    ByteBuffer& sendBuf, ByteBuffer& hexBuf, ByteBuffer& decBuf, SendTextNotes* notes)
{
    const QByteArray bytes = text.toLatin1();
    ParseSendText(std::string_view(bytes.constData(), std::size_t(bytes.size())), sendBuf, hexBuf,
        decBuf, notes);
    if (useDelimiter)
        sendBuf.push_back(delimiter);
}
