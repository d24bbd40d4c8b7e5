/*
 * Asks the driver through ioctl and turns a negative descriptor or a refused request into nothing.
 */
#include "links/ModemLines.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

std::optional<ModemLineState> ReadModemLines(int descriptor)
{
    int lines = 0;
    if (descriptor < 0 || ::ioctl(descriptor, TIOCMGET, &lines) != 0)
        return std::nullopt;
    // TIOCM_CAR is carrier detect, hence dcd. With only TIOCM_CTS and TIOCM_CAR set, the result is
    // true, false, true, false.
    return ModemLineState { (lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0,
        (lines & TIOCM_CAR) != 0, (lines & TIOCM_RNG) != 0 };
}

std::optional<LineErrorCounts> ReadLineErrorCounts(int descriptor)
{
    serial_icounter_struct counters {};
    if (descriptor < 0 || ::ioctl(descriptor, TIOCGICOUNT, &counters) != 0)
        return std::nullopt;
    return LineErrorCounts { std::uint32_t(counters.overrun), std::uint32_t(counters.frame),
        std::uint32_t(counters.parity), std::uint32_t(counters.buf_overrun) };
}
