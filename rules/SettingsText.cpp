/*
 * Reads INI settings text in the format of QSettings into one map of UTF-16 keys and values, and
 * writes such a map back as text. Reading cuts the bytes into logical lines, follows the section
 * headers, and undoes the escapes of a value before testing whether it stands for a stored object.
 * Bytes are split before they are decoded: the characters that split are ASCII and so never lie
 * inside a UTF-8 sequence. Writing groups the keys by their first part and escapes names and
 * values by rules the reader undoes. No state outlives a call.
 */
#include "rules/SettingsText.h"

#include <cstdint>
#include <vector>

namespace {

// What ends or splits a line: a line end, a quote, a comment, the '=' and an escape.
bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsLineSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Gives -1 for anything but a hex digit. A char passed in is widened, and a byte from 0x80 up
// lands outside the three ranges whether char is signed or not.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

int OctalValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

char HexDigit(unsigned value, bool upper)
{
    return static_cast<char>(value < 10 ? '0' + value : (upper ? 'A' : 'a') + value - 10);
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only text is folded, so lowercase must come in lower case already. Bytes beyond ASCII must match
// exactly.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lowercase)
{
    if (text.size() != lowercase.size())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowercase[index])
            return false;
    }
    return true;
}

bool StartsWith(std::u16string_view text, std::u16string_view start)
{
    return text.substr(0, start.size()) == start;
}

