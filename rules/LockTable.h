#pragma once

#include <optional>
#include <string_view>

// Where a file lives, as the system's table of locks names it: the device of its file system and
// its inode.
struct LockedFile
{
    unsigned deviceMajor = 0;
    unsigned deviceMinor = 0;
    unsigned long long inode = 0;
};

// The process that holds a whole-file lock (flock) on file, read from the text of /proc/locks.
// Only a holder counts, not a process waiting for the lock; a lock whose process the table cannot
// name (its taker has ended and a child holds it on) gives nothing.
std::optional<long> FindFlockHolder(std::string_view locks, const LockedFile& file);
