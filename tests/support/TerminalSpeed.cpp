#include "TerminalSpeed.h"

// The kernel's termios2 and glibc's termios share names: this file sees only the kernel's.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

int TerminalSpeed(int descriptor)
{
    termios2 settings {};
    if (::ioctl(descriptor, TCGETS2, &settings) != 0)
        return -1;
    return static_cast<int>(settings.c_ospeed);
}
