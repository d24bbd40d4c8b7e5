#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum class QuickSendFileUse { Import, Export };

// Asks which file to import the quick-send buttons from, or to export them to. Nothing when the
// user cancels.
std::optional<QString> AskForQuickSendFile(QWidget* parent, QuickSendFileUse use);

// Answers every later question in place of the dialog; an empty one brings the dialog back. For
// running the window where no one can answer.
using QuickSendFileAnswerer = std::function<std::optional<QString>(QuickSendFileUse use)>;
void SetQuickSendFileAnswerer(QuickSendFileAnswerer answerer);
