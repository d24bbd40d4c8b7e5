#pragma once

// The speed a terminal's driver holds, in bits per second, read with TCGETS2 so that rates beyond
// the B-constants are read back as they are; -1 when it cannot be read.
int TerminalSpeed(int descriptor);