// Appends UTF-8 bytes as UTF-16; a byte that starts no valid sequence becomes U+FFFD.
void AppendUtf8(std::string_view bytes, std::u16string& out)
{
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        if (lead < 0x80) {
            out += char16_t(lead);
            ++index;
            continue;
        }
        // A length of 0 marks a byte that can start no sequence: a stray continuation byte, 0xC0,
        // 0xC1 or one above 0xF4. least is the smallest code that needs the length chosen.
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        }
        bool valid = length != 0 && index + length <= bytes.size();
        for (std::size_t next = 1; valid && next < length; ++next) {
            const auto byte = static_cast<unsigned char>(bytes[index + next]);
            valid = (byte & 0xC0) == 0x80;
            code = (code << 6) | (byte & 0x3F);
        }
        // Refuses a code spelled longer than needed, such as E0 80 80 for 0, as well as surrogates
        // and codes beyond U+10FFFF.
        valid = valid && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out += char16_t(0xFFFD);
            // Moves on by one byte only, so that a valid character right after a broken lead is
            // not lost; E2 82 at the end of the text gives two U+FFFD.
            ++index;
            continue;
        }
        // U+1F600 leaves 0xF600 after the subtraction: its upper ten bits, 0x3D, give 0xD83D and
        // its lower ten, 0x200, give 0xDE00.
        if (code >= 0x10000) {
            out += char16_t(0xD800 + ((code - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += char16_t(code);
        }
        index += length;
    }
}

// Encodes one code point in one to four bytes: U+20AC becomes E2 82 AC. The callers pass no
// unpaired surrogate, which would come out as invalid UTF-8.
void AppendUtf8Code(std::uint32_t code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A logical line as offsets into the whole data, so equals needs start taken off before it can
// index the line itself.
struct TextLine
{
    std::size_t start = 0;
    std::size_t length = 0;
    // Where the first '=' outside quotes is, in data; npos when there is none.
    std::size_t equals = std::string_view::npos;
};

// The next logical line from position on, leading spaces and whole comment lines left out. A
// quoted part may hold line ends, and an escaped line end joins two lines. Gives false when no
// line is left.
bool NextLine(std::string_view data, std::size_t& position, TextLine& line)
{
    const std::size_t size = data.size();
    bool inQuotes = false;
    line.equals = std::string_view::npos;
    std::size_t start = position;
    while (start < size && IsLineSpace(data[start]))
        ++start;
    std::size_t index = start;
    while (index < size) {
        while (index < size && !IsLineSpecial(data[index]))
            ++index;
        if (index == size)
            break;
        const char c = data[index++];
        if (c == '=') {
            // Only the first '=' counts: in a=b=c the value is b=c.
            if (!inQuotes && line.equals == std::string_view::npos)
                line.equals = index - 1;
        } else if (c == '\n' || c == '\r') {
            if (index == start + 1) {
                ++start;
            } else if (!inQuotes) {
                // Leaves the line end to the next call, which skips it as leading space.
                --index;
                break;
            }
        } else if (c == '\\') {
            // The escaped character is stepped over unseen, so \" opens or closes no quote. Of an
            // escaped CR LF both are taken, or the LF would end the line.
            if (index < size) {
                const char escaped = data[index++];
                if (index < size) {
                    const char after = data[index];
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n'))
                        ++index;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (index == start + 1) {
            // A ';' first on a line comments out the rest of it.
            while (index < size && data[index] != '\n' && data[index] != '\r')
                ++index;
            while (index < size && IsLineSpace(data[index]))
                ++index;
            // The line now starts after the comment and the blanks behind it; several comment
            // lines in a row are left out this way, one after another.
            start = index;
        } else if (!inQuotes) {
            // A ';' later on ends the line; the comment is skipped as a line of its own.
            --index;
            break;
        }
    }
    position = index;
    line.start = start;
    line.length = index - start;
    // position now lies behind what was read, so repeated calls walk through the data. Leading
    // blanks and comments are not in the length, so 0 means that the data is used up.
    return line.length > 0;
}

// A key or section name: '\' stands for '/', %XX and %UXXXX for one UTF-16 unit each.
std::u16string UnescapedKey(std::string_view bytes)
{
    std::u16string decoded;
    AppendUtf8(bytes, decoded);
    std::u16string key;
    std::size_t index = 0;
    while (index < decoded.size()) {
        const char16_t c = decoded[index];
        if (c == u'\\') {
            key += u'/';
            ++index;
            continue;
        }
        // A '%' at the very end stands for itself; the test also keeps decoded[first] within the
        // text.
        if (c != u'%' || index == decoded.size() - 1) {
            key += c;
            ++index;
            continue;
        }
        std::size_t first = index + 1;
        std::size_t digits = 2;
        if (decoded[first] == u'U') {
            ++first;
            digits = 4;
        }
        bool valid = first + digits <= decoded.size();
        unsigned value = 0;
        for (std::size_t digit = 0; valid && digit < digits; ++digit) {
            const int hex = HexValue(decoded[first + digit]);
            valid = hex >= 0;
            value = value * 16 + unsigned(hex);
        }
        // A malformed code keeps its '%', and what follows is read as plain text: "%4z" stays
        // "%4z".
        if (!valid) {
            key += u'%';
            ++index;
            continue;
        }
        key += char16_t(value);
        index = first + digits;
    }
    return key;
}

void ChopSpaces(std::u16string& text, std::size_t limit)
{
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t'))
        text.pop_back();
}

// A value's text, escapes undone and quotes taken off; isList says whether an unquoted comma
// made it a list.
std::u16string UnescapedValue(std::string_view value, bool& isList)
{
    static constexpr char NamedEscapes[][2] = { { 'a', '\a' }, { 'b', '\b' }, { 'f', '\f' },
        { 'n', '\n' }, { 'r', '\r' }, { 't', '\t' }, { 'v', '\v' }, { '"', '"' }, { '?', '?' },
        { '\'', '\'' }, { '\\', '\\' } };
    std::u16string text;
    isList = false;
    bool inQuotes = false;
    bool quoted = false;
    // Spaces at the end are the file's, not the value's, but for those an escape or a quote gave.
    std::size_t chopLimit = 0;
    std::size_t index = 0;
    const std::size_t size = value.size();
    // Also moves chopLimit up, so that spaces already in text at this point stay.
    const auto skipSpaces = [&] {
        while (index < size && (value[index] == ' ' || value[index] == '\t'))
            ++index;
        chopLimit = text.size();
    };
    skipSpaces();
    // Set when the value's last bytes are an escape. The final chop is then left out, so an "a", a
    // space and a lone backslash give "a" with its space.
    bool endedInEscape = false;
    while (index < size && !endedInEscape) {
        const char c = value[index];
        if (c == '\\') {
            if (++index >= size) {
                endedInEscape = true;
                break;
            }
            const char escaped = value[index++];
            bool named = false;
            for (const auto& escape : NamedEscapes)
                if (escaped == escape[0]) {
                    text += char16_t(static_cast<unsigned char>(escape[1]));
                    named = true;
                    break;
                }
            // \x with nothing after it adds nothing; leaving here also keeps the next test from
            // reading past the end.
            if (!named && escaped == 'x' && index >= size) {
                endedInEscape = true;
                break;
            }
            const bool hex = !named && escaped == 'x' && HexValue(char16_t(value[index])) >= 0;
            const bool octal = !named && OctalValue(escaped) >= 0;
            if (hex || octal) {
                std::uint16_t code = hex ? 0 : std::uint16_t(OctalValue(escaped));
                const unsigned base = hex ? 16 : 8;
                // Takes as many digits as there are: \101 runs through 1, 8 and 65, which is 'A'.
                // The 16 bits keep only the end of a longer code, so \x12345 gives 0x2345.
                while (index < size) {
                    const int digit =
                        hex ? HexValue(char16_t(value[index])) : OctalValue(value[index]);
                    if (digit < 0)
                        break;
                    code = std::uint16_t(code * base + unsigned(digit));
                    ++index;
                }
                text += char16_t(code);
                endedInEscape = index >= size;
            } else if (!named && (escaped == '\n' || escaped == '\r') && index < size) {
                const char after = value[index];
                if ((after == '\n' || after == '\r') && after != escaped)
                    ++index;
            }
            // Any other escaped character is dropped with its backslash.
            chopLimit = text.size();
        } else if (c == '"') {
            ++index;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                ChopSpaces(text, chopLimit);
            // Only the text after the last comma is left on return; the caller drops it for a
            // list.
            isList = true;
            text.clear();
            quoted = false;
            ++index;
            skipSpaces();
        } else {
            // Starts one further on, as the character at index may be a comma within quotes:
            // otherwise the loop would not move on.
            std::size_t end = index + 1;
            while (end < size && value[end] != '\\' && value[end] != '"' && value[end] != ',')
                ++end;
            AppendUtf8(value.substr(index, end - index), text);
            index = end;
        }
    }
    if (!endedInEscape && !quoted)
        ChopSpaces(text, chopLimit);
    return text;
}

// The number of arguments of a stored object such as "@Rect(1 2 3 4)", from its '(' on.
std::size_t ArgumentCount(std::u16string_view text, std::size_t open)
{
    // The arguments are not parsed: the three spaces and the ')' in "1 2 3 4)" count as four.
    std::size_t count = 0;
    for (std::size_t index = open + 1; index < text.size(); ++index)
        count += text[index] == u' ' || text[index] == u')';
    return count;
}

// What a value's text stands for: itself, or a stored object that is no text.
SettingsTextValue Interpreted(std::u16string text)
{
    SettingsTextValue value;
    if (StartsWith(text, u"@")) {
        if (text.back() == u')') {
            if (StartsWith(text, u"@String(")) {
                // 8 is the length of "@String(", and 9 adds the ')': "@String(abc)" has 12
                // characters and gives the 3 of "abc".
                value.text = text.substr(8, text.size() - 9);
                return value;
            }
            // A lookalike with the wrong number of arguments, such as "@Rect(1 2)", stays text.
            value.isText = !(StartsWith(text, u"@ByteArray(") || StartsWith(text, u"@Variant(")
                || StartsWith(text, u"@DateTime(")
                || (StartsWith(text, u"@Rect(") && ArgumentCount(text, 5) == 4)
                || (StartsWith(text, u"@Size(") && ArgumentCount(text, 5) == 2)
                || (StartsWith(text, u"@Point(") && ArgumentCount(text, 6) == 2)
                || text == u"@Invalid()");
            if (!value.isText)
                return value;
        }
        // A text that itself starts with '@' is written with a second one, which is taken off
        // here.
        if (StartsWith(text, u"@@"))
            text.erase(0, 1);
    }
    value.text = std::move(text);
    return value;
}

// Works on single UTF-16 units, as UnescapedKey does on the way back: a space becomes %20, '%'
// itself %25 and U+20AC %U20AC.
void AppendEscapedKey(std::u16string_view key, std::string& out)
{
    for (const char16_t c : key) {
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'-' || c == u'.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += HexDigit(c >> 4, true);
            out += HexDigit(c & 0xF, true);
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += HexDigit((c >> shift) & 0xF, true);
        }
    }
}

void AppendHexEscape(unsigned code, std::string& out)
{
    out += "\\x";
    bool started = false;
    // Leading zeros are left out, but shift 0 always writes a digit: 0x7F gives \x7f and 0 gives
    // \x0.
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (code >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            out += HexDigit(digit, false);
            started = true;
        }
    }
}

// Always quoted, so that no comma makes a list and no space at either end is lost; a character
// escaped by its code ends at the first character that is no hex digit, so a hex digit that
// follows is escaped too.
void AppendEscapedValue(std::u16string_view text, std::string& out)
{
    out += '"';
    // Interpreted takes this extra '@' off again.
    if (StartsWith(text, u"@"))
        out += '@';
    bool escapeHexDigit = false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t c = text[index];
        // U+0001 followed by "a" becomes \x1\x61, as \x1a would be read as one character. The flag
        // stays set, because the output now ends in a code again.
        if (escapeHexDigit && HexValue(c) >= 0) {
            AppendHexEscape(c, out);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        default: {
            // A pair makes one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            const bool high = c >= 0xD800 && c <= 0xDBFF;
            const bool lowNext =
                index + 1 < text.size() && text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF;
            if (high && lowNext) {
                AppendUtf8Code(
                    0x10000 + ((std::uint32_t(c) - 0xD800) << 10) + (text[index + 1] - 0xDC00),
                    out);
                ++index;
            } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
                // Control characters, NUL included, and a surrogate without its pair.
                AppendHexEscape(c, out);
                escapeHexDigit = true;
            } else {
                AppendUtf8Code(c, out);
            }
        }
        }
    }
    out += '"';
}

} // namespace

