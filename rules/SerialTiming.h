#pragma once

#include <cstdint>

// How long one character takes on an asynchronous serial line: a start bit, the data bits, the
// parity bit when there is one and the stop bits, rounded up to whole microseconds. A rate that is
// not positive gives 0.
constexpr std::int64_t CharacterTimeMicroseconds(
    std::int64_t baudRate, int dataBits, bool parity, int stopBits)
{
    if (baudRate <= 0)
        return 0;
    const std::int64_t bits = 1 + dataBits + (parity ? 1 : 0) + stopBits;
    return (bits * 1'000'000 + baudRate - 1) / baudRate;
}
