/*
 * Finds the process behind a whole-file lock by walking the lock table's text line by line. Each
 * line is cut into words, the sixth word is matched against the file's device and inode, and the
 * first match with a positive process id ends the search.
 */
#include "rules/LockTable.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// The words are views into line, valid only as long as its text is.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", position);
        if (start == std::string_view::npos)
            break;
        // npos is the largest size, so min turns a missing blank into the line's end.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        position = end;
    }
    return words;
}

template <typename Number> bool Parse(std::string_view text, Number& value, int base)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // The whole text must be the number: "12x" fails, and so does an empty word.
    return error == std::errc() && stop == end;
}

// "MAJOR:MINOR:INODE", the device numbers in hexadecimal and the inode in decimal.
bool SameFile(std::string_view text, const LockedFile& file)
{
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return false;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    return Parse(text.substr(0, first), major, 16)
        && Parse(text.substr(first + 1, second - first - 1), minor, 16)
        && Parse(text.substr(second + 1), inode, 10) && major == file.deviceMajor
        && minor == file.deviceMinor && inode == file.inode;
}

} // namespace

std::optional<long> FindFlockHolder(std::string_view locks, const LockedFile& file)
{
    // A line: "1: FLOCK  ADVISORY  WRITE 1234 00:1b:3 0 EOF"; a waiter's has "->" after the number.
    while (!locks.empty()) {
        const std::size_t end = std::min(locks.find('\n'), locks.size());
        const std::vector<std::string_view> words = Words(locks.substr(0, end));
        locks.remove_prefix(std::min(end + 1, locks.size()));
        // A waiter's "->" moves its words up by one, so words[1] is not "FLOCK" and the line is
        // skipped.
        if (words.size() < 6 || words[1] != "FLOCK" || !SameFile(words[5], file))
            continue;
        long processId = 0;
        if (Parse(words[4], processId, 10) && processId > 0)
            return processId;
    }
    return std::nullopt;
}
