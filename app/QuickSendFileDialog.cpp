/*
 * Asks for the file to import quick-send buttons from or export them to, and passes its path to a
 * callback. An installed answerer replaces the dialog and is told which use is meant; the callback
 * then runs before the function returns. Otherwise the dialog reports the choice later and deletes
 * itself on closing.
 */
#include "app/QuickSendFileDialog.h"

#include <QFileDialog>

namespace {

QuickSendFileAnswerer answerer;

} // namespace

void SetQuickSendFileAnswerer(QuickSendFileAnswerer answer) { answerer = std::move(answer); }

void AskForQuickSendFile(QWidget* parent, QuickSendFileUse use, QuickSendFileChosen chosen)
{
    if (answerer) {
        if (const std::optional<QString> path = answerer(use))
            chosen(*path);
        return;
    }
    const bool exporting = use == QuickSendFileUse::Export;
    auto* dialog = new QFileDialog(parent,
        exporting ? QStringLiteral("Export the quick-send buttons to")
                  : QStringLiteral("Import quick-send buttons from"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(exporting ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(exporting ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters(
        { QStringLiteral("Quick-send buttons (*.txt)"), QStringLiteral("All files (*)") });
    // Typing "bench" exports to "bench.txt". An import must name an existing file, so its name is
    // left as typed.
    if (exporting)
        dialog->setDefaultSuffix(QStringLiteral("txt"));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, chosen);
    // Window-modal, without an event loop of its own: the links and the record go on meanwhile.
    dialog->open();
}
