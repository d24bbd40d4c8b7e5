/*
 * Forks a child that lowers its own file size limit, runs the given work and sends the resulting
 * bytes back through a pipe. The parent collects them until end of file or the deadline, then
 * reaps the child and returns either those bytes or a line that says what went wrong.
 */
#include "FileSizeLimitedChild.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void WriteAll(int descriptor, const QByteArray& bytes)
{
    qsizetype done = 0;
    // A pipe may take only part of the bytes, so the rest is offered again from where the last
    // write ended.
    while (done < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.constData() + done, bytes.size() - done);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return;
        done += result;
    }
}

[[noreturn]] void RunChild(rlim_t limit, const std::function<QByteArray()>& work, int report)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered {};
    if (::getrlimit(RLIMIT_FSIZE, &lowered) != 0) {
        WriteAll(report, "child: cannot read the file size limit");
        ::_exit(1);
    }
    // Only the soft limit changes; setrlimit refuses a value above the hard one.
    lowered.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
        WriteAll(report, "child: cannot lower the file size limit");
        ::_exit(1);
    }
    WriteAll(report, work());
    // Straight out: the parent's objects, copied into this process, are not this process's to end.
    ::_exit(0);
}

} // namespace

QByteArray RunWithFileSizeLimit(
    rlim_t limit, const std::function<QByteArray()>& work, int timeoutMs)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return "child: no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        RunChild(limit, work, ends[1]);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return "child: cannot fork";
    }

    QByteArray report;
    const QDeadlineTimer deadline(timeoutMs);
    bool ended = false;
    // A read gives 0 only once every write end is closed, which is why the parent closed its own
    // above. Draining before waitpid also keeps a report larger than the pipe from blocking the
    // child.
    while (!ended && !deadline.hasExpired()) {
        pollfd readable { ends[0], POLLIN, 0 };
        if (::poll(&readable, 1, int(deadline.remainingTime())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t result = ::read(ends[0], buffer, sizeof buffer);
        if (result > 0)
            report.append(buffer, result);
        else if (result == 0 || errno != EINTR)
            ended = true;
    }
    ::close(ends[0]);
    // Without this kill, the waitpid below could block on a child that is still working.
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!ended)
        return "child: took longer than " + QByteArray::number(timeoutMs) + " ms";
    if (WIFSIGNALED(status))
        return "child: ended by signal " + QByteArray::number(WTERMSIG(status));
    return report;
}
