#pragma once

#include <QString>

// Counts the opens of one file, as the system reports them (inotify's IN_OPEN): a port opened only
// for an instant is seen too, where looking at it now and then would miss it. A pseudo-terminal
// has no DTR to watch: its opens are what tell that a port was opened.
class OpenWatch
{
public:
    explicit OpenWatch(const QString& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool IsWatching() const { return watching; }
    // The opens since the watch began; never waits.
    int Opens();

private:
    int descriptor = -1;
    bool watching = false;
    int opens = 0;
};
