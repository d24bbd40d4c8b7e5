// The history file reader: saving what it read and reading that again gives the same list.
#include "FuzzCheck.h"
#include "conversions/HistoryText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> items = ParseHistoryText(text);
    for (const std::string& item : items)
        FUZZ_CHECK(item.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    const std::string saved = FormatHistoryText(items);
    FUZZ_CHECK(ParseHistoryText(saved) == items);
    return 0;
}
