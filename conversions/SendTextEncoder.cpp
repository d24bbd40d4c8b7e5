/*
 * Turns the send box's text into bytes: plain characters go out as they are, {..} holds
 * hexadecimal digits and [..] decimal numbers. ParseSendText walks the text once, remembers where
 * an open group began, hands its content to the matching group encoder when its closing bracket
 * comes, and appends the result to the output. When notes are asked for, they record what was
 * dropped, skipped or altered, with positions counted from 1, and DescribeSendTextNote puts each
 * into words. The bytes are the same with or without notes.
 */
#include "conversions/SendTextEncoder.h"

#include "conversions/HexDigits.h"

#include <algorithm>
#include <optional>

namespace {

// A character between '0' and 'f' that is no digit counts as 0.
int DigitValue(char character)
{
    return HexDigitValue(character) < 0 ? 0 : HexDigitValue(character);
}

bool IsDecimalDigit(char character) { return character >= '0' && character <= '9'; }

bool IsHexDigit(char character) { return HexDigitValue(character) >= 0; }

// What lies below '0' or above 'f' in a hexadecimal group never becomes part of a byte.
bool PairsInHexGroup(char character)
{
    const auto code = static_cast<unsigned char>(character);
    return code >= 0x30 && code <= 0x66;
}

char LowerCase(char character)
{
    return character >= 'A' && character <= 'Z' ? char(character - 'A' + 'a') : character;
}

// Groups do not nest: inside one, only its own closing bracket ends it. A '[' in a hexadecimal
// group is just a character that pairs and counts as 0.
enum class GroupMode { Literal, Hexadecimal, Decimal };

// The notes' positions count from 1 in the whole text; offset is where the group starts in it.
void EncodeHexGroup(
    std::string_view group, std::size_t offset, ByteBuffer& hexBuf, SendTextNotes* notes)
{
    using Kind = SendTextNote::Kind;
    hexBuf.clear();
    // The first of a pair waits here, across separators too, so {4 1} gives the one byte 0x41.
    std::size_t pendingIndex = 0;
    bool hasPending = false;
    for (std::size_t index = 0; index < group.size(); ++index) {
        const char character = group[index];
        const auto code = static_cast<unsigned char>(character);
        // Everything from '0' to 'f' pairs, even the punctuation and letters that are no digits;
        // what lies below '0' separates the digits.
        if (!PairsInHexGroup(character)) {
            // Characters below '0', such as spaces and commas, serve as separators and so get no
            // note.
            if (notes && code > 0x66)
                notes->Add(Kind::SkippedInHexGroup, offset + index + 1, group.substr(index, 1));
            continue;
        }
        if (notes && !IsHexDigit(character))
            notes->Add(Kind::NotHexDigit, offset + index + 1, group.substr(index, 1));
        if (!hasPending) {
            pendingIndex = index;
            hasPending = true;
        } else {
            hexBuf.push_back(HexPairToByte(group[pendingIndex], character));
            hasPending = false;
        }
    }
    // A first digit left without a partner gives no byte. In {0D1} the last 1 has index 2 in a
    // group at offset 1, so the note says position 4.
    if (notes && hasPending)
        notes->Add(Kind::OddHexDigit, offset + pendingIndex + 1, group.substr(pendingIndex, 1));
}

void EncodeDecimalGroup(
    std::string_view group, std::size_t offset, ByteBuffer& decBuf, SendTextNotes* notes)
{
    using Kind = SendTextNote::Kind;
    decBuf.clear();
    unsigned value = 0;
    int digits = 0;
    // digits starts over after each byte, while the run goes on until a character that is no
    // digit; that is how a split run is noticed.
    std::size_t runStart = 0;
    std::size_t runLength = 0;
    for (std::size_t index = 0; index < group.size(); ++index) {
        const char character = group[index];
        const bool isDigit = IsDecimalDigit(character);
        if (isDigit) {
            value = value * 10 + static_cast<unsigned>(character - '0');
            ++digits;
            if (runLength++ == 0)
                runStart = index;
        }
        const bool isLast = index + 1 == group.size();
        // A number ends at a non-digit, at its third digit or with the group: [13,10] gives 13 and
        // 10, but [1310] gives 131 and 0.
        if ((!isDigit || digits >= 3 || isLast) && digits > 0) {
            // Three digits reach 999 at most, so value cannot overflow; 300 becomes 44.
            const auto byte = static_cast<std::uint8_t>(value % 256);
            decBuf.push_back(byte);
            if (notes && value > 255) {
                const std::size_t tokenStart = index + 1 - std::size_t(digits) - !isDigit;
                notes->Add(Kind::ValueWrapped, offset + tokenStart + 1,
                    group.substr(tokenStart, std::size_t(digits)), byte);
            }
            value = 0;
            digits = 0;
        }
        if (!isDigit || isLast) {
            if (notes && runLength > 3)
                notes->Add(
                    Kind::DigitsSplit, offset + runStart + 1, group.substr(runStart, runLength));
            runLength = 0;
        }
    }
}

// Takes the byte as a code point up to U+00FF, so two bytes are enough: 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, unsigned char character)
{
    if (character < 0x80) {
        out += char(character);
    } else {
        out += char(0xC0 | (character >> 6));
        out += char(0x80 | (character & 0x3F));
    }
}

// Left out are the control characters, both spaces (0x20 and the no-break 0xA0) and the soft
// hyphen 0xAD, which a reader could not make out between quotes.
bool ShowsAsItself(unsigned char character)
{
    return (character > 0x20 && character < 0x7F) || (character > 0xA0 && character != 0xAD);
}

// A character as the user sees it: quoted when it shows, by its code when it does not.
std::string Shown(std::string_view text)
{
    const auto character = static_cast<unsigned char>(text.empty() ? 0 : text.front());
    if (ShowsAsItself(character)) {
        std::string out = "'";
        AppendUtf8(out, character);
        return out + "'";
    }
    return std::string("U+00") + UppercaseHexDigit(character >> 4) + UppercaseHexDigit(character);
}

// A group as the user sees it, quoted, its characters that do not show as spaces; a long one is cut
// short before its closing bracket, so that the note stays one short line.
std::string ShownGroup(std::string_view group)
{
    constexpr std::size_t LongestShown = 16;
    const bool cut = group.size() > LongestShown;
    // Fourteen characters, the ellipsis and the closing bracket make sixteen again.
    const std::string_view head = cut ? group.substr(0, LongestShown - 2) : group;
    std::string out = "'";
    for (const char character : head) {
        const auto code = static_cast<unsigned char>(character);
        AppendUtf8(out, ShowsAsItself(code) ? code : ' ');
    }
    if (cut)
        out += std::string("\u2026") + group.back();
    return out + "'";
}

// What the user may have meant by a decimal group without a number, such as "[cr]": the traffic
// view writes CR and LF so, but the send box takes bytes only as numbers.
std::string ShorthandHint(std::string_view group)
{
    if (group.front() != '[')
        return {};
    std::string letters;
    // Only letters are compared, in lower case, so [CR] and [<cr>] get the hint as well.
    for (const char character : group)
        if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z'))
            letters += LowerCase(character);
    if (letters == "cr")
        return " (CR is {0D} or [13])";
    if (letters == "lf")
        return " (LF is {0A} or [10])";
    return {};
}

} // namespace

