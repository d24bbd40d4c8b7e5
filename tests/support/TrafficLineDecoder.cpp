/*
 * Turns a shown traffic line back into bytes by taking one token at a time off its front. Each
 * branch appends one byte and sets how many characters it used up. The first token that fits no
 * form ends the decoding, and the bytes appended before it stay in the caller's vector.
 */
#include "TrafficLineDecoder.h"

namespace {

int UppercaseHexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

bool IsDigit(char character) { return character >= '0' && character <= '9'; }

// Reads "[N]" at the start of token: N of one to three digits, no leading zero, at most 255.
// Returns the token's length, or 0 when it is none.
std::size_t ReadDecimalToken(std::string_view token, std::uint8_t& byte)
{
    std::size_t digits = 0;
    unsigned value = 0;
    // Stops after three digits, so value cannot pass 999 and a fourth digit then fails the check
    // for the closing bracket.
    while (digits < 3 && 1 + digits < token.size() && IsDigit(token[1 + digits]))
        value = value * 10 + unsigned(token[1 + digits++] - '0');
    const bool closed = 1 + digits < token.size() && token[1 + digits] == ']';
    // "[0]" passes and gives 0 with length 3, while "[]", "[007]" and "[256]" are refused.
    if (digits == 0 || !closed || (digits > 1 && token[1] == '0') || value > 255)
        return 0;
    byte = std::uint8_t(value);
    return digits + 2;
}

} // namespace

bool DecodeTrafficLine(std::string_view line, std::vector<std::uint8_t>& bytes)
{
    while (!line.empty()) {
        std::size_t length = 1;
        // Tested before the general '[' branch, which would refuse these two names for having no
        // digits.
        if (line.starts_with("[cr]") || line.starts_with("[lf]")) {
            bytes.push_back(line[1] == 'c' ? 0x0D : 0x0A);
            length = 4;
        } else if (line[0] == '[') {
            std::uint8_t byte = 0;
            length = ReadDecimalToken(line, byte);
            if (length == 0)
                return false;
            bytes.push_back(byte);
        } else if (line[0] == '{') {
            // A token shorter than four characters yields -1 here, which also keeps line[3] below
            // from being read past the end. "{1F}" gives 1 * 16 + 15 = 31.
            const int high = line.size() >= 4 ? UppercaseHexValue(line[1]) : -1;
            const int low = line.size() >= 4 ? UppercaseHexValue(line[2]) : -1;
            if (high < 0 || low < 0 || line[3] != '}')
                return false;
            bytes.push_back(std::uint8_t(high * 16 + low));
            length = 4;
        } else if (line[0] >= 0x20 && line[0] <= 0x7E) {
            bytes.push_back(std::uint8_t(line[0]));
        } else {
            return false;
        }
        line.remove_prefix(length);
    }
    return true;
}
