#include "app/ProfileDialog.h"

#include <QInputDialog>

namespace {

ProfileNameAnswerer nameAnswerer;
ProfileChoiceAnswerer choiceAnswerer;

} // namespace

void SetProfileNameAnswerer(ProfileNameAnswerer answerer) { nameAnswerer = std::move(answerer); }

void SetProfileChoiceAnswerer(ProfileChoiceAnswerer answerer)
{
    choiceAnswerer = std::move(answerer);
}

std::optional<QString> AskForProfileName(QWidget* parent)
{
    if (nameAnswerer)
        return nameAnswerer();
    bool ok = false;
    const QString name = QInputDialog::getText(parent, QStringLiteral("Save profile"),
        QStringLiteral("Save every setting as the profile named:"), QLineEdit::Normal, QString(),
        &ok);
    return ok ? std::optional(name) : std::nullopt;
}

std::optional<QString> AskForProfileChoice(QWidget* parent, const QStringList& names)
{
    if (choiceAnswerer)
        return choiceAnswerer(names);
    bool ok = false;
    const QString name = QInputDialog::getItem(parent, QStringLiteral("Open profile"),
        QStringLiteral("Open the profile:"), names, 0, false, &ok);
    return ok ? std::optional(name) : std::nullopt;
}
