#include "app/QuickSendFileDialog.h"

#include <QFileDialog>

namespace {

QuickSendFileAnswerer answerer;

} // namespace

void SetQuickSendFileAnswerer(QuickSendFileAnswerer answer) { answerer = std::move(answer); }

std::optional<QString> AskForQuickSendFile(QWidget* parent, QuickSendFileUse use)
{
    if (answerer)
        return answerer(use);
    const bool exporting = use == QuickSendFileUse::Export;
    QFileDialog dialog(parent,
        exporting ? QStringLiteral("Export the quick-send buttons to")
                  : QStringLiteral("Import quick-send buttons from"));
    dialog.setAcceptMode(exporting ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(exporting ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(
        { QStringLiteral("Quick-send buttons (*.txt)"), QStringLiteral("All files (*)") });
    if (exporting)
        dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
