#pragma once

#include "conversions/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Typed text to message bytes. Each character of the text is one byte (Latin-1). Braces hold bytes
// in hexadecimal, square brackets bytes in decimal; there is no escape and groups do not nest.
// "[cr]" and "[lf]" (in any case, nothing else between the brackets) are CR and LF, as the traffic
// view shows them.

// A rule the encoder applied that the text itself does not show: what the user typed and what goes
// on the wire differ there.
struct SendTextNote
{
    enum class Kind {
        // A group still open at the end: it and everything after it give no bytes. text: "[" or
        // "{".
        UnclosedGroup,
        // The last digit of a hexadecimal group with an odd number of them. text: the digit.
        OddHexDigit,
        // A character of a hexadecimal group that pairs like a digit and counts as 0. text: it.
        NotHexDigit,
        // A letter or other character above "f" in a hexadecimal group: skipped. text: it.
        SkippedInHexGroup,
        // A run of more than three decimal digits, cut after every third. text: the run.
        DigitsSplit,
        // A decimal number from 256 up: its value modulo 256 is sent. text: the number; byte: sent.
        ValueWrapped,
        // A closed group without a digit (nor a character that pairs as one in a hexadecimal
        // group) that is no shorthand either: it sends nothing. text: the group with its brackets.
        GroupWithoutNumber,
    };
    Kind kind;
    // Where the character or run concerned starts in the text, counting from 1.
    std::size_t position = 0;
    std::string text;
    std::uint8_t byte = 0;
};

// The notes of one encoding, in the order of the text. A text of megabytes may hold a note at
// nearly every character: only the first Limit are kept, the rest only counted.
class SendTextNotes
{
public:
    static constexpr std::size_t Limit = 32;

    void Clear();
    void Add(SendTextNote::Kind kind, std::size_t position, std::string_view text,
        std::uint8_t byte = 0);
    const std::vector<SendTextNote>& Kept() const { return kept; }
    std::size_t Count() const { return count; }

private:
    std::vector<SendTextNote> kept;
    std::size_t count = 0;
};

// The note in words, in UTF-8, such as "unclosed '[' at 7: nothing after it is sent".
std::string DescribeSendTextNote(const SendTextNote& note);

// Two digit characters to one byte; a character that is no hexadecimal digit counts as 0.
std::uint8_t HexPairToByte(char high, char low);

// One hexadecimal group into hexBuf (replacing its contents).
void ParseHex(std::string_view group, ByteBuffer& hexBuf);

// One decimal group into decBuf (replacing its contents).
void ParseDecimal(std::string_view group, ByteBuffer& decBuf);

// The whole text into sendBuf (replacing its contents); hexBuf and decBuf are the group scratch
// buffers, reused between calls so that encoding allocates nothing once they have grown. With
// notes, they are cleared and then told every rule applied that the text does not show; the bytes
// are the same either way.
void ParseSendText(std::string_view text, ByteBuffer& sendBuf, ByteBuffer& hexBuf,
    ByteBuffer& decBuf, SendTextNotes* notes = nullptr);
