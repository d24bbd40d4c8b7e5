#include "PseudoTerminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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
    return written == bytes.size();
}

QByteArray PseudoTerminal::ReadAtLeast(int expected, int timeoutMs)
{
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    char buffer[4096];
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
    master = -1;
}
