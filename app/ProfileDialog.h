#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// Asks the name to save the settings under. Nothing when the user cancels.
std::optional<QString> AskForProfileName(QWidget* parent);

// Asks which of the saved profiles (names, never empty) to open. Nothing when the user cancels.
std::optional<QString> AskForProfileChoice(QWidget* parent, const QStringList& names);

// Answer every later question in place of the dialogs; an empty one brings the dialog back. For
// running the window where no one can answer.
using ProfileNameAnswerer = std::function<std::optional<QString>()>;
void SetProfileNameAnswerer(ProfileNameAnswerer answerer);
using ProfileChoiceAnswerer = std::function<std::optional<QString>(const QStringList& names)>;
void SetProfileChoiceAnswerer(ProfileChoiceAnswerer answerer);
