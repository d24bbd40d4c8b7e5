#pragma once

#include "conversions/ByteBuffer.h"

#include <cstdint>
#include <string_view>

// Typed text to message bytes. Each character of the text is one byte (Latin-1). Braces hold bytes
// in hexadecimal, square brackets bytes in decimal; there is no escape and groups do not nest.

// Two digit characters to one byte; a character that is no hexadecimal digit counts as 0.
std::uint8_t HexPairToByte(char high, char low);

// One hexadecimal group into hexBuf (replacing its contents).
void ParseHex(std::string_view group, ByteBuffer& hexBuf);

// One decimal group into decBuf (replacing its contents).
void ParseDecimal(std::string_view group, ByteBuffer& decBuf);

// The whole text into sendBuf (replacing its contents); hexBuf and decBuf are the group scratch
// buffers, reused between calls so that encoding allocates nothing once they have grown.
void ParseSendText(
    std::string_view text, ByteBuffer& sendBuf, ByteBuffer& hexBuf, ByteBuffer& decBuf);
