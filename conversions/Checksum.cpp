/*
 * Computes the checks and lays out their bytes for a frame. ComputeChecksum works out the sum and
 * the XOR itself and hands each CRC to ComputeCrc, a template instantiated per parameter set,
 * whose table MakeTable builds at compile time. ChecksumBytes then splits the value, taking the
 * count from ChecksumWidth and the order from ChecksumLowByteFirstByProtocol. Nothing is kept
 * between calls, so the span passed in must hold all the bytes a check covers.
 */
#include "conversions/Checksum.h"

#include <array>

namespace {

// One cyclic redundancy check, in the parameters the catalogue gives for it.
struct CrcParameters
{
    // In bits, from 8 to 32: the code shifts by width - 8 and keeps the register in 32 bits.
    int width;
    // Written unreflected and without its top term, for reflected checks too; MakeTable mirrors it
    // where needed. The same goes for initial, which ComputeCrc mirrors.
    std::uint32_t polynomial;
    std::uint32_t initial;
    // Stands for input and output together, as the register is never mirrored back at the end.
    bool reflected;
    std::uint32_t finalXor;
};

// Swaps bit 0 with bit width - 1 and so on inwards. At width 16, 0x8005 has bits 15, 2 and 0,
// which move to 0, 13 and 15 and give 0xA001.
constexpr std::uint32_t Reflect(std::uint32_t value, int width)
{
    std::uint32_t reflected = 0;
    for (int bit = 0; bit < width; ++bit)
        if (value & (std::uint32_t(1) << bit))
            reflected |= std::uint32_t(1) << (width - 1 - bit);
    return reflected;
}

// Width 32 is a case of its own because shifting a 32-bit value by 32 is undefined.
constexpr std::uint32_t TopMask(int width)
{
    return width == 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << width) - 1;
}

// A byte at a time through a table: a file sent line by line may take a check on every line.
// Reflected checks shift right with the reflected polynomial; the others shift left, with the
// register kept in its top bits.
constexpr std::array<std::uint32_t, 256> MakeTable(const CrcParameters& crc)
{
    std::array<std::uint32_t, 256> table {};
    const std::uint32_t mask = TopMask(crc.width);
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t value;
        if (crc.reflected) {
            const std::uint32_t polynomial = Reflect(crc.polynomial, crc.width);
            value = byte;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ polynomial : value >> 1;
        } else {
            const std::uint32_t top = std::uint32_t(1) << (crc.width - 1);
            // The byte enters at the top of the register. For width 8 and polynomial 0x07, byte 1
            // reaches 0x80 after seven shifts, and the eighth drops that bit and leaves 0x07.
            value = byte << (crc.width - 8);
            for (int bit = 0; bit < 8; ++bit)
                value =
                    (value & top) ? ((value << 1) ^ crc.polynomial) & mask : (value << 1) & mask;
        }
        table[byte] = value;
    }
    return table;
}

template <const CrcParameters& crc> std::uint32_t ComputeCrc(std::span<const std::uint8_t> bytes)
{
    static constexpr std::array<std::uint32_t, 256> table = MakeTable(crc);
    const std::uint32_t mask = TopMask(crc.width);
    std::uint32_t value = crc.reflected ? Reflect(crc.initial, crc.width) : crc.initial;
    for (const std::uint8_t byte : bytes) {
        // One look-up stands for eight single-bit steps. Shifting right can't leave the register's
        // width, so only the left-shifting branch needs the mask.
        if (crc.reflected)
            value = (value >> 8) ^ table[(value ^ byte) & 0xFF];
        else
            value = ((value << 8) ^ table[((value >> (crc.width - 8)) ^ byte) & 0xFF]) & mask;
    }
    // Empty input gives initial ^ finalXor: 0xFFFF for MODBUS, 0 for CRC-32.
    return (value ^ crc.finalXor) & mask;
}

