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

void MessageEnd::AppendTo(ByteBuffer& bytes) const
{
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