void SendTextNotes::Clear()
{
    kept.clear();
    count = 0;
}

void SendTextNotes::Add(
    SendTextNote::Kind kind, std::size_t position, std::string_view text, std::uint8_t byte)
{
    // Notes beyond Limit are counted too, so count may exceed the number kept.
    ++count;
    if (kept.size() < Limit)
        kept.push_back(SendTextNote { kind, position, std::string(text), byte });
}

std::string DescribeSendTextNote(const SendTextNote& note)
{
    using Kind = SendTextNote::Kind;
    const std::string at = " at " + std::to_string(note.position);
    switch (note.kind) {
    case Kind::UnclosedGroup:
        return "unclosed " + Shown(note.text) + at + ": nothing after it is sent";
    case Kind::OddHexDigit:
        return "odd hex digit " + Shown(note.text) + at + " dropped";
    case Kind::NotHexDigit:
        return Shown(note.text) + at + " is no hex digit: it counts as 0";
    case Kind::SkippedInHexGroup:
        return Shown(note.text) + at + " is no hex digit: skipped";
    case Kind::DigitsSplit: {
        std::string parts;
        // Cuts in threes as EncodeDecimalGroup does: 1234567 reads "123, 456 and 7".
        for (std::size_t start = 0; start < note.text.size(); start += 3) {
            if (start > 0)
                parts += start + 3 >= note.text.size() ? " and " : ", ";
            parts += note.text.substr(start, 3);
        }
        return note.text + at + " split into " + parts;
    }
    case Kind::ValueWrapped:
        return note.text + at + " wraps to " + std::to_string(note.byte);
    case Kind::GroupWithoutNumber:
        return ShownGroup(note.text) + at
            + (note.text.front() == '[' ? " holds no number" : " holds no hex digit")
            + ": nothing is sent for it" + ShorthandHint(note.text);
    }
    return {};
}

