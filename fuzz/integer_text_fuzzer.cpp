// The integer text rule against a reference written from the rule's wording.
#include "FuzzCheck.h"
#include "conversions/IntegerText.h"

#include <cctype>
#include <string>

namespace {

// Only leading spaces are skipped; a trailing one fails the digit check. An empty result means the
// text is refused.
std::optional<std::int32_t> Reference(std::string text)
{
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::nullopt;
    text = text.substr(start);
    int base = 10;
    std::size_t prefix = 0;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        base = 16;
        prefix = 2;
    } else if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') {
        base = 16;
        prefix = 1;
    }
    bool negative = false;
    // A sign counts only in decimal: "-0x10" is taken as decimal and refused at its x, "$-1" at
    // its minus.
    if (base == 10 && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        prefix = 1;
    }
    const std::string digits = text.substr(prefix);
    // A prefix or sign with nothing after it, such as "0x" or "-", is no number.
    if (digits.empty())
        return std::nullopt;
    for (const char digit : digits)
        if (base == 10 ? !std::isdigit(static_cast<unsigned char>(digit))
                       : !std::isxdigit(static_cast<unsigned char>(digit)))
            return std::nullopt;
    // Leading zeros do not count towards the size.
    const std::size_t significant = digits.find_first_not_of('0');
    const std::string value = significant == std::string::npos ? "0" : digits.substr(significant);
    if (base == 16) {
        // Eight hexadecimal digits fill the 32 bits and are taken as a bit pattern, so "FFFFFFFF"
        // gives -1.
        if (value.size() > 8)
            return std::nullopt;
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(std::stoull(value, nullptr, 16)));
    }
    // Ten digits are enough for any 32-bit value, and the bound keeps std::stoll from throwing on
    // a longer text.
    if (value.size() > 10)
        return std::nullopt;
    const long long magnitude = std::stoll(value);
    // The sign is applied in 64 bits, before the range check, so that "-2147483648" is accepted
    // while "2147483648" is refused.
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(ParseInteger(text) == Reference(text));
    return 0;
}
