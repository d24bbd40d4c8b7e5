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
// to or replaced. Nothing when the user cancels.
std::optional<LogFileChoice> AskForLogFile(QWidget* parent, const QString& suggestedPath);

// Answers every later question in place of the dialog (given the suggested path); an empty one
// brings the dialog back. For running the window where no one can answer.
using LogFileAnswerer = std::function<std::optional<LogFileChoice>(const QString& suggestedPath)>;
void SetLogFileAnswerer(LogFileAnswerer answerer);
