/*
 * Asks for a profile name, typed or picked from a list, and passes it to a callback. An installed
 * answerer is asked first, and the callback then runs before the function returns; without one a
 * dialog opens and the callback runs later, from its signal. An answerer that gives no value
 * counts as a cancel.
 */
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

namespace {

// Asks for a name in dialog, window-modal and without an event loop of its own.
void Ask(QInputDialog* dialog, const ProfileChosen& chosen)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Emitted only on acceptance, so a cancelled dialog just closes and deletes itself. The
    // connection keeps its own copy of chosen, which outlives this call.
    QObject::connect(dialog, &QInputDialog::textValueSelected, dialog, chosen);
    dialog->open();
}

} // namespace

void AskForProfileName(QWidget* parent, ProfileChosen chosen)
{
    if (nameAnswerer) {
        if (const std::optional<QString> name = nameAnswerer())
            chosen(*name);
        return;
    }
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Save profile"));
    dialog->setLabelText(QStringLiteral("Save every setting as the profile named:"));
    Ask(dialog, chosen);
}

void AskForProfileChoice(QWidget* parent, const QStringList& names, ProfileChosen chosen)
{
    if (choiceAnswerer) {
        if (const std::optional<QString> name = choiceAnswerer(names))
            chosen(*name);
        return;
    }
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Open profile"));
    dialog->setLabelText(QStringLiteral("Open the profile:"));
    dialog->setComboBoxItems(names);
    dialog->setComboBoxEditable(false);
    Ask(dialog, chosen);
}