// Never stops at a bad line: wellFormed turns false and the lines after it are still read. Entries
// before the first header go under the empty section, as those of [General] do.
SettingsTextRead ParseSettingsText(std::string_view bytes)
{
    SettingsTextRead read;
    // A UTF-8 byte order mark would otherwise hide a first '[' or become part of the first key.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // Sections are taken in the order of their names, each in the order of its lines: where two
    // give one key, the later wins, as QSettings has it.
    std::map<std::u16string, std::vector<std::pair<std::u16string, SettingsTextValue>>> sections;
    // Either empty or the section's name with a '/' at its end, so that it can go before a key as
    // it is.
    std::u16string section;
    std::size_t position = 0;
    TextLine line;
    while (NextLine(bytes, position, line)) {
        const std::string_view text = bytes.substr(line.start, line.length);
        if (text.front() == '[') {
            std::size_t close = text.find(']');
            if (close == std::string_view::npos) {
                read.wellFormed = false;
                close = text.size();
            }
            const std::string_view name = Trimmed(text.substr(1, close - 1));
            if (EqualsIgnoringAsciiCase(name, "general")) {
                section.clear();
            } else {
                // [%General] names a real section called General: the '%' goes, the spelling
                // stays, and its keys begin with "General/".
                if (EqualsIgnoringAsciiCase(name, "%general")) {
                    section.clear();
                    for (const char c : name.substr(1))
                        section += char16_t(static_cast<unsigned char>(c));
                } else {
                    section = UnescapedKey(name);
                }
                section += u'/';
            }
            continue;
        }
        if (line.equals == std::string_view::npos) {
            if (text.front() != ';')
                read.wellFormed = false;
            continue;
        }
        const std::size_t equals = line.equals - line.start;
        bool isList = false;
        std::u16string value = UnescapedValue(text.substr(equals + 1), isList);
        SettingsTextValue taken;
        if (isList)
            taken.isText = false;
        else
            taken = Interpreted(std::move(value));
        sections[section].emplace_back(
            section + UnescapedKey(Trimmed(text.substr(0, equals))), std::move(taken));
    }
    // b\c=1 under [a] and c=2 under [a\b] both give the key a/b/c; "a/" sorts before "a/b/", so 2
    // wins whichever section comes first in the text.
    for (auto& [name, entries] : sections)
        for (auto& [key, value] : entries)
            read.values[key] = std::move(value);
    return read;
}

std::string FormatSettingsText(const std::map<std::u16string, std::u16string>& values)
{
    std::map<std::u16string, std::vector<std::pair<std::u16string_view, std::u16string_view>>>
        sections;
    for (const auto& [key, value] : values) {
        // Only the first '/' splits off a section: a/b/c goes under [a] as b\c.
        const std::size_t slash = key.find(u'/');
        const std::u16string_view path(key);
        if (slash == std::u16string::npos)
            sections[std::u16string()].emplace_back(path, value);
        else
            sections[key.substr(0, slash)].emplace_back(path.substr(slash + 1), value);
    }
    std::string out;
    for (const auto& [name, entries] : sections) {
        if (!out.empty())
            out += '\n';
        std::string header;
        AppendEscapedKey(name, header);
        // [General] stands for keys without a section, so a section that is itself called general,
        // in whatever case, is written with a '%' in front.
        if (header.empty())
            out += "[General]\n";
        else if (EqualsIgnoringAsciiCase(header, "general"))
            out += "[%" + header + "]\n";
        else
            out += '[' + header + "]\n";
        for (const auto& [key, value] : entries) {
            AppendEscapedKey(key, out);
            out += '=';
            AppendEscapedValue(value, out);
            out += '\n';
        }
    }
    return out;
}
