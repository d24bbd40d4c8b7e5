// Each check against a bit-at-a-time reference written from its catalogue parameters, over any
// bytes: the table the code uses must give the same value, the same bytes the same value twice,
// and the bytes on the wire must read back to the value in the order they claim.
#include "FuzzCheck.h"
#include "conversions/Checksum.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Mirrors the low width bits and drops those above them: at width 8, 0x01 becomes 0x80 and 0x06
// becomes 0x60.
std::uint32_t ReflectBits(std::uint32_t value, int width)
{
    std::uint32_t reflected = 0;
    for (int bit = 0; bit < width; ++bit)
        if (value & (std::uint32_t(1) << bit))
            reflected |= std::uint32_t(1) << (width - 1 - bit);
    return reflected;
}

// The register runs highest bit first for every check; a reflected one is had by mirroring each
// byte on its way in and the register at the end. The width must lie between 8 and 32, or the
// shifts and the 32-bit result no longer fit.
std::uint32_t ReferenceCrc(std::span<const std::uint8_t> bytes, int width, std::uint32_t polynomial,
    std::uint32_t initial, bool reflected, std::uint32_t finalXor)
{
    // In 64 bits, since at width 32 the shift would be as wide as a 32-bit type, which is
    // undefined.
    const std::uint64_t mask = (std::uint64_t(1) << width) - 1;
    const std::uint64_t top = std::uint64_t(1) << (width - 1);
    std::uint64_t value = initial;
    for (std::uint8_t byte : bytes) {
        const std::uint32_t in = reflected ? ReflectBits(byte, 8) : byte;
        // Lines the byte up with the top of the register: shifted by 8 at width 16, not at all at
        // width 8.
        value ^= std::uint64_t(in) << (width - 8);
        // The polynomial is written without its highest term, so the mask has to drop the bit
        // shifted out. At width 8 with 0x07, 0x80 becomes 0x100, then 0x107, then 0x07.
        for (int bit = 0; bit < 8; ++bit)
            value = (value & top) ? ((value << 1) ^ polynomial) & mask : (value << 1) & mask;
    }
    std::uint32_t result = std::uint32_t(value);
    if (reflected)
        result = ReflectBits(result, width);
    return (result ^ finalXor) & std::uint32_t(mask);
}

std::uint32_t Reference(ChecksumAlgorithm algorithm, std::span<const std::uint8_t> bytes)
{
    switch (algorithm) {
    case ChecksumAlgorithm::None:
        return 0;
    case ChecksumAlgorithm::Sum8: {
        // Eight bits wide, so the sum wraps: 0xFF and 0x02 give 0x01.
        std::uint8_t sum = 0;
        for (std::uint8_t byte : bytes)
            sum = std::uint8_t(sum + byte);
        return sum;
    }
    case ChecksumAlgorithm::Xor8: {
        std::uint8_t value = 0;
        for (std::uint8_t byte : bytes)
            value ^= byte;
        return value;
    }
    case ChecksumAlgorithm::Crc8Smbus:
        return ReferenceCrc(bytes, 8, 0x07, 0x00, false, 0x00);
    case ChecksumAlgorithm::Crc16Modbus:
        return ReferenceCrc(bytes, 16, 0x8005, 0xFFFF, true, 0x0000);
    case ChecksumAlgorithm::Crc16CcittFalse:
        return ReferenceCrc(bytes, 16, 0x1021, 0xFFFF, false, 0x0000);
    case ChecksumAlgorithm::Crc16Xmodem:
        return ReferenceCrc(bytes, 16, 0x1021, 0x0000, false, 0x0000);
    case ChecksumAlgorithm::Crc32:
        return ReferenceCrc(bytes, 32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    for (const ChecksumAlgorithm algorithm : ChecksumAlgorithms) {
        const std::uint32_t value = ComputeChecksum(algorithm, bytes);
        FUZZ_CHECK(value == Reference(algorithm, bytes));
        FUZZ_CHECK(value == ComputeChecksum(algorithm, bytes));
        const std::size_t width = ChecksumWidth(algorithm);
        // Width 4 is let through first because a shift by 32 is undefined. Width 1 allows values
        // below 256, and width 0 would allow only 0.
        FUZZ_CHECK(width == 4 || value < (std::uint32_t(1) << (8 * width)));
        for (const bool swapped : { false, true }) {
            std::uint8_t wire[4] = {};
            FUZZ_CHECK(ChecksumBytes(algorithm, value, swapped, wire) == width);
            // Swapping turns round whichever order the protocol has.
            const bool lowFirst = ChecksumLowByteFirstByProtocol(algorithm) != swapped;
            std::uint32_t readBack = 0;
            for (std::size_t index = 0; index < width; ++index) {
                // The place is the byte's significance, not its position: with two bytes, high
                // byte first, wire[0] has place 1 and is shifted by 8.
                const std::size_t place = lowFirst ? index : width - 1 - index;
                readBack |= std::uint32_t(wire[index]) << (8 * place);
            }
            FUZZ_CHECK(readBack == value);
        }
    }
    return 0;
}
