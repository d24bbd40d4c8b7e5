// The history file reader: saving what it read and reading that again gives the same list. Any
// message, escaped as a history line, reads back as that one line and sends the same bytes.
#include "FuzzCheck.h"
#include "conversions/HistoryText.h"
#include "conversions/SendTextEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> items = ParseHistoryText(text);
    for (const std::string& item : items)
        FUZZ_CHECK(item.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    const std::string saved = FormatHistoryText(items);
    FUZZ_CHECK(ParseHistoryText(saved) == items);

    const std::string line = EscapeHistoryEntry(text);
    for (const char character : line) {
        const auto code = static_cast<unsigned char>(character);
        FUZZ_CHECK(code >= 0x20 && (code < 0x7F || code > 0x9F));
    }
    FUZZ_CHECK(ParseHistoryText(FormatHistoryText({ line })) == std::vector<std::string> { line });
    static ByteBuffer sent, sentFromLine, hexBuf, decBuf;
    ParseSendText(text, sent, hexBuf, decBuf);
    ParseSendText(line, sentFromLine, hexBuf, decBuf);
    FUZZ_CHECK(sentFromLine == sent);
    FUZZ_CHECK(EscapeHistoryEntry(line) == line);
    return 0;
}
