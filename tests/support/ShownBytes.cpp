#include "ShownBytes.h"

#include <charconv>

namespace {

int HexDigit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

} // namespace

void ShownBytes::Decode(std::string_view line, std::size_t skip)
{
    if (line.size() < skip) {
        malformed = true;
        return;
    }
    line.remove_prefix(skip);
    std::uint8_t bytes[1024];
    std::size_t length = 0;
    for (std::size_t index = 0; index < line.size() && !malformed;) {
        if (length == sizeof bytes) {
            malformed = true;
            break;
        }
        const std::string_view rest = line.substr(index);
        if (rest.starts_with("[cr]") || rest.starts_with("[lf]")) {
            bytes[length++] = rest[1] == 'c' ? 0x0D : 0x0A;
            index += 4;
        } else if (rest[0] == '{') {
            const int high = rest.size() >= 4 ? HexDigit(rest[1]) : -1;
            const int low = rest.size() >= 4 ? HexDigit(rest[2]) : -1;
            malformed = high < 0 || low < 0 || rest[3] != '}';
            bytes[length++] = std::uint8_t(high * 16 + low);
            index += 4;
        } else if (rest[0] == '[' && !textMode) {
            const std::size_t close = rest.find(']');
            unsigned value = 256;
            if (close != std::string_view::npos)
                std::from_chars(rest.data() + 1, rest.data() + close, value);
            malformed = value > 255;
            bytes[length++] = std::uint8_t(value);
            index += close + 1;
        } else {
            bytes[length++] = std::uint8_t(rest[0]);
            ++index;
        }
    }
    hash = ContinueHash(hash, bytes, length);
    count += qint64(length);
}
