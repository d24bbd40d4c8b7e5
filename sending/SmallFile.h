#pragma once

#include <cstddef>
#include <string>

// What became of reading a small file of the user's (a history, a set of buttons).
struct SmallFileRead
{
    enum class Outcome { Read, NotRegularFile, TooLarge, CannotOpen, CannotRead };
    Outcome outcome = Outcome::Read;
    std::string contents;
    // The system's error number for CannotOpen and CannotRead.
    int errorNumber = 0;
};

// Reads a regular file (a link to one is followed) of at most limit bytes, opened as
// OpenUserFile opens it. A file that grows past the limit while it is read is too large as well.
SmallFileRead ReadSmallRegularFile(const std::string& path, std::size_t limit);
