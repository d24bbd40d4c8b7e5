// Throughput of the conversions on the send and receive paths, in bytes per second.
#include "conversions/LineMatcher.h"
#include "conversions/ReceiveFramer.h"
#include "conversions/SendTextEncoder.h"
#include "conversions/TrafficLine.h"
#include "record/TrafficLineRing.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// Repeats a 43-character sample of plain text, a brace group and a bracket group until the length
// is reached, then cuts it to size.
std::string TypedMessage(std::size_t length)
{
    const std::string pattern = "Status ZON 1 {0D 0A F3 E2} [243 24 7] text ";
    std::string text;
    while (text.size() < length)
        text += pattern;
    // The cut can fall inside a group: at 64 characters the second copy contributes 21 and ends in
    // "{0D 0A F", so that input has an unclosed brace.
    text.resize(length);
    return text;
}

ByteBuffer ReceivedFlood(std::size_t length)
{
    // 64-byte text lines ending in CR LF, as a chatty device sends them.
    ByteBuffer bytes;
    bytes.reserve(length);
    while (bytes.size() < length) {
        for (int index = 0; index < 62; ++index)
            bytes.push_back(static_cast<std::uint8_t>('A' + index % 26));
        bytes.push_back(0x0D);
        bytes.push_back(0x0A);
    }
    // The loop adds whole 64-byte lines and may overshoot. A length that is a multiple of 64, such
    // as 1 << 20 with its 16384 lines, loses nothing here; another length would end in a partial
    // line.
    bytes.resize(length);
    return bytes;
}

void EncodeSendText(benchmark::State& state)
{
    const std::string text = TypedMessage(static_cast<std::size_t>(state.range(0)));
    // Declared outside the timed loop, so every iteration hands the same three buffers to the
    // parser.
    ByteBuffer sendBuf, hexBuf, decBuf;
    for (auto _ : state) {
        ParseSendText(text, sendBuf, hexBuf, decBuf);
        benchmark::DoNotOptimize(sendBuf.data());
    }
    // The rate counts typed characters, not the bytes they encode to.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EncodeSendText)->Arg(64)->Arg(4096)->Arg(1 << 20);

void FormatLine(benchmark::State& state)
{
    const auto mode = static_cast<DisplayMode>(state.range(0));
    const ByteBuffer bytes = ReceivedFlood(64);
    std::string line;
    const std::optional<TimeStamp> stamp =
        state.range(1) ? std::optional(TimeStamp { 9, 5, 3, 42 }) : std::nullopt;
    for (auto _ : state) {
        FormatTrafficLine(bytes, mode, stamp, line);
        benchmark::DoNotOptimize(line.data());
    }
    // Counts the 64 raw bytes of the line rather than the characters produced, so the rates of the
    // modes compare directly although their output differs in length.
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}
BENCHMARK(FormatLine)
    ->ArgNames({ "mode", "stamp" })
    ->Args({ int(DisplayMode::Text), 0 })
    ->Args({ int(DisplayMode::Text), 1 })
    ->Args({ int(DisplayMode::Hex), 0 })
    ->Args({ int(DisplayMode::Decimal), 0 });

void FrameReceived(benchmark::State& state)
{
    const ByteBuffer flood = ReceivedFlood(1 << 20);
    const FramingSettings settings { state.range(0) != 0, 0x0D, 255 };
    // One framer serves all iterations, so whatever it holds back after a chunk carries over into
    // the next chunk and the next pass.
    ReceiveFramer framer;
    std::size_t lines = 0;
    for (auto _ : state) {
        // Feeds the flood in pieces of 512 bytes, eight whole lines each, so no piece boundary
        // splits a line of the flood.
        for (std::size_t offset = 0; offset < flood.size(); offset += 512) {
            const std::size_t length = std::min<std::size_t>(512, flood.size() - offset);
            framer.Accumulate(std::span(flood.data() + offset, length), settings,
                [&](std::span<const std::uint8_t>) { ++lines; });
        }
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(state.iterations() * std::int64_t(flood.size()));
}
BENCHMARK(FrameReceived)->ArgName("useDelimiter")->Arg(1)->Arg(0);

// Framing a flood and keeping its lines, as the receive path does before the view formats any.
void FrameAndKeepReceived(benchmark::State& state)
{
    const ByteBuffer flood = ReceivedFlood(1 << 20);
    const FramingSettings settings { true, 0x0D, 255 };
    ReceiveFramer framer;
    // The ring outlives the iterations, so later passes push into one that earlier passes have
    // already filled.
    TrafficLineRing ring(1000000, 64 * 1024 * 1024);
    const TrafficLineStyle style { DisplayMode::Text, TimeStamp { 9, 5, 3, 42 }, true, 0xFF008000 };
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < flood.size(); offset += 512) {
            const std::size_t length = std::min<std::size_t>(512, flood.size() - offset);
            framer.Accumulate(std::span(flood.data() + offset, length), settings,
                [&](std::span<const std::uint8_t> line) { ring.Push(line, style); });
        }
    }
    benchmark::DoNotOptimize(ring.End());
    state.SetBytesProcessed(state.iterations() * std::int64_t(flood.size()));
}
BENCHMARK(FrameAndKeepReceived);

