#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The checks a device may expect at the end of a frame. Each is named as the catalogue of
// checksums names it, so the name says its every parameter.
enum class ChecksumAlgorithm {
    None,
    Sum8,
    Xor8,
    Crc8Smbus,
    Crc16Modbus,
    Crc16CcittFalse,
    Crc16Xmodem,
    Crc32,
};

inline constexpr ChecksumAlgorithm ChecksumAlgorithms[] = { ChecksumAlgorithm::None,
    ChecksumAlgorithm::Sum8, ChecksumAlgorithm::Xor8, ChecksumAlgorithm::Crc8Smbus,
    ChecksumAlgorithm::Crc16Modbus, ChecksumAlgorithm::Crc16CcittFalse,
    ChecksumAlgorithm::Crc16Xmodem, ChecksumAlgorithm::Crc32 };

// "CRC-16/MODBUS"; "None" for None.
std::string_view ChecksumName(ChecksumAlgorithm algorithm);
// How many bytes the check adds to a frame: 0 for None.
std::size_t ChecksumWidth(ChecksumAlgorithm algorithm);
// Whether the check's own protocol puts its low byte first (MODBUS does; the others put the high
// byte first).
bool ChecksumLowByteFirstByProtocol(ChecksumAlgorithm algorithm);

std::uint32_t ComputeChecksum(ChecksumAlgorithm algorithm, std::span<const std::uint8_t> bytes);

// The check's bytes as they go on the wire: in its protocol's order, or the other way round when
// swapped (for a device that takes a known check in its own order). Returns how many were written
// to out (at most 4).
std::size_t ChecksumBytes(
    ChecksumAlgorithm algorithm, std::uint32_t value, bool swapped, std::uint8_t (&out)[4]);
