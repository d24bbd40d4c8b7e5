/*
 * Decodes traffic lines one by one into a shared buffer and folds their bytes into a running hash
 * and count.
 */
#include "ShownBytes.h"

#include "TrafficLineDecoder.h"

void ShownBytes::Decode(std::string_view line, std::size_t skip)
{
    if (line.size() < skip) {
        malformed = true;
        return;
    }
    line.remove_prefix(skip);
    decoded.clear();
    // Decoding stands left of || so that it still runs once malformed is set; an earlier bad line
    // stays remembered.
    malformed = !DecodeTrafficLine(line, decoded) || malformed;
    hash = ContinueHash(hash, decoded.data(), decoded.size());
    count += qint64(decoded.size());
}
