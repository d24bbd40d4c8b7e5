#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// Telnet's byte stream with the COM port control option (RFC 2217): what a serial-over-network
// server sends is split into the device's bytes and the server's commands, and the device's bytes
// and the client's commands are put into the stream.
namespace telnet {

inline constexpr std::uint8_t Iac = 255;
inline constexpr std::uint8_t Dont = 254;
inline constexpr std::uint8_t Do = 253;
inline constexpr std::uint8_t Wont = 252;
inline constexpr std::uint8_t Will = 251;
inline constexpr std::uint8_t SubnegotiationBegin = 250;
inline constexpr std::uint8_t SubnegotiationEnd = 240;

inline constexpr std::uint8_t OptionBinary = 0;
inline constexpr std::uint8_t OptionEcho = 1;
inline constexpr std::uint8_t OptionSuppressGoAhead = 3;
inline constexpr std::uint8_t OptionComPort = 44;

// The COM port commands a client sends; the server answers each with its code plus ServerOffset.
namespace comport {
    inline constexpr std::uint8_t Signature = 0;
    inline constexpr std::uint8_t SetBaudRate = 1;
    inline constexpr std::uint8_t SetDataSize = 2;
    inline constexpr std::uint8_t SetParity = 3;
    inline constexpr std::uint8_t SetStopSize = 4;
    inline constexpr std::uint8_t SetControl = 5;
    inline constexpr std::uint8_t NotifyLineState = 6;
    inline constexpr std::uint8_t NotifyModemState = 7;
    inline constexpr std::uint8_t FlowControlSuspend = 8;
    inline constexpr std::uint8_t FlowControlResume = 9;
    inline constexpr std::uint8_t SetLineStateMask = 10;
    inline constexpr std::uint8_t SetModemStateMask = 11;
    inline constexpr std::uint8_t PurgeData = 12;
    inline constexpr std::uint8_t ServerOffset = 100;

    // Values of SET-CONTROL.
    inline constexpr std::uint8_t FlowNone = 1;
    inline constexpr std::uint8_t FlowXonXoff = 2;
    inline constexpr std::uint8_t FlowHardware = 3;
    inline constexpr std::uint8_t DtrOn = 8;
    inline constexpr std::uint8_t DtrOff = 9;
    inline constexpr std::uint8_t RtsOn = 11;
    inline constexpr std::uint8_t RtsOff = 12;

    // Bits of NOTIFY-MODEMSTATE.
    inline constexpr std::uint8_t ModemCts = 0x10;
    inline constexpr std::uint8_t ModemDsr = 0x20;
    inline constexpr std::uint8_t ModemRi = 0x40;
    inline constexpr std::uint8_t ModemDcd = 0x80;
} // namespace comport

// WILL, WONT, DO or DONT an option.
struct Negotiation
{
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    bool operator==(const Negotiation&) const = default;
};

// IAC SB option ... IAC SE, with its doubled 0xFF bytes made single again.
struct Subnegotiation
{
    std::uint8_t option = 0;
    std::vector<std::uint8_t> payload;
    // The server sent more than SubnegotiationLimit bytes: the rest were dropped, and the
    // subnegotiation means nothing.
    bool cut = false;
    bool operator==(const Subnegotiation&) const = default;
};

// Any other two-byte command (NOP, go ahead, break...), and bytes after IAC that are no command.
struct Command
{
    std::uint8_t code = 0;
    bool operator==(const Command&) const = default;
};

using Event = std::variant<Negotiation, Subnegotiation, Command>;

// The most a subnegotiation holds: every COM port answer is a few bytes; a peer that never ends
// one must not grow the program without end.
inline constexpr std::size_t SubnegotiationLimit = 256;

// Splits what a server sends into data and commands. Bytes may be split across calls at any point:
// what is left of a command waits for the next call.
class Decoder
{
public:
    // Appends the data bytes of input to data and its commands to events, in the order they came.
    void Feed(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& data,
        std::vector<Event>& events);
    // Forgets any command half received: a new connection starts clean.
    void Reset();

private:
    enum class State {
        Data,
        AfterIac,
        Verb,
        SubnegotiationOption,
        Subnegotiation,
        SubnegotiationIac
    };
    State state = State::Data;
    std::uint8_t verb = 0;
    Subnegotiation pending;
};

// The device's bytes as they go into the stream: each 0xFF doubled.
std::vector<std::uint8_t> EscapeData(std::span<const std::uint8_t> data);
// IAC verb option.
std::vector<std::uint8_t> NegotiationBytes(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION command value IAC SE, each 0xFF doubled.
std::vector<std::uint8_t> ComPortCommandBytes(
    std::uint8_t command, std::span<const std::uint8_t> value);
// SET-BAUDRATE: the rate as four bytes, the highest first.
std::vector<std::uint8_t> SetBaudRateBytes(std::uint32_t rate);

// Parity as RFC 2217 numbers it.
enum class ComPortParity : std::uint8_t { None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
// Stop bits as RFC 2217 numbers them.
enum class ComPortStopSize : std::uint8_t { One = 1, Two = 2, OneAndHalf = 3 };

// What a server said of a COM port setting: the command it answers (without the offset) and its
// value.
struct ComPortAnswer
{
    std::uint8_t command = 0;
    std::vector<std::uint8_t> value;
};
// The server's COM port answer a subnegotiation holds; nothing when it holds none (another
// option, no command, a command a client sends, or one cut short).
std::optional<ComPortAnswer> ReadComPortAnswer(const Subnegotiation& subnegotiation);
// The rate of a SET-BAUDRATE answer; nothing unless it is four bytes.
std::optional<std::uint32_t> ReadBaudRate(std::span<const std::uint8_t> value);

// The line as the server confirmed it, as the user names a line: "115200 8N1", "9600 7E2",
// "?" for each part the server has not confirmed.
struct ConfirmedLine
{
    std::optional<std::uint32_t> baudRate;
    std::optional<std::uint8_t> dataSize;
    std::optional<std::uint8_t> parity;
    std::optional<std::uint8_t> stopSize;
    bool operator==(const ConfirmedLine&) const = default;
};
std::string DescribeLine(const ConfirmedLine& line);

} // namespace telnet
