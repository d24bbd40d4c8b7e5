/*
 * Converts between a list of history items and the file's text, and makes a message fit on one
 * line. FormatHistoryText writes items as they are, so one holding CR, LF or a zero byte would not
 * come back whole from ParseHistoryText. EscapeHistoryEntry has to be applied to such a message
 * first.
 */
#include "conversions/HistoryText.h"

#include "conversions/HexDigits.h"

std::vector<std::string> ParseHistoryText(std::string_view text)
{
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos)
        text = text.substr(0, zero);
    std::vector<std::string> items;
    // A line end at the very end leaves text empty and adds no item, while an empty line within
    // does: "a\r\n\r\nb\r\n" gives "a", "" and "b".
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        items.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        std::size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        text.remove_prefix(next);
    }
    return items;
}

std::string FormatHistoryText(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        text += item;
        text += "\r\n";
    }
    return text;
}

namespace {

bool IsControlCharacter(unsigned char character)
{
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

} // namespace

std::string EscapeHistoryEntry(std::string_view entry)
{
    // The send text's groups, as its encoder finds them: '[' or '{' opens one outside a group, and
    // only the matching closer ends it; a group left open runs to the end.
    char closer = 0;
    std::string line;
    line.reserve(entry.size());
    for (const char character : entry) {
        const auto code = static_cast<unsigned char>(character);
        if (closer != 0) {
            line += IsControlCharacter(code) ? ' ' : character;
            if (character == closer)
                closer = 0;
        } else if (IsControlCharacter(code)) {
            line += '{';
            line += UppercaseHexDigit(code >> 4);
            // UppercaseHexDigit keeps the low four bits only, so the whole code can be passed:
            // 0x1B becomes "{1B}".
            line += UppercaseHexDigit(code);
            line += '}';
        } else {
            line += character;
            if (character == '[')
                closer = ']';
            else if (character == '{')
                closer = '}';
        }
    }
    return line;
}
