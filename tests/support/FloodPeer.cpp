/*
 * Builds repeatable byte patterns, pushes them into a descriptor or a loopback TCP connection, and
 * hashes any stretch of them. Position p of a flood holds the block's byte at p modulo the block
 * size; the writer and HashOfRange both follow that rule, so what arrived can be checked without
 * storing the flood. FloodFirstConnection joins the pieces: it accepts, writes, shuts down its
 * sending side and drains until the other end closes or a stop is requested.
 */
#include "FloodPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FloodPattern FloodPattern::TextLines(int lineLength)
{
    FloodPattern pattern;
    for (int line = 0; pattern.block.size() < 65536; ++line) {
        // Ten digits and a space make 11 characters. With a lineLength of 20, seven letters (L to
        // R) bring the text to 18, and CR LF to 20. A lineLength under 13 still gives lines of 13.
        QByteArray text = QByteArray::number(line).rightJustified(10, '0') + ' ';
        while (text.size() < lineLength - 2)
            text += char('A' + text.size() % 26);
        pattern.block += text + "\r\n";
    }
    // Cut to whole lines, so that the repeat begins at the start of a line: for a length of 100,
    // 65536 % 100 is 36, which leaves 65500 bytes or 655 lines.
    pattern.block.truncate(65536 - 65536 % lineLength);
    return pattern;
}

FloodPattern FloodPattern::AllBytes()
{
    FloodPattern pattern;
    std::uint32_t state = 12345;
    pattern.block.resize(65536);
    for (qsizetype index = 0; index < pattern.block.size(); ++index) {
        state = state * 1103515245u + 12345u;
        // The first 256 positions hold 0 to 255, so no value is missing; the rest come from the
        // generator, whose fixed seed gives the same block on every run.
        pattern.block[index] = char(index < 256 ? index : (state >> 16) & 0xFF);
    }
    return pattern;
}

std::uint64_t ContinueHash(std::uint64_t hash, const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t index = 0; index < size; ++index) {
        hash ^= bytes[index];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint64_t FloodPattern::HashOfRange(qint64 from, qint64 to) const
{
    std::uint64_t hash = HashStart;
    const qint64 period = block.size();
    for (qint64 position = from; position < to;) {
        const qint64 offset = position % period;
        // Goes up to the end of the block or of the range, whichever is nearer: with a block of
        // 65536, the range 65000 to 66000 is hashed as 536 bytes at offset 65000, then 464 at
        // offset 0.
        const qint64 length = std::min(period - offset, to - position);
        hash = ContinueHash(hash, reinterpret_cast<const std::uint8_t*>(block.constData()) + offset,
            std::size_t(length));
        position += length;
    }
    return hash;
}

qint64 WriteFlood(int descriptor, const FloodPattern& pattern, qint64 size, std::stop_token stop)
{
    // Never blocked in a write: a test that fails while the tester is not reading must be able to
    // stop its writer.
    const int flags = ::fcntl(descriptor, F_GETFL);
    ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    qint64 written = 0;
    while (written < size && !stop.stop_requested()) {
        const qint64 offset = written % pattern.block.size();
        const qint64 length = std::min<qint64>(pattern.block.size() - offset, size - written);
        const ssize_t result =
            ::write(descriptor, pattern.block.constData() + offset, std::size_t(length));
        if (result > 0) {
            written += result;
        } else if (result < 0 && errno == EAGAIN) {
            // The wait for room is cut into steps of 100 ms, so that a stop request is noticed
            // even when the other end reads nothing.
            pollfd writable { descriptor, POLLOUT, 0 };
            ::poll(&writable, 1, 100);
        } else if (!(result < 0 && errno == EINTR)) {
            break;
        }
    }
    ::fcntl(descriptor, F_SETFL, flags);
    return written;
}

LoopbackServer::LoopbackServer()
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 16);
    // The address left the port at 0, so the system chose one at bind; it has to be asked which.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
}

LoopbackServer::~LoopbackServer() { ::close(listener); }

int LoopbackServer::Accept()
{
    pollfd waiting { listener, POLLIN, 0 };
    if (::poll(&waiting, 1, 10000) != 1)
        return -1;
    return ::accept(listener, nullptr, nullptr);
}

void LoopbackServer::Reset(int connection)
{
    // Lingering switched on with a time of 0 makes close drop unsent data and send a reset.
    const linger abort { 1, 0 };
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(connection);
}

std::jthread FloodFirstConnection(LoopbackServer& server, const FloodPattern& pattern, qint64 size)
{
    // The thread holds references to server and pattern, so both must outlive it.
    return std::jthread([&server, &pattern, size](std::stop_token stop) {
        const int connection = server.Accept();
        WriteFlood(connection, pattern, size, stop);
        ::shutdown(connection, SHUT_WR);
        // The tester closes its end once it has read the end of the flood, in its event loop: the
        // wait ends too when the test stops it, as it does once every byte has arrived, since a
        // test that joins this thread holds that loop.
        char drain[64];
        while (!stop.stop_requested()) {
            pollfd readable { connection, POLLIN, 0 };
            if (::poll(&readable, 1, 100) > 0 && ::read(connection, drain, sizeof drain) <= 0)
                break;
        }
        ::close(connection);
    });
}
