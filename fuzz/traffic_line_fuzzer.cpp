// The traffic line format in all three modes: every line, stamped or not, reads back to the input
// bytes by the one decoding rule the README gives for the view and the log; in Text mode each
// byte's token also matches a small reference.
#include "FuzzCheck.h"
#include "conversions/TrafficLine.h"
#include "tests/support/TrafficLineDecoder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string TextToken(std::uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    if (byte == 0x0D)
        return "[cr]";
    if (byte == 0x0A)
        return "[lf]";
    if (byte >= 0x20 && byte <= 0x7A && byte != '[')
        return std::string(1, char(byte));
    return std::string { '{', digits[byte >> 4], digits[byte & 15], '}' };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::optional<TimeStamp> stamp;
    if (size >= 4)
        stamp = TimeStamp { data[0] % 24, data[1] % 60, data[2] % 60, (data[3] * 4) % 1000 };
    std::string line;
    for (const DisplayMode mode : { DisplayMode::Text, DisplayMode::Hex, DisplayMode::Decimal }) {
        FormatTrafficLine(bytes, mode, std::nullopt, line);
        std::vector<std::uint8_t> decoded;
        FUZZ_CHECK(DecodeTrafficLine(line, decoded));
        FUZZ_CHECK(std::equal(decoded.begin(), decoded.end(), bytes.begin(), bytes.end()));

        if (stamp) {
            const std::string unstamped = line;
            FormatTrafficLine(bytes, mode, stamp, line);
            FUZZ_CHECK(line.size() == 13 + unstamped.size()
                && line.compare(13, std::string::npos, unstamped) == 0);
            FUZZ_CHECK(line[2] == ':' && line[5] == ':' && line[8] == '.' && line[12] == ' ');
        }
    }

    FormatTrafficLine(bytes, DisplayMode::Text, std::nullopt, line);
    std::string expected;
    for (const std::uint8_t byte : bytes)
        expected += TextToken(byte);
    FUZZ_CHECK(line == expected);
    return 0;
}
