#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <stop_token>
#include <thread>

// The far end of a link under load, driven from a thread of its own so that the tester's UI thread
// is free to drain what it sends.

// A 64 KiB block, repeated to make a flood of any size.
struct FloodPattern
{
    QByteArray block;
    // Text lines of the given length ending in CR LF.
    static FloodPattern TextLines(int lineLength);
    // Every byte value, in an order that repeats only with the block.
    static FloodPattern AllBytes();
    // The 64-bit FNV-1a hash of the first size bytes of the flood, and of the bytes from from up
    // to to.
    std::uint64_t HashOfPrefix(qint64 size) const { return HashOfRange(0, size); }
    std::uint64_t HashOfRange(qint64 from, qint64 to) const;
};

// Continues a 64-bit FNV-1a hash over more bytes.
std::uint64_t ContinueHash(std::uint64_t hash, const std::uint8_t* bytes, std::size_t size);
constexpr std::uint64_t HashStart = 14695981039346656037ull;

// Writes size bytes of the pattern to the descriptor, waiting for room. Stops early when the
// descriptor fails or a stop is requested; returns what was written.
qint64 WriteFlood(
    int descriptor, const FloodPattern& pattern, qint64 size, std::stop_token stop = {});

// A TCP server on 127.0.0.1 that hands its first connection to a thread of the caller's.
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();
    int Port() const { return port; }
    // Waits for the next connection; returns its descriptor, or -1.
    int Accept();
    // Ends a connection with a reset instead of an orderly close.
    static void Reset(int connection);

private:
    int listener = -1;
    int port = 0;
};

// Floods the next connection to the server from a thread of its own, then closes it in order once
// the tester has closed its end or the thread is asked to stop. Joined on every way out of a test,
// a failed check's included, so that a failure stops the writer rather than leaving it to end the
// test process.
std::jthread FloodFirstConnection(LoopbackServer& server, const FloodPattern& pattern, qint64 size);