constexpr CrcParameters Crc8Smbus { 8, 0x07, 0x00, false, 0x00 };
constexpr CrcParameters Crc16Modbus { 16, 0x8005, 0xFFFF, true, 0x0000 };
constexpr CrcParameters Crc16CcittFalse { 16, 0x1021, 0xFFFF, false, 0x0000 };
constexpr CrcParameters Crc16Xmodem { 16, 0x1021, 0x0000, false, 0x0000 };
constexpr CrcParameters Crc32 { 32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF };

} // namespace

std::string_view ChecksumName(ChecksumAlgorithm algorithm)
{
    switch (algorithm) {
    case ChecksumAlgorithm::None:
        return "None";
    case ChecksumAlgorithm::Sum8:
        return "Sum-8";
    case ChecksumAlgorithm::Xor8:
        return "XOR-8";
    case ChecksumAlgorithm::Crc8Smbus:
        return "CRC-8/SMBUS";
    case ChecksumAlgorithm::Crc16Modbus:
        return "CRC-16/MODBUS";
    case ChecksumAlgorithm::Crc16CcittFalse:
        return "CRC-16/CCITT-FALSE";
    case ChecksumAlgorithm::Crc16Xmodem:
        return "CRC-16/XMODEM";
    case ChecksumAlgorithm::Crc32:
        return "CRC-32";
    }
    return "None";
}

// For the CRCs this must stay equal to CrcParameters::width / 8, or ChecksumBytes would cut or pad
// the value.
std::size_t ChecksumWidth(ChecksumAlgorithm algorithm)
{
    switch (algorithm) {
    case ChecksumAlgorithm::None:
        return 0;
    case ChecksumAlgorithm::Sum8:
    case ChecksumAlgorithm::Xor8:
    case ChecksumAlgorithm::Crc8Smbus:
        return 1;
    case ChecksumAlgorithm::Crc16Modbus:
    case ChecksumAlgorithm::Crc16CcittFalse:
    case ChecksumAlgorithm::Crc16Xmodem:
        return 2;
    case ChecksumAlgorithm::Crc32:
        return 4;
    }
    return 0;
}

bool ChecksumLowByteFirstByProtocol(ChecksumAlgorithm algorithm)
{
    return algorithm == ChecksumAlgorithm::Crc16Modbus;
}

std::uint32_t ComputeChecksum(ChecksumAlgorithm algorithm, std::span<const std::uint8_t> bytes)
{
    switch (algorithm) {
    case ChecksumAlgorithm::None:
        return 0;
    case ChecksumAlgorithm::Sum8: {
        std::uint32_t sum = 0;
        for (const std::uint8_t byte : bytes)
            sum += byte;
        // The sum modulo 256: 0xFF and 0x02 add up to 0x101, which gives 0x01.
        return sum & 0xFF;
    }
    case ChecksumAlgorithm::Xor8: {
        std::uint8_t value = 0;
        for (const std::uint8_t byte : bytes)
            value ^= byte;
        return value;
    }
    case ChecksumAlgorithm::Crc8Smbus:
        return ComputeCrc<Crc8Smbus>(bytes);
    case ChecksumAlgorithm::Crc16Modbus:
        return ComputeCrc<Crc16Modbus>(bytes);
    case ChecksumAlgorithm::Crc16CcittFalse:
        return ComputeCrc<Crc16CcittFalse>(bytes);
    case ChecksumAlgorithm::Crc16Xmodem:
        return ComputeCrc<Crc16Xmodem>(bytes);
    case ChecksumAlgorithm::Crc32:
        return ComputeCrc<Crc32>(bytes);
    }
    return 0;
}

std::size_t ChecksumBytes(
    ChecksumAlgorithm algorithm, std::uint32_t value, bool swapped, std::uint8_t (&out)[4])
{
    const std::size_t width = ChecksumWidth(algorithm);
    // Swapping turns the protocol's order round. A MODBUS value of 0x1234 goes out as 34 12, or
    // swapped as 12 34. Bytes of out beyond the width are left untouched.
    const bool lowFirst = ChecksumLowByteFirstByProtocol(algorithm) != swapped;
    for (std::size_t index = 0; index < width; ++index) {
        const std::size_t shiftBytes = lowFirst ? index : width - 1 - index;
        out[index] = std::uint8_t(value >> (8 * shiftBytes));
    }
    return width;
}
