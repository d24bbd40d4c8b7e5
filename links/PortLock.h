#pragma once

#include <string>

// The whole-file lock (flock) that Linux programs take to keep a serial port to themselves.
// QSerialPort's lock file is seen only by programs that look for that file, and the exclusive mode
// it sets (TIOCEXCL) does not keep root out: the lock is what the others go by.
//
// A claim asks for the lock on a descriptor of its own before the port is opened, so that a port
// another program holds is refused before its line settings are touched even for a moment. It
// keeps the device open until the port's own descriptor takes the lock over, so that letting go
// of it never closes the device, which would drop DTR between two opens.
class PortLockClaim
{
public:
    explicit PortLockClaim(const std::string& path);
    ~PortLockClaim();
    PortLockClaim(const PortLockClaim&) = delete;
    PortLockClaim& operator=(const PortLockClaim&) = delete;

    // Another program holds the port's lock.
    bool Taken() const { return taken; }
    // Moves the lock to the port's descriptor and lets go of the claim's own. Gives 0, or the
    // system's error number: EWOULDBLOCK when another program took the lock in between.
    int HandOver(int portDescriptor);

private:
    int descriptor = -1;
    bool taken = false;
};

// Lets go of the port's lock before it is closed: a copy of the descriptor that a child process
// inherited would otherwise hold it on after the close.
void ReleasePortLock(int portDescriptor);

// Lets other programs open the port too: ends the exclusive mode that QSerialPort sets at open.
bool SharePort(int portDescriptor);
