#include "app/LogFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

LogFileAnswerer answerer;

} // namespace

void SetLogFileAnswerer(LogFileAnswerer answer) { answerer = std::move(answer); }

std::optional<LogFileChoice> AskForLogFile(QWidget* parent, const QString& suggestedPath)
{
    if (answerer)
        return answerer(suggestedPath);
    QFileDialog dialog(parent, QStringLiteral("Log the traffic to"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({ QStringLiteral("Log files (*.log)"), QStringLiteral("All files (*)") });
    // An existing file is offered for appending below, rather than only for replacing.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDirectory(QFileInfo(suggestedPath).absolutePath());
    dialog.selectFile(QFileInfo(suggestedPath).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (!QFileInfo::exists(path))
        return LogFileChoice { path, false };

    QMessageBox box(QMessageBox::Question, QStringLiteral("Log"),
        QStringLiteral("%1 already exists. Add the traffic to its end, or replace it?").arg(path),
        QMessageBox::Cancel, parent);
    QPushButton* append = box.addButton(QStringLiteral("Append"), QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    box.setDefaultButton(append);
    box.exec();
    if (box.clickedButton() == append)
        return LogFileChoice { path, true };
    if (box.clickedButton() == replace)
        return LogFileChoice { path, false };
    return std::nullopt;
}
