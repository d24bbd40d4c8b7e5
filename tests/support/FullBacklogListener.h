#pragma once

#include <vector>

// A listener on 127.0.0.1 whose queue of connections waiting to be accepted is full, so that the
// system drops every further SYN: a connect to it neither succeeds nor fails until it gives up.
class FullBacklogListener
{
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    // Whether a connect to it was seen to hang.
    bool IsFull() const { return full; }
    int Port() const { return port; }

private:
    int listener = -1;
    int port = 0;
    bool full = false;
    std::vector<int> fillers;
};
