// The quick-send buttons' file reader: a file it takes, written again, reads back as the same
// buttons, and a file it refuses changes no button.
#include "FuzzCheck.h"
#include "conversions/QuickSendFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const QuickSendFileParse parse = ParseQuickSendFile(text);
    if (parse.error) {
        FUZZ_CHECK(parse.error->line >= 1);
        FUZZ_CHECK(parse.buttons == QuickSendItems {});
        return 0;
    }
    const std::string saved = FormatQuickSendFile(parse.buttons);
    const QuickSendFileParse again = ParseQuickSendFile(saved);
    FUZZ_CHECK(!again.error);
    FUZZ_CHECK(again.buttons == parse.buttons);
    FUZZ_CHECK(FormatQuickSendFile(again.buttons) == saved);
    return 0;
}
