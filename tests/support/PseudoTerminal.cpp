/*
 * Provides a pseudo-terminal pair, a second process that claims a line, and a guard that takes a
 * capability from the calling thread. Write and ReadAtLeast do not block on the master: when it
 * has no room or no data they run the Qt event loop briefly, so that code on the same thread can
 * do its side. The guard complements the holder, since TIOCEXCL does not keep out a thread with
 * CAP_SYS_ADMIN.
 */
#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        master = slave = -1;
        return;
    }
    // The master is raw too, so the test sees exactly the bytes the tester wrote.
    termios settings {};
    ::tcgetattr(master, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(master, TCSANOW, &settings);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The slave stays open here as well, so that the master does not see a hang-up when the tester
    // closes its own descriptor.
    slavePath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    CloseMaster();
    if (slave >= 0)
        ::close(slave);
}

bool PseudoTerminal::Write(const QByteArray& bytes)
{
    qsizetype written = 0;
    QDeadlineTimer deadline(5000);
    while (written < bytes.size() && !deadline.hasExpired()) {
        const ssize_t result = ::write(master, bytes.constData() + written, bytes.size() - written);
        if (result > 0) {
            written += result;
        } else if (result < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            // Let the tester drain the line before writing more.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // False after 5 seconds without finishing; the bytes written by then have still gone out.
    return written == bytes.size();
}

QByteArray PseudoTerminal::ReadAtLeast(int expected, int timeoutMs)
{
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    char buffer[4096];
    // The result may be longer than expected, as one read takes up to 4096 bytes, or shorter when
    // time runs out. A failed read is treated like no data and tried again.
    while (received.size() < expected && !deadline.hasExpired()) {
        const ssize_t result = ::read(master, buffer, sizeof buffer);
        if (result > 0)
            received.append(buffer, result);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return received;
}

void PseudoTerminal::CloseMaster()
{
    if (master >= 0)
        ::close(master);
    // Makes a second call harmless, such as the destructor's after a test has closed the master
    // itself.
    master = -1;
}

ExclusiveHolder::ExclusiveHolder(const QString& path)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const QByteArray name = path.toLocal8Bit();
    processId = ::fork();
    if (processId == 0) {
        // Only calls that are safe after a fork of a threaded process.
        const int line = ::open(name.constData(), O_RDWR | O_NOCTTY);
        const char held = line >= 0 && ::ioctl(line, TIOCEXCL) == 0 ? 'y' : 'n';
        (void)::write(ready[1], &held, 1);
        // Sleeps with the line open, which keeps the claim in force until the destructor's kill.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 'n';
    // Waits for the child's report. The parent's write end is closed by now, so a child that dies
    // early ends the read instead of leaving it waiting.
    if (processId > 0 && ::read(ready[0], &held, 1) == 1)
        holding = held == 'y';
    ::close(ready[0]);
}

ExclusiveHolder::~ExclusiveHolder()
{
    if (processId <= 0)
        return;
    ::kill(processId, SIGKILL);
    ::waitpid(processId, nullptr, 0);
}

namespace {

// Version 3 of the capability calls spreads the sets over two 32-bit words; CAP_SYS_ADMIN is
// number 21, so its bit lies in data[0].
constexpr std::uint32_t SysAdminBit = 1u << CAP_SYS_ADMIN;

bool ThreadCapabilities(__user_cap_data_struct (&data)[2])
{
    // A pid of 0 means the calling thread.
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetThreadCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

WithoutExclusiveOverride::WithoutExclusiveOverride()
{
    __user_cap_data_struct data[2] {};
    if (!ThreadCapabilities(data))
        return;
    // Already without the capability: active is true, but dropped stays false, so the destructor
    // does not grant something the thread never had.
    if (!(data[0].effective & SysAdminBit)) {
        active = true;
        return;
    }
    // Only the effective set loses the bit. It stays in the permitted set, which is what allows
    // the destructor to raise it again.
    data[0].effective &= ~SysAdminBit;
    dropped = active = SetThreadCapabilities(data);
}

// Acts on the thread that runs it, so the object must be destroyed on the thread that made it. The
// sets are read afresh, so that only this one bit changes.
WithoutExclusiveOverride::~WithoutExclusiveOverride()
{
    __user_cap_data_struct data[2] {};
    if (!dropped || !ThreadCapabilities(data))
        return;
    data[0].effective |= SysAdminBit;
    SetThreadCapabilities(data);
}
