#pragma once

// Owns a POSIX file descriptor and closes it when dropped. Dropping ignores what close says, so a
// file that was written to is closed with Close(), whose answer counts.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor);
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return descriptor; }
    bool IsOpen() const { return descriptor >= 0; }
    // Closes now. Returns 0, or the error close reports: some file systems (NFS) say only then that
    // data written earlier did not reach the disk.
    int Close();
    // Gives the descriptor up to another owner, which then closes it.
    int Release();

private:
    int descriptor = -1;
};
