/*
 * Sets an inotify watch on one path and counts its open events, which queue in the kernel until
 * Opens adds them to a running total.
 */
#include "OpenWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

OpenWatch::OpenWatch(const QString& path)
    : descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (descriptor >= 0)
        watching = ::inotify_add_watch(descriptor, path.toLocal8Bit().constData(), IN_OPEN) >= 0;
}

OpenWatch::~OpenWatch()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

int OpenWatch::Opens()
{
    alignas(inotify_event) char buffer[4096];
    ssize_t length = 0;
    while (descriptor >= 0 && (length = ::read(descriptor, buffer, sizeof buffer)) > 0)
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opens += (event->mask & IN_OPEN) ? 1 : 0;
            // Events differ in size: len is the room taken by a name after the fixed part.
            at += sizeof(inotify_event) + event->len;
        }
    return opens;
}
