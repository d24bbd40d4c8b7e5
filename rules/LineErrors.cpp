/*
 * Formats how far each of the driver's counters has moved since the port was opened.
 */
#include "rules/LineErrors.h"

std::string DescribeLineErrors(const LineErrorCounts& now, const LineErrorCounts& atOpen)
{
    // Unsigned subtraction counts across a wrap.
    const auto since = [](std::uint32_t count, std::uint32_t start) {
        // A start of 4294967295 and a count of 2 give 3.
        return std::to_string(std::uint32_t(count - start));
    };
    return "overrun " + since(now.overrun, atOpen.overrun) + " · framing "
        + since(now.framing, atOpen.framing) + " · parity " + since(now.parity, atOpen.parity)
        + " · buffer overrun " + since(now.bufferOverrun, atOpen.bufferOverrun);
}
