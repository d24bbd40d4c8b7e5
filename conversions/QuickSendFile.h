#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The quick-send buttons' file: plain UTF-8 text a person can edit. Each button is one line,
//
//     F<n> TAB name TAB message
//
// where F<n> (F1 to F12) is the key that sends it. Buttons not named keep no message. In a name
// or a message a backslash starts one of four escapes, \t (tab), \n (line feed), \r (carriage
// return) and \\ (the backslash itself), so that either reads back whole on its line. Empty lines
// and lines whose first character is '#' are skipped; a line may end with CR LF; a UTF-8 byte
// order mark at the start is skipped.
constexpr std::size_t QuickSendButtonCount = 12;
// The longest message and name a button holds, in UTF-16 code units (what a line edit counts).
// Both are bounded so that twelve buttons at their longest, however their characters are escaped,
// still fit the files that keep them.
constexpr std::size_t QuickSendMessageLimit = 64 * 1024;
constexpr std::size_t QuickSendNameLimit = 32767;
// The UTF-16 code units a valid UTF-8 text takes: one for each character, two beyond U+FFFF.
std::size_t Utf16Length(std::string_view utf8);

struct QuickSendItem
{
    std::string name;
    // In the send box's syntax; empty for a button that sends nothing.
    std::string message;

    bool operator==(const QuickSendItem&) const = default;
};

using QuickSendItems = std::array<QuickSendItem, QuickSendButtonCount>;

// Why a file could not be read: the line it stopped at (from 1) and what is wrong with it.
struct QuickSendFileError
{
    std::size_t line = 0;
    std::string reason;
};

struct QuickSendFileParse
{
    QuickSendItems buttons;
    // Set when the file is refused; the buttons are then of no use.
    std::optional<QuickSendFileError> error;
};

// Reads the file's text whole, or stops at its first bad line.
QuickSendFileParse ParseQuickSendFile(std::string_view text);
// The file's text: a comment saying how it is read, then a line for each button with a message.
std::string FormatQuickSendFile(const QuickSendItems& buttons);
