/*
 * Reads a 32-bit integer from typed text, in decimal or hexadecimal. ParseInteger drops leading
 * spaces and picks the base by the prefix, and a helper for that base reads the rest. Both helpers
 * give up at the first character that is no digit, so "12 " is invalid.
 */
#include "conversions/IntegerText.h"

#include "conversions/HexDigits.h"

namespace {

std::optional<std::int32_t> ParseHexadecimalDigits(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char character : digits) {
        const int digit = HexDigitValue(character);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so the 64-bit value can't wrap however long the text is, and
        // leading zeros do no harm.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> ParseDecimalDigits(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // One beyond the largest magnitude keeps the loop free of overflow.
    constexpr std::int64_t limit = std::int64_t { 1 } << 31;
    std::int64_t magnitude = 0;
    for (char character : text) {
        if (character < '0' || character > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (character - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // 2147483648 passes the loop, as it is valid with a minus sign; without one it is refused
    // here.
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // Only the decimal branch takes a sign, so "-0x10" and "$-1" are both invalid.
    if (text.starts_with("0x") || text.starts_with("0X"))
        return ParseHexadecimalDigits(text.substr(2));
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return ParseHexadecimalDigits(text.substr(1));
    return ParseDecimalDigits(text);
}