// A full view searched by the find bar: a million 64-byte lines, each shown in the mode given,
// for text as shown (one match) and for a byte pattern (one match), as the search's slices do it
// end to end.
void FindInKeptLines(benchmark::State& state)
{
    const auto mode = static_cast<DisplayMode>(state.range(0));
    const bool bytes = state.range(1) != 0;
    constexpr std::uint64_t LineCount = 1000000;
    // A million lines of 64 bytes take 64,000,000 bytes, below the 67,108,864 given here.
    TrafficLineRing ring(LineCount, 64 * 1024 * 1024);
    const TrafficLineStyle style { mode, TimeStamp { 9, 5, 3, 42 }, true, 0xFF008000 };
    std::string line;
    for (std::uint64_t number = 0; number < LineCount; ++number) {
        // Starting at 1000000 gives every number seven digits, so this prefix is always 19
        // characters and each line carries a different number. Padding to 62 and the line end make
        // 64.
        line = "Line " + std::to_string(1000000 + number) + " value ";
        while (line.size() < 62)
            line.push_back(static_cast<char>('A' + line.size() % 26));
        line += "\r\n";
        ring.Push(
            std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), style);
    }
    // The text of line 500000 as its mode shows it, or the bytes of it in the send syntax.
    const char* shown = mode == DisplayMode::Text ? "e 1500000 V"
        : mode == DisplayMode::Hex                ? "{35}{30}{30}{30}{30}{30}{20}{76}"
                                                  : "[53][48][48][48][48][48][32][118]";
    // The text pattern has a capital V where the line has "value", so its one match depends on
    // letter case being ignored. The byte search takes the typed characters instead of the codes
    // the mode displays.
    const FindQuery query { bytes ? "1500000 value" : shown, false, bytes };
    LineMatcher matcher(query);
    std::uint64_t found = 0;
    for (auto _ : state) {
        // Reset on each pass, so that the check after the loop sees the count of one full scan and
        // not a running total.
        found = 0;
        for (std::uint64_t number = ring.First(); number < ring.End(); ++number) {
            const TrafficLineStyle style = ring.Style(number);
            found += matcher.Matches(ring.Bytes(number), style.mode, style.kind) ? 1 : 0;
        }
    }
    // Turns a wrong match count into a reported error, so a matcher that is fast but misses the
    // line, or matches too many, yields no plausible timing.
    if (found != 1)
        state.SkipWithError("the pattern should match exactly one line");
    // kIsRate divides the total of lines scanned by the elapsed time.
    state.counters["lines/s"] =
        benchmark::Counter(double(state.iterations() * LineCount), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * std::int64_t(ring.KeptBytes()));
}
BENCHMARK(FindInKeptLines)
    ->ArgNames({ "mode", "bytes" })
    ->Args({ int(DisplayMode::Text), 0 })
    ->Args({ int(DisplayMode::Hex), 0 })
    ->Args({ int(DisplayMode::Decimal), 0 })
    ->Args({ int(DisplayMode::Hex), 1 })
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
