#pragma once

#include <QString>

// What became of a command: done (or, for what goes on, under way), or refused and why. What
// goes on afterwards (a send going out, a connection coming up) is told by the objects' signals.
class CommandResult
{
public:
    static CommandResult Done() { return CommandResult(QString()); }
    static CommandResult Refused(const QString& why) { return CommandResult(why); }

    bool Succeeded() const { return why.isEmpty(); }
    // Why the command was refused; empty when it was not.
    const QString& Why() const { return why; }

private:
    explicit CommandResult(const QString& reason)
        : why(reason)
    {
    }

    QString why;
};
