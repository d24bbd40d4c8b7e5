// Sends a large file over TCP to a reader on the loopback address and measures how long the
// window's event loop is ever held while it goes: the longest stall of a 1 ms timer, and the rate.
// Takes the size in MiB (100 unless given).
#include "app/PlimtorTesterForm.h"
#include "links/TcpController.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cstdio>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Searches all of parent's descendants by object name and type, and ends the run when nothing
// fits, so callers can use the reference unchecked.
template <typename Object> Object& Named(const QObject& parent, const char* name)
{
    auto* object = parent.findChild<Object*>(QLatin1String(name));
    if (!object)
        qFatal("no %s", name);
    return *object;
}

// Runs this thread's event loop until done() holds, so the window's timers and sockets go on
// working while main waits. The condition is tested before the clock, so one that already holds
// never times out. processEvents returns once nothing is pending, which makes this a busy poll
// rather than a sleep.
void WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            qFatal("timed out");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // QApplication picks its platform plugin while it is constructed, so this has to come first. A
    // value set from outside wins over "offscreen".
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    const qint64 size = megabytes * 1024 * 1024;

    // Nothing of the user's is read or written: settings and files live in a folder of the run.
    QTemporaryDir directory;
    // The folder and the variable must be in place before the window is constructed. directory is
    // declared ahead of window, so the folder outlives it.
    QDir::setCurrent(directory.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(directory.filePath(QStringLiteral("config"))));
    const QString path = directory.filePath(QStringLiteral("large.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        QByteArray block(1024 * 1024, 0);
        // Only the low byte is kept: index 2 gives 262, stored as 6. As 131 is odd, the first 256
        // bytes take every byte value once, CR and LF included.
        for (qint64 index = 0; index < block.size(); ++index)
            block[index] = char(index * 131 + index / 509);
        for (qint64 done = 0; done < size; done += block.size())
            file.write(block);
    }

    // A plain socket read on a thread of its own: only the window's work is measured.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system for a free one. getsockname writes the chosen port back into
    // address, from where it is typed into the port field below.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("cannot listen");
    std::atomic<qint64> received { 0 };
    // The socket is already listening, so the window may connect before or after accept is
    // reached. received is atomic because this thread adds to it while main polls it.
    std::thread reader([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        std::vector<char> buffer(256 * 1024);
        while (peer >= 0 && received < size) {
            const ssize_t count = ::recv(peer, buffer.data(), buffer.size(), 0);
            if (count <= 0)
                break;
            received += count;
        }
        if (peer >= 0)
            ::close(peer);
    });
    TfrmRS232Tester window;
    window.show();
    Named<QTabWidget>(window, "pgcConnection")
        .setCurrentWidget(&Named<QWidget>(window, "TabTCPIP"));
    Named<QLineEdit>(window, "edtIPAddress").setText(QStringLiteral("127.0.0.1"));
    Named<QLineEdit>(window, "edtIPPort").setText(QString::number(ntohs(address.sin_port)));
    Named<QToolButton>(window, "btnTCPIPNotConnected").click();
    // The connection completes through the event loop, so the click alone doesn't mean that it is
    // up.
    WaitFor([&] { return Named<TcpController>(window, "tcpController").Connected(); }, 5000);

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    // The timer can't fire while the loop is held, so the gap between ticks, less the 1 ms
    // interval, is the stall: ticks at 20 and 63 ms give 42.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last - 1);
        last = now;
    });

    Named<QToolButton>(window, "btnSendFile").click();
    auto& dialog = Named<QDialog>(window, "dlgSendFile");
    Named<QLineEdit>(dialog, "edtSendFilePath").setText(path);
    // Started before the click, so work done inside click() itself counts towards the first gap.
    clock.start();
    tick.start();
    Named<QPushButton>(dialog, "btnSendFileOk").click();
    // The run ends when the reader has everything, not when the window has handed it over.
    WaitFor([&] { return received >= size; }, 600000);
    const qint64 elapsed = clock.elapsed();
    tick.stop();
    reader.join();
    ::close(listener);
    std::printf("send file over TCP: %lld MiB in %lld ms (%.1f MiB/s), longest UI stall %lld ms "
                "(aim: under 50 ms)\n",
        static_cast<long long>(megabytes), static_cast<long long>(elapsed),
        elapsed > 0 ? double(megabytes) * 1000.0 / double(elapsed) : 0.0,
        static_cast<long long>(longest));
    return 0;
}
