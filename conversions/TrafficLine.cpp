/*
 * Turns traffic bytes, notes and time stamps into the characters the view shows, written into a
 * string the caller owns. FormatTrafficLine and FormatNoteLine clear that string first and then
 * add stamp and content; the Append functions only add to its end, so that columns can be put
 * together in order. AppendTrafficTokens makes the tokens for all three display modes.
 */
#include "conversions/TrafficLine.h"

#include "conversions/HexDigits.h"

#include <algorithm>

namespace {

// Fills the digits from the right, so 7 in width 3 gives "007", and digits beyond the width are
// lost. value must not be negative, and width must be at most 3, the size of the buffer.
void AppendPadded(std::string& line, int value, int width)
{
    char digits[3] = { '0', '0', '0' };
    for (int index = width - 1; index >= 0; --index) {
        digits[index] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    line.append(digits, static_cast<std::size_t>(width));
}

void AppendHexToken(std::string& line, std::uint8_t byte)
{
    const char token[4] = { '{', UppercaseHexDigit(byte >> 4), UppercaseHexDigit(byte), '}' };
    line.append(token, sizeof token);
}

void AppendDecimalToken(std::string& line, std::uint8_t byte)
{
    char token[5];
    std::size_t length = 0;
    token[length++] = '[';
    if (byte >= 100)
        token[length++] = static_cast<char>('0' + byte / 100);
    // Tests the whole byte, not the tens digit, so that 105 keeps its middle zero as "[105]",
    // while 5 gives "[5]".
    if (byte >= 10)
        token[length++] = static_cast<char>('0' + byte / 10 % 10);
    token[length++] = static_cast<char>('0' + byte % 10);
    token[length++] = ']';
    line.append(token, length);
}

void AppendStamp(std::string& line, const std::optional<TimeStamp>& stamp)
{
    if (stamp)
        AppendTimeStamp(*stamp, line);
}

} // namespace

// Thirteen characters in all, the same as StampColumnWidth, so a time of day and an elapsed time
// fill the same column.
void AppendTimeStamp(const TimeStamp& time, std::string& line)
{
    AppendPadded(line, time.hours, 2);
    line.push_back(':');
    AppendPadded(line, time.minutes, 2);
    line.push_back(':');
    AppendPadded(line, time.seconds, 2);
    line.push_back('.');
    AppendPadded(line, time.milliseconds, 3);
    line.push_back(' ');
}

void AppendElapsedStamp(std::int32_t milliseconds, std::string& line)
{
    constexpr std::size_t width = StampColumnWidth - 1;
    if (milliseconds == NoElapsed) {
        line.append(StampColumnWidth, ' ');
        return;
    }
    const std::int64_t value = milliseconds;
    const std::uint64_t magnitude = std::uint64_t(value < 0 ? -value : value);
    // Beyond 9,999,999 ms the milliseconds say nothing more and would overrun the column.
    const bool inSeconds = magnitude > 9'999'999;
    char digits[24];
    std::size_t length = 0;
    // Whole seconds are cut, not rounded: 10,000,999 ms shows as "+10000 s".
    std::uint64_t rest = inSeconds ? magnitude / 1000 : magnitude;
    // Digits come lowest first and are written out backwards below; the do loop gives zero its one
    // digit.
    do {
        digits[length++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    // Sign, digits and unit: 59 ms takes 1 + 2 + 3 = 6 characters and gets 6 spaces before it. The
    // longest, seven digits with " ms", takes 11 and still fits.
    const std::size_t textLength = 1 + length + (inSeconds ? 2 : 3);
    if (textLength < width)
        line.append(width - textLength, ' ');
    line.push_back(value < 0 ? '-' : '+');
    while (length > 0)
        line.push_back(digits[--length]);
    line.append(inSeconds ? " s" : " ms");
    line.push_back(' ');
}

void FormatTrafficLine(std::span<const std::uint8_t> bytes, DisplayMode mode,
    const std::optional<TimeStamp>& stamp, std::string& line)
{
    line.clear();
    AppendStamp(line, stamp);
    AppendTrafficTokens(bytes, mode, line);
}

void AppendTrafficTokens(std::span<const std::uint8_t> bytes, DisplayMode mode, std::string& line)
{
    if (mode != DisplayMode::Text) {
        for (const std::uint8_t byte : bytes) {
            if (byte == 0x0D)
                line.append("[cr]");
            else if (byte == 0x0A)
                line.append("[lf]");
            else if (mode == DisplayMode::Decimal)
                AppendDecimalToken(line, byte);
            else
                AppendHexToken(line, byte);
        }
        return;
    }
    // Text is mostly characters shown as they are: those go in a run at a time. "[" is a token, as
    // "{" is, so that a line reads back to its bytes: "[cr]" is always CR, never the characters.
    const auto shownAsItIs = [](std::uint8_t byte) {
        return byte >= 0x20 && byte <= 0x7A && byte != '[';
    };
    for (auto run = bytes.begin(); run != bytes.end();) {
        // The run is empty when a token byte comes first or straight after another; the append
        // below then adds nothing.
        const auto runEnd = std::find_if_not(run, bytes.end(), shownAsItIs);
        line.append(reinterpret_cast<const char*>(&*run), std::size_t(runEnd - run));
        // The text ended within a run, so there is no byte at runEnd to read.
        if (runEnd == bytes.end())
            break;
        const std::uint8_t byte = *runEnd;
        if (byte == 0x0D)
            line.append("[cr]");
        else if (byte == 0x0A)
            line.append("[lf]");
        else
            AppendHexToken(line, byte);
        run = runEnd + 1;
    }
}

void FormatNoteLine(std::span<const std::uint8_t> text, const std::optional<TimeStamp>& stamp,
    std::string& line, TrafficLineKind kind)
{
    line.clear();
    AppendStamp(line, stamp);
    // Any kind but Link gets the note marker.
    line.append(kind == TrafficLineKind::Link ? LinkMarker : NoteMarker);
    line.append(reinterpret_cast<const char*>(text.data()), text.size());
}
