/*
 * Forks a child that opens a path and serves lock commands over two pipes, one byte each way. The
 * child first reports whether the open worked, and the constructor waits up to 5 seconds for that.
 * From then on Ask sends 'l' or 'u' and reads one answer, until the destructor closes the pipes,
 * kills the child and reaps it.
 */
#include "LockingProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Only calls that are safe after a fork of a threaded process, and none of the parent's
// descriptors kept: a copy of the tester's port or of the line's far end would hold them open, and
// a lock on the port on.
[[noreturn]] void ServeLockRequests(const char* path, int commands, int answers)
{
    // The pipe ends move to 0 and 1 first, because everything from 3 up is closed next.
    if (::dup2(commands, 0) < 0 || ::dup2(answers, 1) < 0)
        ::_exit(1);
    // Where the kernel has no close_range, the descriptors are closed one by one.
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int descriptor = 3; descriptor < 65536; ++descriptor)
            ::close(descriptor);
    const int line = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    char answer = line >= 0 ? 'y' : 'n';
    if (::write(1, &answer, 1) != 1 || line < 0)
        ::_exit(1);
    char command = 0;
    while (::read(0, &command, 1) == 1) {
        // With LOCK_NB a lock held elsewhere is answered with 'n' at once; without it the child
        // would hang in flock and Ask would time out.
        const int operation = command == 'l' ? LOCK_EX | LOCK_NB : LOCK_UN;
        answer = ::flock(line, operation) == 0 ? 'y' : 'n';
        if (::write(1, &answer, 1) != 1)
            break;
    }
    ::_exit(0);
}

} // namespace

LockingProcess::LockingProcess(const QString& path)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    // Converted before the fork: allocating memory in the child of a threaded process could
    // deadlock.
    const QByteArray name = path.toLocal8Bit();
    processId = ::fork();
    if (processId == 0)
        ServeLockRequests(name.constData(), toChild[0], fromChild[1]);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    commands = toChild[1];
    answers = fromChild[0];
    // When the fork failed, hasLine stays false, and the destructor closes the pipes but has no
    // child to end.
    if (processId < 0)
        return;
    char opened = 'n';
    pollfd readable { answers, POLLIN, 0 };
    hasLine = ::poll(&readable, 1, 5000) == 1 && ::read(answers, &opened, 1) == 1 && opened == 'y';
}

LockingProcess::~LockingProcess()
{
    if (commands >= 0)
        ::close(commands);
    if (answers >= 0)
        ::close(answers);
    if (processId <= 0)
        return;
    ::kill(processId, SIGKILL);
    while (::waitpid(processId, nullptr, 0) < 0 && errno == EINTR) { }
}

char LockingProcess::Ask(char command)
{
    if (!hasLine || ::write(commands, &command, 1) != 1)
        return 0;
    pollfd readable { answers, POLLIN, 0 };
    char answer = 0;
    // Silence for 5 seconds, or a child that has gone, gives 0, which TryLock and Unlock turn into
    // false.
    if (::poll(&readable, 1, 5000) != 1 || ::read(answers, &answer, 1) != 1)
        return 0;
    return answer;
}

bool LockingProcess::TryLock() { return Ask('l') == 'y'; }

bool LockingProcess::Unlock() { return Ask('u') == 'y'; }
