// The settings file reader: any bytes read without a crash, and the text values read, written
// again, read back as those same values, each a text, from a file the reader finds well formed.
#include "FuzzCheck.h"
#include "rules/SettingsText.h"

#include <cstdint>

namespace {

// A key the writer takes: a path of non-empty parts.
bool IsPath(const std::u16string& key)
{
    if (key.empty() || key.front() == u'/' || key.back() == u'/')
        return false;
    return key.find(u"//") == std::u16string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SettingsTextRead read = ParseSettingsText(bytes);
    std::map<std::u16string, std::u16string> texts;
    for (const auto& [key, value] : read.values)
        if (value.isText && IsPath(key))
            texts.emplace(key, value.text);
    const std::string written = FormatSettingsText(texts);
    const SettingsTextRead again = ParseSettingsText(written);
    FUZZ_CHECK(again.wellFormed);
    FUZZ_CHECK(again.values.size() == texts.size());
    for (const auto& [key, text] : texts) {
        const auto value = again.values.find(key);
        FUZZ_CHECK(value != again.values.end());
        FUZZ_CHECK(value->second.isText);
        FUZZ_CHECK(value->second.text == text);
    }
    FUZZ_CHECK(FormatSettingsText(texts) == written);
    return 0;
}
