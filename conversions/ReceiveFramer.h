#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

// Where the pause that shows a waiting line is counted from: the line's first byte, or the last
// byte that reached it (so a slow sender's line stays whole).
enum class PauseFrom { FirstByte, LastByte };

struct FramingSettings
{
    bool useDelimiter = false;
    std::uint8_t delimiter = 0;
    std::int32_t maxLength = 0;
};

enum class PauseStep { Stop, Restart, Keep };

// What becomes of the pause after a chunk was framed: nothing waits, so it stops; it starts again
// for a line that began in this chunk (after another ended), for a line that had none running, or
// for any new byte when counted from the last byte; otherwise it runs on.
constexpr PauseStep NextPauseStep(
    PauseFrom from, bool lineWaiting, bool finishedLine, bool pauseRunning)
{
    if (!lineWaiting)
        return PauseStep::Stop;
    if (finishedLine || !pauseRunning || from == PauseFrom::LastByte)
        return PauseStep::Restart;
    return PauseStep::Keep;
}

// Collects received chunks into lines. A line ends at the delimiter byte (which belongs to it) when
// delimiter framing is on, or as soon as it holds the maximum length; what is left waits for more
// bytes or for Flush. The settings are passed with every chunk, so a change applies from the next
// byte on.
class ReceiveFramer
{
public:
    // The longest line the maximum length field allows.
    static constexpr std::size_t LongestLine = 512;

    // Feeds a chunk; showLine receives each finished line as a span that is valid only during the
    // call (it may point into the chunk). Returns whether any line was finished.
    template <typename LineSink>
    bool Accumulate(
        std::span<const std::uint8_t> chunk, const FramingSettings& settings, LineSink&& showLine)
    {
        const std::size_t limit = EffectiveLimit(settings.maxLength);
        bool finishedAny = false;
        while (!chunk.empty()) {
            // Past a lowered limit the next byte ends the line, as it would byte by byte.
            const std::size_t room = RxCount < limit ? limit - RxCount : 1;
            std::size_t take = std::min(room, chunk.size());
            bool delimiterFound = false;
            if (settings.useDelimiter) {
                const void* found = std::memchr(chunk.data(), settings.delimiter, take);
                if (found) {
                    take = static_cast<std::size_t>(
                               static_cast<const std::uint8_t*>(found) - chunk.data())
                        + 1;
                    delimiterFound = true;
                }
            }
            const bool lineEnds = delimiterFound || RxCount + take >= limit;
            if (lineEnds && RxCount == 0) {
                // A whole line within the chunk is handed over from where it lies.
                showLine(chunk.first(take));
                chunk = chunk.subspan(take);
                finishedAny = true;
                continue;
            }
            std::memcpy(RxBuf.data() + RxCount, chunk.data(), take);
            RxCount += take;
            chunk = chunk.subspan(take);
            if (lineEnds) {
                const std::size_t length = RxCount;
                RxCount = 0;
                showLine(std::span<const std::uint8_t>(RxBuf.data(), length));
                finishedAny = true;
            }
        }
        return finishedAny;
    }

    // Hands the waiting bytes, if any, to showLine as one line.
    template <typename LineSink> void Flush(LineSink&& showLine)
    {
        if (RxCount == 0)
            return;
        const std::size_t length = RxCount;
        RxCount = 0;
        showLine(std::span<const std::uint8_t>(RxBuf.data(), length));
    }

    // Drops the waiting bytes without showing them.
    void Clear() { RxCount = 0; }

    std::size_t PendingCount() const { return RxCount; }
    std::span<const std::uint8_t> Pending() const { return { RxBuf.data(), RxCount }; }

private:
    // A maximum of 0 or less ends every byte's line at once; nothing beyond the buffer is allowed.
    static std::size_t EffectiveLimit(std::int32_t maxLength)
    {
        if (maxLength <= 1)
            return 1;
        return std::min(static_cast<std::size_t>(maxLength), LongestLine);
    }

    // RxCount stays below the limit between calls, and a lowered limit adds at most one byte, so
    // the buffer never holds more than LongestLine bytes.
    std::array<std::uint8_t, LongestLine + 1> RxBuf {};
    std::size_t RxCount = 0;
};
