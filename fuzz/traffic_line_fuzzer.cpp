// The traffic line format in all three modes: Hex and Decimal lines parse back to the input bytes;
// in Text mode each byte's token matches a small reference.
#include "FuzzCheck.h"
#include "conversions/TrafficLine.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

int HexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Parses a Hex- or Decimal-mode line (no stamp) back into bytes; false when it is malformed.
bool ParseBack(const std::string& line, std::vector<std::uint8_t>& bytes)
{
    std::size_t index = 0;
    while (index < line.size()) {
        if (line.compare(index, 4, "[cr]") == 0) {
            bytes.push_back(0x0D);
            index += 4;
        } else if (line.compare(index, 4, "[lf]") == 0) {
            bytes.push_back(0x0A);
            index += 4;
        } else if (line[index] == '{') {
            if (index + 3 >= line.size() || line[index + 3] != '}')
                return false;
            const int high = HexValue(line[index + 1]), low = HexValue(line[index + 2]);
            if (high < 0 || low < 0)
                return false;
            bytes.push_back(std::uint8_t(high * 16 + low));
            index += 4;
        } else if (line[index] == '[') {
            const std::size_t close = line.find(']', index);
            if (close == std::string::npos || close == index + 1 || close > index + 4)
                return false;
            const std::string digits = line.substr(index + 1, close - index - 1);
            if (digits.size() > 1 && digits[0] == '0')
                return false;
            int value = 0;
            for (const char digit : digits) {
                if (digit < '0' || digit > '9')
                    return false;
                value = value * 10 + (digit - '0');
            }
            if (value > 255)
                return false;
            bytes.push_back(std::uint8_t(value));
            index = close + 1;
        } else {
            return false;
        }
    }
    return true;
}

std::string TextToken(std::uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    if (byte == 0x0D)
        return "[cr]";
    if (byte == 0x0A)
        return "[lf]";
    if (byte >= 0x20 && byte <= 0x7A)
        return std::string(1, char(byte));
    return std::string { '{', digits[byte >> 4], digits[byte & 15], '}' };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::string line;
    for (const DisplayMode mode : { DisplayMode::Hex, DisplayMode::Decimal }) {
        FormatTrafficLine(bytes, mode, std::nullopt, line);
        std::vector<std::uint8_t> parsed;
        FUZZ_CHECK(ParseBack(line, parsed));
        FUZZ_CHECK(parsed.size() == size && std::equal(parsed.begin(), parsed.end(), data));
    }

    FormatTrafficLine(bytes, DisplayMode::Text, std::nullopt, line);
    std::string expected;
    for (const std::uint8_t byte : bytes)
        expected += TextToken(byte);
    FUZZ_CHECK(line == expected);

    if (size >= 4) {
        const TimeStamp stamp { data[0] % 24, data[1] % 60, data[2] % 60, (data[3] * 4) % 1000 };
        FormatTrafficLine(bytes, DisplayMode::Text, stamp, line);
        FUZZ_CHECK(line.size() == 13 + expected.size()
            && line.compare(13, std::string::npos, expected) == 0);
        FUZZ_CHECK(line[2] == ':' && line[5] == ':' && line[8] == '.' && line[12] == ' ');
    }
    return 0;
}
