#pragma once

// One hexadecimal digit, both ways: the value of a digit of either case, -1 for a character that
// is none; and the uppercase digit of a value from 0 to 15.
constexpr int HexDigitValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return -1;
}

constexpr char UppercaseHexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0x0F]; }
