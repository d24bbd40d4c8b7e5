#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Reads a traffic line as the view or the log shows it (without the view's time stamp or the
// log's entry start) back to its bytes, by the rule the README gives: "[cr]" is 0D, "[lf]" 0A,
// "{XX}" the byte XX in hexadecimal, "[N]" the byte N in decimal, and any other character its own
// byte. One rule serves Text, Hex and Decimal lines alike. Appends the bytes to bytes; false when
// the line holds what the program never writes: a token cut short or malformed, lowercase hex, a
// decimal of more than three digits, with a leading zero or beyond 255, or a character outside
// printable ASCII.
bool DecodeTrafficLine(std::string_view line, std::vector<std::uint8_t>& bytes);
