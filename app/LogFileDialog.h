#pragma once

#include "app/PlimtorTesterForm.h"

#include <optional>

// Asks where to log the traffic, starting from suggestedPath; a file that exists may be appended
// to or replaced. Nothing when the user cancels.
std::optional<TfrmRS232Tester::LogFileChoice> AskForLogFile(
    QWidget* parent, const QString& suggestedPath);
