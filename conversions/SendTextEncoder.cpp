#include "conversions/SendTextEncoder.h"

namespace {

int DigitValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return 0;
}

bool IsDecimalDigit(char character) { return character >= '0' && character <= '9'; }

enum class GroupMode { Literal, Hexadecimal, Decimal };

} // namespace

std::uint8_t HexPairToByte(char high, char low)
{
    return static_cast<std::uint8_t>(DigitValue(high) * 16 + DigitValue(low));
}

void ParseHex(std::string_view group, ByteBuffer& hexBuf)
{
    hexBuf.clear();
    char pending = 0;
    bool hasPending = false;
    for (char character : group) {
        const auto code = static_cast<unsigned char>(character);
        // Everything from '0' to 'f' pairs, even the punctuation and letters that are no digits.
        if (code < 0x30 || code > 0x66)
            continue;
        if (!hasPending) {
            pending = character;
            hasPending = true;
        } else {
            hexBuf.push_back(HexPairToByte(pending, character));
            hasPending = false;
        }
    }
}

void ParseDecimal(std::string_view group, ByteBuffer& decBuf)
{
    decBuf.clear();
    unsigned value = 0;
    int digits = 0;
    for (std::size_t index = 0; index < group.size(); ++index) {
        const char character = group[index];
        const bool isDigit = IsDecimalDigit(character);
        if (isDigit) {
            value = value * 10 + static_cast<unsigned>(character - '0');
            ++digits;
        }
        const bool isLast = index + 1 == group.size();
        if ((!isDigit || digits >= 3 || isLast) && digits > 0) {
            decBuf.push_back(static_cast<std::uint8_t>(value % 256));
            value = 0;
            digits = 0;
        }
    }
}

void ParseSendText(
    std::string_view text, ByteBuffer& sendBuf, ByteBuffer& hexBuf, ByteBuffer& decBuf)
{
    sendBuf.clear();
    GroupMode mode = GroupMode::Literal;
    std::size_t groupStart = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        switch (mode) {
        case GroupMode::Literal:
            if (character == '[' || character == '{') {
                mode = character == '[' ? GroupMode::Decimal : GroupMode::Hexadecimal;
                groupStart = index + 1;
            } else {
                sendBuf.push_back(static_cast<std::uint8_t>(character));
            }
            break;
        case GroupMode::Hexadecimal:
            if (character == '}') {
                mode = GroupMode::Literal;
                ParseHex(text.substr(groupStart, index - groupStart), hexBuf);
                sendBuf.insert(sendBuf.end(), hexBuf.begin(), hexBuf.end());
            }
            break;
        case GroupMode::Decimal:
            if (character == ']') {
                mode = GroupMode::Literal;
                ParseDecimal(text.substr(groupStart, index - groupStart), decBuf);
                sendBuf.insert(sendBuf.end(), decBuf.begin(), decBuf.end());
            }
            break;
        }
    }
    // A group still open when the text ends produces nothing.
}
