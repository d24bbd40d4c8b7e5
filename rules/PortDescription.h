#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a serial port tells about the device behind it; every part may be unknown.
struct PortIdentity
{
    std::string product;
    std::string manufacturer;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    std::string serialNumber;
};

// The parts that are known, in the order a user tells boards apart by: product, manufacturer,
// USB vendor:product ids (four hexadecimal digits each) and serial number, joined by " · ".
std::string DescribePort(const PortIdentity& identity);
