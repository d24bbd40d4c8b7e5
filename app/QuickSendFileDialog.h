#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum class QuickSendFileUse { Import, Export };

// Asks which file to import the quick-send buttons from, or to export them to. chosen runs once
// the user has chosen, not at all when they cancel; the dialog runs no event loop of its own.
using QuickSendFileChosen = std::function<void(const QString& path)>;
void AskForQuickSendFile(QWidget* parent, QuickSendFileUse use, QuickSendFileChosen chosen);

// Answers every later question in place of the dialog; an empty one brings the dialog back. For
// running the window where no one can answer.
using QuickSendFileAnswerer = std::function<std::optional<QString>(QuickSendFileUse use)>;
void SetQuickSendFileAnswerer(QuickSendFileAnswerer answerer);
