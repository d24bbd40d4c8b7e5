// The encoder on arbitrary text: no crash or undefined behaviour, and the properties that hold for
// every text: no more bytes than characters, text without any group opener comes out unchanged, and
// asking for notes changes no byte.
#include "FuzzCheck.h"
#include "conversions/SendTextEncoder.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static ByteBuffer sendBuf, hexBuf, decBuf;
    ParseSendText(text, sendBuf, hexBuf, decBuf);
    FUZZ_CHECK(sendBuf.size() <= size);
    if (text.find_first_of("[{") == std::string_view::npos)
        FUZZ_CHECK(sendBuf.size() == size && std::equal(sendBuf.begin(), sendBuf.end(), data));
    static ByteBuffer notedBuf;
    static SendTextNotes notes;
    ParseSendText(text, notedBuf, hexBuf, decBuf, &notes);
    FUZZ_CHECK(notedBuf == sendBuf);
    FUZZ_CHECK(notes.Kept().size() == std::min(notes.Count(), SendTextNotes::Limit));
    for (const SendTextNote& note : notes.Kept())
        FUZZ_CHECK(note.position >= 1 && note.position <= size && !note.text.empty()
            && !DescribeSendTextNote(note).empty());

    // A hexadecimal group of n pairing characters gives n / 2 bytes.
    ParseHex(text, hexBuf);
    std::size_t pairing = 0;
    for (const std::uint8_t byte : text)
        pairing += byte >= 0x30 && byte <= 0x66;
    FUZZ_CHECK(hexBuf.size() == pairing / 2);
    ParseDecimal(text, decBuf);
    FUZZ_CHECK(decBuf.size() <= size);
    return 0;
}
