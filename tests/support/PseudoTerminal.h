#pragma once

#include <QByteArray>
#include <QString>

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
