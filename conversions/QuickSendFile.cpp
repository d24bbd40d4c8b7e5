/*
 * Reads and writes the text form of the quick-send buttons. Parsing goes line by line: a line is
 * checked as UTF-8, split at its raw tabs and its key turned into a button index, and only then
 * are name and message unescaped and measured. The first fault ends the parse with a line number
 * and a reason, and the buttons read so far are dropped. Formatting goes the other way and escapes
 * what would break a line, so a button with a message, valid UTF-8 and lengths within the limits
 * reads back unchanged.
 */
#include "conversions/QuickSendFile.h"

#include <cstdint>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Where the text stops being UTF-8, if it does: overlong forms, surrogates and code points beyond
// U+10FFFF are refused, as they are by editors that would save the file.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text)
{
    // at moves only over whole, accepted characters, so a failure gives the offset of the bad
    // sequence's first byte, not of the byte that gave it away.
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = std::uint8_t(text[at]);
        std::size_t length = 0;
        std::uint32_t lowest = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            lowest = 0x10000;
        } else {
            return at;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // read past it.
        if (at + length > text.size())
            return at;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For C3 A9 that gives 3, then (3 << 6) | 0x29 = 0xE9.
        std::uint32_t codePoint = lead & (0x7F >> length);
        for (std::size_t index = 1; index < length; ++index) {
            const auto next = std::uint8_t(text[at + index]);
            if ((next & 0xC0) != 0x80)
                return at;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The bit patterns alone let these through: C0 80 decodes to 0, below the two-byte minimum
        // of 0x80, and ED A0 80 decodes to 0xD800, a surrogate.
        if (codePoint < lowest || codePoint > 0x10FFFF
            || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return at;
        at += length;
    }
    return std::nullopt;
}

// The parts one after another. (Chains of operator+ on strings draw false overlap warnings.)
template <typename... Parts> std::string Joined(const Parts&... parts)
{
    std::string text;
    (text.append(parts), ...);
    return text;
}

std::string KeyName(std::size_t index) { return Joined("F", std::to_string(index + 1)); }

// Undoes the file's four escapes; what is wrong when a backslash starts none of them.
std::optional<std::string> Unescape(std::string_view field, std::string& out)
{
    out.clear();
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] != '\\') {
            out += field[at];
            continue;
        }
        // Without this test the ++at below would step past the field's last character.
        if (at + 1 == field.size())
            return std::string("a backslash ends it (a backslash is written \\\\)");
        switch (field[++at]) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return Joined("unknown escape '\\", std::string(1, field[at]),
                "' (the escapes are \\t, \\n, \\r and \\\\)");
        }
    }
    return std::nullopt;
}

// Adds to out without clearing it, since a line is built up in one string. No raw tab, LF or CR
// gets through, so the tabs and line feed that FormatQuickSendFile writes itself are the line's
// only separators.
void AppendEscaped(std::string_view field, std::string& out)
{
    for (const char character : field) {
        switch (character) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += character;
        }
    }
}

// The button a key names: F1 to F12, in either case.
std::optional<std::size_t> ButtonOfKey(std::string_view key)
{
    if (key.size() < 2 || key.size() > 3 || (key[0] != 'F' && key[0] != 'f'))
        return std::nullopt;
    std::size_t number = 0;
    for (const char digit : key.substr(1)) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        number = number * 10 + std::size_t(digit - '0');
    }
    // A leading zero is refused, so apart from case each button has one spelling: F01 would
    // otherwise read as 1. F13 to F99 fail the upper bound.
    if (key[1] == '0' || number < 1 || number > QuickSendButtonCount)
        return std::nullopt;
    return number - 1;
}

} // namespace

// Counts lead bytes without checking them, so the text must be valid UTF-8. ParseQuickSendFile
// meets that because it has checked the line first, and unescaping swaps ASCII for ASCII.
std::size_t Utf16Length(std::string_view utf8)
{
    std::size_t length = 0;
    for (const char byte : utf8) {
        const auto unit = std::uint8_t(byte);
        // Continuation bytes add nothing; a four-byte lead is a surrogate pair.
        if ((unit & 0xC0) != 0x80)
            length += (unit & 0xF8) == 0xF0 ? 2 : 1;
    }
    return length;
}

QuickSendFileParse ParseQuickSendFile(std::string_view text)
{
    QuickSendFileParse parse;
    const auto refuse = [&parse](std::size_t line, std::string reason) {
        parse.buttons = {};
        parse.error = QuickSendFileError { line, std::move(reason) };
        return parse;
    };
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    std::array<bool, QuickSendButtonCount> named {};
    std::string name;
    std::string message;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed takes all that is left; a text ending in a line feed
        // gives no extra empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Checked before comments are skipped, so a bad byte in a comment refuses the file too.
        // The byte number counts from 1 within the line, after any byte order mark.
        if (const auto bad = FindInvalidUtf8(line))
            return refuse(lineNumber,
                Joined(
                    "byte ", std::to_string(*bad + 1), " is not UTF-8 (save the file as UTF-8)"));
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t firstTab = line.find('\t');
        const std::size_t secondTab =
            firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos)
            return refuse(lineNumber,
                "a button's line is its key, a tab, its name, a tab and its message: "
                    + std::string(firstTab == std::string_view::npos ? "there is no tab"
                                                                     : "there is only one tab"));
        const std::string_view key = line.substr(0, firstTab);
        const auto button = ButtonOfKey(key);
        if (!button)
            return refuse(lineNumber,
                Joined("'", key, "' is no key from F1 to ", KeyName(QuickSendButtonCount - 1)));
        if (named[*button])
            return refuse(lineNumber, Joined(KeyName(*button), " is given twice"));
        named[*button] = true;
        // The line is split before it is unescaped, so an escaped tab in the name is not taken for
        // a separator.
        if (const auto wrong = Unescape(line.substr(firstTab + 1, secondTab - firstTab - 1), name))
            return refuse(lineNumber, Joined("the name: ", *wrong));
        // Measured after unescaping: an escape takes two characters in the file but counts as one
        // here.
        if (Utf16Length(name) > QuickSendNameLimit)
            return refuse(lineNumber,
                Joined("the name is too long: a button's name has at most ",
                    std::to_string(QuickSendNameLimit), " characters"));
        if (line.find('\t', secondTab + 1) != std::string_view::npos)
            return refuse(lineNumber, "a third tab (a tab in a message is written \\t)");
        if (const auto wrong = Unescape(line.substr(secondTab + 1), message))
            return refuse(lineNumber, Joined("the message: ", *wrong));
        if (message.empty())
            return refuse(lineNumber,
                Joined(
                    KeyName(*button), " has no message (leave an empty button out of the file)"));
        if (Utf16Length(message) > QuickSendMessageLimit)
            return refuse(lineNumber,
                Joined("the message is too long: a button's message has at most ",
                    std::to_string(QuickSendMessageLimit), " characters"));
        parse.buttons[*button] = { name, message };
    }
    return parse;
}

std::string FormatQuickSendFile(const QuickSendItems& buttons)
{
    std::string text = "# Quick-send buttons: one a line, key (F1 to F12) TAB name TAB message.\n"
                       "# In names and messages \\t is a tab, \\n a line feed, \\r a carriage "
                       "return and \\\\ a backslash.\n";
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        // A name without a message is not written, because the parser would refuse such a line;
        // that name is lost on a round trip.
        if (buttons[index].message.empty())
            continue;
        text += KeyName(index);
        text += '\t';
        AppendEscaped(buttons[index].name, text);
        text += '\t';
        AppendEscaped(buttons[index].message, text);
        text += '\n';
    }
    return text;
}
