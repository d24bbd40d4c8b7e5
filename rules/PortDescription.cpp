/*
 * Builds one line from whichever parts of a port's identity are known; with none known it is
 * empty.
 */
#include "rules/PortDescription.h"

#include <cstdio>
#include <vector>

namespace {

std::string HexId(std::uint16_t id)
{
    // Four digits and the closing NUL, enough for 16 bits: 0x403 gives "0403".
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04x", unsigned(id));
    return digits;
}

} // namespace

std::string DescribePort(const PortIdentity& identity)
{
    std::vector<std::string> parts;
    if (!identity.product.empty())
        parts.push_back(identity.product);
    // A manufacturer that the product name already starts with says nothing more.
    if (!identity.manufacturer.empty() && identity.product.rfind(identity.manufacturer, 0) != 0)
        parts.push_back(identity.manufacturer);
    if (identity.vendorId || identity.productId)
        parts.push_back((identity.vendorId ? HexId(*identity.vendorId) : std::string("????")) + ":"
            + (identity.productId ? HexId(*identity.productId) : std::string("????")));
    if (!identity.serialNumber.empty())
        parts.push_back("serial " + identity.serialNumber);
    std::string description;
    // Only the first part finds description empty, so the separator stands between parts alone.
    for (const std::string& part : parts)
        description += (description.empty() ? "" : " · ") + part;
    return description;
}
