#pragma once

#include "rules/LineErrors.h"

#include <optional>

// The modem status lines a serial driver reports.
struct ModemLineState
{
    bool cts = false;
    bool dsr = false;
    bool dcd = false;
    bool ri = false;

    bool operator==(const ModemLineState&) const = default;
};

// The lines as they stand now; nothing for a line that has none (a pseudo-terminal).
std::optional<ModemLineState> ReadModemLines(int descriptor);
// The driver's line error counters; nothing where the driver keeps none.
std::optional<LineErrorCounts> ReadLineErrorCounts(int descriptor);
