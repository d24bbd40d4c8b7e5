#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// chosen runs with the name once the user has given it, not at all when they cancel. The dialogs
// are window-modal and return at once: they run no event loop of their own.
using ProfileChosen = std::function<void(const QString& name)>;

// Asks the name to save the settings under.
void AskForProfileName(QWidget* parent, ProfileChosen chosen);

// Asks which of the saved profiles (names, never empty) to open.
void AskForProfileChoice(QWidget* parent, const QStringList& names, ProfileChosen chosen);

// Answer every later question in place of the dialogs; an empty one brings the dialog back. For
// running the window where no one can answer.
using ProfileNameAnswerer = std::function<std::optional<QString>()>;
void SetProfileNameAnswerer(ProfileNameAnswerer answerer);
using ProfileChoiceAnswerer = std::function<std::optional<QString>(const QStringList& names)>;
void SetProfileChoiceAnswerer(ProfileChoiceAnswerer answerer);