std::uint8_t HexPairToByte(char high, char low)
{
    // A character that is no digit adds 0 in its place, so G1 gives 0x01.
    return static_cast<std::uint8_t>(DigitValue(high) * 16 + DigitValue(low));
}

void ParseHex(std::string_view group, ByteBuffer& hexBuf)
{
    EncodeHexGroup(group, 0, hexBuf, nullptr);
}

void ParseDecimal(std::string_view group, ByteBuffer& decBuf)
{
    EncodeDecimalGroup(group, 0, decBuf, nullptr);
}

// sendBuf is replaced, not added to. hexBuf and decBuf are scratch space that each group of their
// kind overwrites, so a caller can reuse their memory from call to call; notes may be null.
void ParseSendText(std::string_view text, ByteBuffer& sendBuf, ByteBuffer& hexBuf,
    ByteBuffer& decBuf, SendTextNotes* notes)
{
    sendBuf.clear();
    if (notes)
        notes->Clear();
    GroupMode mode = GroupMode::Literal;
    std::size_t groupStart = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        switch (mode) {
        case GroupMode::Literal:
            // A closing bracket with no group open is sent as an ordinary byte.
            if (character == '[' || character == '{') {
                mode = character == '[' ? GroupMode::Decimal : GroupMode::Hexadecimal;
                // The index after the bracket is also the bracket's own position counted from 1,
                // which is why notes about the whole group take groupStart as it is.
                groupStart = index + 1;
            } else {
                sendBuf.push_back(static_cast<std::uint8_t>(character));
            }
            break;
        case GroupMode::Hexadecimal:
            if (character == '}') {
                mode = GroupMode::Literal;
                const std::string_view group = text.substr(groupStart, index - groupStart);
                EncodeHexGroup(group, groupStart, hexBuf, notes);
                sendBuf.insert(sendBuf.end(), hexBuf.begin(), hexBuf.end());
                // A lone digit as in {5} gives no byte either, but already has its odd-digit note;
                // {} and {xyz} hold no character that pairs and are noted here.
                if (notes && hexBuf.empty()
                    && std::none_of(group.begin(), group.end(), PairsInHexGroup))
                    notes->Add(SendTextNote::Kind::GroupWithoutNumber, groupStart,
                        text.substr(groupStart - 1, group.size() + 2));
            }
            break;
        case GroupMode::Decimal:
            if (character == ']') {
                mode = GroupMode::Literal;
                const std::string_view group = text.substr(groupStart, index - groupStart);
                EncodeDecimalGroup(group, groupStart, decBuf, notes);
                sendBuf.insert(sendBuf.end(), decBuf.begin(), decBuf.end());
                // Without a digit a group gives no byte, and no other note says why.
                if (notes && decBuf.empty())
                    notes->Add(SendTextNote::Kind::GroupWithoutNumber, groupStart,
                        text.substr(groupStart - 1, group.size() + 2));
            }
            break;
        }
    }
    // A group still open when the text ends produces nothing.
    if (notes && mode != GroupMode::Literal)
        notes->Add(SendTextNote::Kind::UnclosedGroup, groupStart, text.substr(groupStart - 1, 1));
}
