#include "rules/TesterError.h"
#include "sending/HistoryFile.h"
#include "sending/HistoryFileLock.h"
#include "sending/SendHistory.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Say(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

// Reads the history, adds text and says "ready"; saves once a line or the end of the input
// arrives, so that a test can have many copies save at one moment.
int AddAndSave(const QString& text)
{
    SendHistory history(1024);
    history.Load();
    history.Add(text);
    Say("ready");
    std::string line;
    std::getline(std::cin, line);
    history.Save();
    return 0;
}

// Takes the history file's lock, says "held", and keeps it until the input ends or the process is
// killed.
int HoldLock()
{
    const HistoryFileLock lock(HistoryFileName);
    if (!lock.Held()) {
        std::fprintf(stderr, "%s\n", qPrintable(lock.Fault()));
        return 1;
    }
    Say("held");
    std::string line;
    while (std::getline(std::cin, line)) { }
    return 0;
}

} // namespace

// A copy of the tester's history with no window, in its current folder, for the history suite:
//   tst_history_child add TEXT
//   tst_history_child hold
// A fault the history raises goes to the error output, and the exit code is 1.
int main(int argc, char* argv[])
{
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    try {
        if (arguments.size() == 3 && arguments.at(1) == QLatin1String("add"))
            return AddAndSave(arguments.at(2));
        if (arguments.size() == 2 && arguments.at(1) == QLatin1String("hold"))
            return HoldLock();
    } catch (const TesterError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: tst_history_child add TEXT | hold\n");
    return 2;
}
