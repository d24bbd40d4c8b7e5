#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The one rule every integer field uses: leading spaces, then either an optional sign and decimal
// digits, or a "$", "x", "X", "0x" or "0X" prefix and hexadecimal digits. Anything else is invalid,
// and so is a decimal value outside the 32-bit signed range. Hexadecimal text is a 32-bit pattern:
// "$FFFFFFFF" is -1, and more than 32 bits is invalid.
std::optional<std::int32_t> ParseInteger(std::string_view text);
