#include "rules/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

FileDescriptor::FileDescriptor(int descriptor)
    : descriptor(descriptor)
{
}

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
{
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        Close();
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

int FileDescriptor::Close()
{
    if (descriptor < 0)
        return 0;
    // Linux releases the descriptor even when close is interrupted: trying again could close one
    // that another thread has opened meanwhile.
    const int result = ::close(std::exchange(descriptor, -1));
    return result == 0 || errno == EINTR ? 0 : errno;
}

int FileDescriptor::Release() { return std::exchange(descriptor, -1); }
