#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// A pseudo-terminal pair standing in for a serial device: the tester opens the slave by its path,
// the test reads and writes the master.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsValid() const { return master >= 0; }
    QString SlavePath() const { return slavePath; }
    int Master() const { return master; }
    int Slave() const { return slave; }

    bool Write(const QByteArray& bytes);
    // Reads what has arrived at the master until expected bytes are there or the time runs out.
    QByteArray ReadAtLeast(int expected, int timeoutMs);
    // Closes the master: the far end of the line goes away.
    void CloseMaster();

private:
    int master = -1;
    int slave = -1;
    QString slavePath;
};

// A second process that opens a line and claims it with TIOCEXCL, as a program using the port
// would, until this is destroyed.
class ExclusiveHolder
{
public:
    explicit ExclusiveHolder(const QString& path);
    ~ExclusiveHolder();
    ExclusiveHolder(const ExclusiveHolder&) = delete;
    ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;

    bool Holding() const { return holding; }
    pid_t ProcessId() const { return processId; }

private:
    pid_t processId = -1;
    bool holding = false;
};

// While it lives, the calling thread works without CAP_SYS_ADMIN, so a line claimed with TIOCEXCL
// keeps it out even when it runs as root. Capabilities belong to each thread, so the rest of the
// process is not affected.
class WithoutExclusiveOverride
{
public:
    WithoutExclusiveOverride();
    ~WithoutExclusiveOverride();
    WithoutExclusiveOverride(const WithoutExclusiveOverride&) = delete;
    WithoutExclusiveOverride& operator=(const WithoutExclusiveOverride&) = delete;

    // Whether the thread now lacks the capability.
    bool Active() const { return active; }

private:
    bool active = false;
    bool dropped = false;
};
