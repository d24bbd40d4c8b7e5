#include "app/FileSendPanel.h"

#include "app/HandlerGuard.h"
#include "app/SendFileDialog.h"
#include "app/WindowUi.h"
#include "rules/TesterError.h"
#include "links/LinkSet.h"
#include "links/MessageLink.h"
#include "sending/Commands.h"

#include <QComboBox>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

FileSendPanel::FileSendPanel(QMainWindow* mainWindow, const WindowUi& windowUi,
    FileSender* fileSender, Commands* commandSet, const LinkSet* linkSet)
    : QObject(mainWindow)
    , window(mainWindow)
    , ui(windowUi)
    , sender(fileSender)
    , commands(commandSet)
    , links(linkSet)
{
    BindGuarded(window, ui.btnSendFile, &QToolButton::clicked, this, [this] { AskAndStart(); });
    BindGuarded(window, ui.btnStopSendFile, &QToolButton::clicked, this, [this] { Stop(); });
    BindGuarded(window, sender, &FileSender::Progress, this,
        [this](qint64 sent, qint64 total, quint64 lines) { ShowProgress(sent, total, lines); });
    BindGuarded(window, sender, &FileSender::Ended, this, [this] { Ended(); });
}

void FileSendPanel::AskAndStart()
{
    if (sender->Active())
        throw TesterError(QStringLiteral("A file is being sent: stop it first (Esc)."));
    auto* dialog = new SendFileDialog(window, lastPath, options, ui.cbChecksum->currentText());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    BindGuarded(window, dialog, &QDialog::accepted, this, [this, dialog] {
        options = dialog->Options();
        lastPath = dialog->Path();
        Start(lastPath);
    });
    // Window-modal and without a nested event loop: the link and the record go on meanwhile.
    dialog->open();
}

void FileSendPanel::Start(const QString& path)
{
    const CommandResult started = commands->SendFile(path, options);
    if (!started.Succeeded())
        throw TesterError(started.Why());
    ui.btnStopSendFile->show();
    ui.pbSendFile->show();
}

void FileSendPanel::StartWhenLinkUp(const QString& path)
{
    waitingPath = path;
    LinkChanged();
}

void FileSendPanel::LinkChanged()
{
    if (waitingPath.isEmpty() || !links->LiveLink()->IsOpen())
        return;
    const QString path = std::exchange(waitingPath, QString());
    lastPath = path;
    Start(path);
}

bool FileSendPanel::Stop()
{
    return commands->StopFile().Succeeded();
}

void FileSendPanel::ShowProgress(qint64 sent, qint64 total, quint64 lines)
{
    ui.pbSendFile->setValue(total > 0 ? int(sent * 1000 / total) : 1000);
    const QLocale locale = QLocale::c();
    ui.pbSendFile->setFormat(QStringLiteral("File: %1 of %2 bytes, %3 lines")
                                 .arg(locale.toString(sent), locale.toString(total))
                                 .arg(lines));
}

void FileSendPanel::Ended()
{
    ui.btnStopSendFile->hide();
    ui.pbSendFile->hide();
}
