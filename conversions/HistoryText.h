#pragma once

#include <string>
#include <string_view>
#include <vector>

// The history file's text: one item a line. Reading takes CR, LF or CR LF as a line end and stops
// at the first zero byte; a last line without a line end still counts. Writing ends every line,
// the last one too, with CR LF. Items are byte strings (one byte a character).
std::vector<std::string> ParseHistoryText(std::string_view text);
std::string FormatHistoryText(const std::vector<std::string>& items);
