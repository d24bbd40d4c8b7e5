#pragma once

#include <cstdint>
#include <string>

// The line errors a serial driver has counted since it was loaded.
struct LineErrorCounts
{
    std::uint32_t overrun = 0;
    std::uint32_t framing = 0;
    std::uint32_t parity = 0;
    std::uint32_t bufferOverrun = 0;
};

// The errors counted since atOpen, as the status bar shows them. The driver's counters are 32 bits
// wide and wrap, so a count below its start has wrapped, not gone down.
std::string DescribeLineErrors(const LineErrorCounts& now, const LineErrorCounts& atOpen);
