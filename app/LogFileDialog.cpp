/*
 * Finds out where the traffic log goes and passes the answer to a callback. A set answerer replies
 * at once, before AskForLogFile returns; otherwise a file dialog opens and the callback runs later
 * from its signals. A new file is taken directly, while an existing one leads to a second box that
 * offers to append or replace.
 */
#include "app/LogFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

LogFileAnswerer answerer;

} // namespace

void SetLogFileAnswerer(LogFileAnswerer answer) { answerer = std::move(answer); }

void AskForLogFile(QWidget* parent, const QString& suggestedPath, LogFileChosen chosen)
{
    if (answerer) {
        // No choice counts as cancelling: chosen is not called.
        if (const std::optional<LogFileChoice> choice = answerer(suggestedPath))
            chosen(*choice);
        return;
    }
    auto* dialog = new QFileDialog(parent, QStringLiteral("Log the traffic to"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(
        { QStringLiteral("Log files (*.log)"), QStringLiteral("All files (*)") });
    // An existing file is offered for appending below, rather than only for replacing.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDirectory(QFileInfo(suggestedPath).absolutePath());
    dialog->selectFile(QFileInfo(suggestedPath).fileName());
    QObject::connect(
        dialog, &QFileDialog::fileSelected, dialog, [parent, chosen](const QString& path) {
            if (!QFileInfo::exists(path)) {
                chosen(LogFileChoice { path, false });
                return;
            }
            // The box belongs to parent, not to the dialog, which deletes itself on closing and
            // would take the box with it.
            auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Log"),
                QStringLiteral("%1 already exists. Add the traffic to its end, or replace it?")
                    .arg(path),
                QMessageBox::Cancel, parent);
            box->setAttribute(Qt::WA_DeleteOnClose);
            QPushButton* append = box->addButton(QStringLiteral("Append"), QMessageBox::AcceptRole);
            QPushButton* replace =
                box->addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
            // Enter appends, so what the file holds is kept unless Replace is picked.
            box->setDefaultButton(append);
            QObject::connect(box, &QMessageBox::buttonClicked, box,
                [chosen, path, append, replace](QAbstractButton* clicked) {
                    // Cancel matches neither button, so chosen does not run.
                    if (clicked == append)
                        chosen(LogFileChoice { path, true });
                    else if (clicked == replace)
                        chosen(LogFileChoice { path, false });
                });
            box->open();
        });
    // Window-modal, without an event loop of its own: the links and the record go on meanwhile.
    dialog->open();
}
