#pragma once

#include <QString>
#include <sys/types.h>

// A second process that opens a line and takes or lets go of its lock (flock) when asked, as
// another program using the port would. It opens the line at once: made before the tester opens
// the port, it gets in even where the tester's exclusive mode would keep it out later.
class LockingProcess
{
public:
    explicit LockingProcess(const QString& path);
    ~LockingProcess();
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    // Whether the process runs and has the line open.
    bool HasLine() const { return hasLine; }
    pid_t ProcessId() const { return processId; }
    // Asks for the lock without waiting for it (LOCK_EX | LOCK_NB); whether the process got it.
    bool TryLock();
    bool Unlock();

private:
    // Sends one command and waits for its one-byte answer: 'y' done, 'n' refused.
    char Ask(char command);

    pid_t processId = -1;
    int commands = -1;
    int answers = -1;
    bool hasLine = false;
};
