#pragma once

#include <map>
#include <string>
#include <string_view>

// The text of a settings file: INI sections of "key=value" lines, as Qt's QSettings writes and
// reads them in its IniFormat. Keys are full paths ("serial/baud"): the part before the first '/'
// is the section, and a key with no '/' lives in [General]. Keys and values are UTF-16, as the
// window holds them, so that a value read back is the very value written, a lone surrogate
// included.

// One value as read: the file may hold a list (an unquoted comma) or a stored object
// (@ByteArray(...), @Variant(...), @Rect(...) and the like) where a text belongs.
struct SettingsTextValue
{
    std::u16string text;
    // False for a list or a stored object: no text setting, whatever text it holds.
    bool isText = true;
};

struct SettingsTextRead
{
    std::map<std::u16string, SettingsTextValue> values;
    // False when some line is one the INI reader refuses: a section header without its ']', or a
    // line that is neither a comment nor has an '='. What could be read is in values all the same.
    bool wellFormed = true;
};

// Reads the bytes of a settings file (UTF-8, a byte order mark allowed, any line ends).
SettingsTextRead ParseSettingsText(std::string_view bytes);

// The bytes of a settings file holding values, each a text, which ParseSettingsText and QSettings
// both read back as those same texts. A key is a '/'-separated path of non-empty parts.
std::string FormatSettingsText(const std::map<std::u16string, std::u16string>& values);
