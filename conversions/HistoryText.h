#pragma once

#include <string>
#include <string_view>
#include <vector>

// The history file's text: one item a line. Reading takes CR, LF or CR LF as a line end and stops
// at the first zero byte; a last line without a line end still counts. Writing ends every line,
// the last one too, with CR LF. Items are byte strings (one byte a character).
std::vector<std::string> ParseHistoryText(std::string_view text);
std::string FormatHistoryText(const std::vector<std::string>& items);

// A sent message as a history line that reads back as one item and sends the same bytes. A control
// character (CR, LF, a zero byte, any of 0x00-0x1F, 0x7F-0x9F) would break the line, end the file
// or hide in it: outside a group it is written as its hexadecimal group ("{0A}"); inside a group,
// where it can only separate or be skipped, as a space. Every other character stays as it is, so
// a message without control characters is its own line, and older files need no reading of their
// own.
std::string EscapeHistoryEntry(std::string_view entry);
