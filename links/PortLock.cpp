#include "links/PortLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Never waits: a port that is taken is refused at once.
int TryLock(int descriptor) { return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

} // namespace

PortLockClaim::PortLockClaim(const std::string& path)
{
    // Without a descriptor of its own (a path that does not open), the port's open says why, and
    // the port's descriptor asks for the lock alone.
    descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return;
    const int error = TryLock(descriptor);
    taken = error == EWOULDBLOCK;
}

PortLockClaim::~PortLockClaim()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

int PortLockClaim::HandOver(int portDescriptor)
{
    // Two descriptors of one process exclude each other too: the claim lets go first.
    if (descriptor >= 0)
        ::flock(descriptor, LOCK_UN);
    const int error = TryLock(portDescriptor);
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    return error;
}

void ReleasePortLock(int portDescriptor)
{
    if (portDescriptor >= 0)
        ::flock(portDescriptor, LOCK_UN);
}

bool SharePort(int portDescriptor) { return ::ioctl(portDescriptor, TIOCNXCL) == 0; }
