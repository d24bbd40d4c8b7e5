#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Where to log the traffic, and whether to add to what the file holds.
struct LogFileChoice
{
    QString path;
    bool append = false;
};

// Asks where to log the traffic, starting from suggestedPath; a file that exists may be appended
// to or replaced. chosen runs once the user has chosen, not at all when they cancel. The dialog is
// window-modal and returns at once: it runs no event loop of its own.
using LogFileChosen = std::function<void(const LogFileChoice&)>;
void AskForLogFile(QWidget* parent, const QString& suggestedPath, LogFileChosen chosen);

// Answers every later question in place of the dialog (given the suggested path); an empty one
// brings the dialog back. For running the window where no one can answer.
using LogFileAnswerer = std::function<std::optional<LogFileChoice>(const QString& suggestedPath)>;
void SetLogFileAnswerer(LogFileAnswerer answerer);
