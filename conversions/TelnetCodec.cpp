/*
 * Received bytes run through Decoder::Feed, a state machine that sorts them into data and events;
 * the other direction is built by functions that return complete byte sequences. An unfinished
 * command lives in state, verb and pending between calls, so a Decoder follows one stream and
 * needs Reset before another. ReadComPortAnswer takes a finished subnegotiation apart, and
 * ReadBaudRate turns a four-byte value into a rate.
 */
#include "conversions/TelnetCodec.h"

namespace telnet {

void Decoder::Feed(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& data,
    std::vector<Event>& events)
{
    for (const std::uint8_t byte : input) {
        switch (state) {
        case State::Data:
            if (byte == Iac)
                state = State::AfterIac;
            else
                data.push_back(byte);
            break;
        case State::AfterIac:
            if (byte == Iac) {
                data.push_back(Iac);
                state = State::Data;
            } else if (byte >= Will && byte <= Dont) {
                // Will to Dont are the consecutive codes 251 to 254; each needs one more byte, the
                // option, so the event waits for State::Verb.
                verb = byte;
                state = State::Verb;
            } else if (byte == SubnegotiationBegin) {
                state = State::SubnegotiationOption;
            } else {
                // A command, or a byte that is none (a server's fault): either way no data.
                events.push_back(Command { byte });
                state = State::Data;
            }
            break;
        case State::Verb:
            events.push_back(Negotiation { verb, byte });
            state = State::Data;
            break;
        case State::SubnegotiationOption:
            pending = Subnegotiation { byte, {}, false };
            state = State::Subnegotiation;
            break;
        case State::Subnegotiation:
            if (byte == Iac) {
                state = State::SubnegotiationIac;
            } else if (pending.payload.size() < SubnegotiationLimit) {
                pending.payload.push_back(byte);
            } else {
                // Reading goes on past the limit, so the excess never leaks into data and the
                // closing IAC SE is still found; the 257th payload byte is the first to set this.
                pending.cut = true;
            }
            break;
        case State::SubnegotiationIac:
            if (byte == Iac) {
                if (pending.payload.size() < SubnegotiationLimit)
                    pending.payload.push_back(Iac);
                else
                    pending.cut = true;
                state = State::Subnegotiation;
            } else if (byte == SubnegotiationEnd) {
                events.push_back(std::move(pending));
                // Moving leaves option and cut as they were, so pending is put back to its
                // defaults.
                pending = {};
                state = State::Data;
            } else {
                // A subnegotiation that a command breaks into was never ended: it is dropped, and
                // the command counts, so a server that lost its way is back in step at once.
                pending = {};
                state = State::AfterIac;
                // The byte is run again as one that follows IAC: after IAC SB 44 1 IAC, a 253 and
                // then a 0 give Negotiation { 253, 0 }. AfterIac makes no further call, so the
                // recursion is one deep.
                const std::uint8_t command[] = { byte };
                Feed(command, data, events);
            }
            break;
        }
    }
}

void Decoder::Reset()
{
    state = State::Data;
    // verb needs no reset, as it is written on the way into State::Verb.
    pending = {};
}

std::vector<std::uint8_t> EscapeData(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + data.size() / 64 + 1);
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == Iac)
            out.push_back(Iac);
    }
    return out;
}

std::vector<std::uint8_t> NegotiationBytes(std::uint8_t verb, std::uint8_t option)
{
    return { Iac, verb, option };
}

std::vector<std::uint8_t> ComPortCommandBytes(
    std::uint8_t command, std::span<const std::uint8_t> value)
{
    std::vector<std::uint8_t> out { Iac, SubnegotiationBegin, OptionComPort, command };
    if (command == Iac)
        out.push_back(Iac);
    for (const std::uint8_t byte : value) {
        out.push_back(byte);
        if (byte == Iac)
            out.push_back(Iac);
    }
    // This IAC stays single: doubled, it would read as a payload byte and leave the subnegotiation
    // open.
    out.push_back(Iac);
    out.push_back(SubnegotiationEnd);
    return out;
}

std::vector<std::uint8_t> SetBaudRateBytes(std::uint32_t rate)
{
    // Each cast keeps the low eight bits: 115200 is 0x0001C200 and gives 00 01 C2 00.
    const std::uint8_t value[] = { std::uint8_t(rate >> 24), std::uint8_t(rate >> 16),
        std::uint8_t(rate >> 8), std::uint8_t(rate) };
    return ComPortCommandBytes(comport::SetBaudRate, value);
}

std::optional<ComPortAnswer> ReadComPortAnswer(const Subnegotiation& subnegotiation)
{
    if (subnegotiation.option != OptionComPort || subnegotiation.cut
        || subnegotiation.payload.empty() || subnegotiation.payload[0] < comport::ServerOffset)
        return std::nullopt;
    // A first byte of 101 becomes command 1, SetBaudRate; a payload of that byte alone gives an
    // empty value.
    return ComPortAnswer { std::uint8_t(subnegotiation.payload[0] - comport::ServerOffset),
        { subnegotiation.payload.begin() + 1, subnegotiation.payload.end() } };
}

std::optional<std::uint32_t> ReadBaudRate(std::span<const std::uint8_t> value)
{
    if (value.size() != 4)
        return std::nullopt;
    // Widened before shifting, since a uint8_t promotes to int and a first byte of 128 or more
    // would reach its sign bit.
    return std::uint32_t(value[0]) << 24 | std::uint32_t(value[1]) << 16
        | std::uint32_t(value[2]) << 8 | std::uint32_t(value[3]);
}

std::string DescribeLine(const ConfirmedLine& line)
{
    std::string text = line.baudRate ? std::to_string(*line.baudRate) : std::string("?");
    text += ' ';
    text += line.dataSize && *line.dataSize >= 5 && *line.dataSize <= 8 ? char('0' + *line.dataSize)
                                                                        : '?';
    // Indexed by the parity number, so 3 gives 'E'; slot 0 is a filler, and the range check keeps
    // other values from reading past the letters.
    const char* parityLetters = "?NOEMS";
    text +=
        line.parity && *line.parity >= 1 && *line.parity <= 5 ? parityLetters[*line.parity] : '?';
    if (!line.stopSize || *line.stopSize < 1 || *line.stopSize > 3)
        text += '?';
    else
        text += *line.stopSize == 1 ? "1" : *line.stopSize == 2 ? "2" : "1.5";
    return text;
}

} // namespace telnet
