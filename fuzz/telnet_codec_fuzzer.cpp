// The Telnet decoder over any bytes: cut anywhere it gives what it gives in one piece, it never
// makes data of a command, it takes back what the encoder wrote exactly, and no subnegotiation
// grows beyond its bound.
#include "FuzzCheck.h"
#include "conversions/TelnetCodec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace telnet;

struct Decoded
{
    std::vector<std::uint8_t> data;
    std::vector<Event> events;
};

Decoded Decode(std::span<const std::uint8_t> bytes, std::size_t cut)
{
    Decoded decoded;
    Decoder decoder;
    decoder.Feed(bytes.first(cut), decoded.data, decoded.events);
    decoder.Feed(bytes.subspan(cut), decoded.data, decoded.events);
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const Decoded whole = Decode(bytes, 0);
    FUZZ_CHECK(whole.data.size() <= size);
    for (const Event& event : whole.events)
        if (const auto* subnegotiation = std::get_if<Subnegotiation>(&event))
            FUZZ_CHECK(subnegotiation->payload.size() <= SubnegotiationLimit);
    // Cut where the first byte says, and byte by byte.
    if (size > 0) {
        const Decoded cut = Decode(bytes, data[0] % (size + 1));
        FUZZ_CHECK(cut.data == whole.data && cut.events == whole.events);
    }
    Decoded single;
    Decoder decoder;
    for (std::size_t index = 0; index < size; ++index)
        decoder.Feed(bytes.subspan(index, 1), single.data, single.events);
    FUZZ_CHECK(single.data == whole.data && single.events == whole.events);

    // The device's bytes, escaped, read back as they were and carry no command.
    const std::vector<std::uint8_t> escaped = EscapeData(bytes);
    const Decoded back = Decode(escaped, size > 0 ? data[size - 1] % (escaped.size() + 1) : 0);
    FUZZ_CHECK(back.data == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    FUZZ_CHECK(back.events.empty());

    // A command's value, whatever its bytes, reads back whole.
    if (size > 0 && size < SubnegotiationLimit) {
        const std::vector<std::uint8_t> command = ComPortCommandBytes(data[0], bytes.subspan(1));
        const Decoded read = Decode(command, 0);
        FUZZ_CHECK(read.data.empty() && read.events.size() == 1);
        const auto& subnegotiation = std::get<Subnegotiation>(read.events[0]);
        FUZZ_CHECK(subnegotiation.option == OptionComPort && !subnegotiation.cut);
        FUZZ_CHECK(subnegotiation.payload == std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return 0;
}
