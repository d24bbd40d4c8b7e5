#pragma once

#include <cstdint>
#include <vector>

// A message buffer: it grows to fit whatever was typed or received, so no input can overflow it.
using ByteBuffer = std::vector<std::uint8_t>;
