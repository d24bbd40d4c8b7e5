/*
 * Opens a loopback listener with a backlog of 0 and fills its queue with connections that are
 * never accepted. The constructor stops at the first connection still pending after 200 ms, or
 * after 16 attempts. It can also return early on a failed call with full still false, so IsFull
 * has to be checked before relying on it.
 */
#include "FullBacklogListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FullBacklogListener::FullBacklogListener()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(listener, 0) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port = ntohs(address.sin_port);
    // Connections that are never accepted fill the queue; the first one that does not complete
    // shows that it is full.
    for (int attempt = 0; attempt < 16 && !full; ++attempt) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (filler < 0)
            return;
        // Kept before connecting, so that the destructor closes it however the connect turns out.
        fillers.push_back(filler);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd connecting { filler, POLLOUT, 0 };
        // Only a timeout makes poll return 0; a connection that completes or is refused makes it
        // return 1.
        full = ::poll(&connecting, 1, 200) == 0;
    }
}

FullBacklogListener::~FullBacklogListener()
{
    for (int filler : fillers)
        ::close(filler);
    if (listener >= 0)
        ::close(listener);
}
