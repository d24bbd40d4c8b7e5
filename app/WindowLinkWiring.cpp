// The window's wiring of the column left of the traffic view: the connection pages and the links
// they set up, what the links' state shows in the status bar, and the display mode and framing
// handed to the record and the send panel.
#include "app/PlimtorTesterForm.h"

#include "app/ConnectionStatus.h"
#include "app/ConnectionTabs.h"
#include "app/DisplayModeGroup.h"
#include "app/FileSendPanel.h"
#include "app/FramingGroup.h"
#include "app/HandlerGuard.h"
#include "app/ModemLinesRow.h"
#include "app/RecordPanel.h"
#include "app/SendPanel.h"
#include "app/SerialPage.h"
#include "app/TcpPage.h"
#include "app/WindowStatusBar.h"
#include "links/LinkSet.h"
#include "links/MessageLink.h"
#include "links/SerialController.h"
#include "links/SerialLineSettings.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"
#include "sending/Commands.h"
#include "sending/FileSender.h"
#include "sending/SendScheduler.h"

#include <QTimer>
#include <cerrno>

QWidget* TfrmRS232Tester::BuildSettingsPages()
{
    displayMode = new DisplayModeGroup;
    framing = new FramingGroup(this);
    serialPage = new SerialPage(this, serial);
    tcpPage = new TcpPage(this, tcp, record);
    connectionTabs = new ConnectionTabs(serialPage, tcpPage);
    modemLines = new ModemLinesRow;
    return BuildSettingsColumn(displayMode, framing, connectionTabs);
}

void TfrmRS232Tester::WireLinks()
{
    connect(links, &LinkSet::ReadyRead, record, [this](MessageLink* link) { DrainLink(link); });
    // A line never holds bytes of two links, nor of two connections of one: whatever happens to
    // the link ends the line it was sending.
    BindGuarded(this, links, &LinkSet::LinkEvent, this, [this](MessageLink*, const QString& text) {
        record->EndWaitingLine();
        record->AddLinkEvent(text);
        // What the link says has reached every handler before a waiting file starts.
        QTimer::singleShot(0, fileSendPanel,
            [this] { RunGuarded(this, [this] { fileSendPanel->LinkChanged(); }); });
    });
    BindGuarded(this, links, &LinkSet::StatusChanged, this, [this] { status->Update(); });
    BindGuarded(this, links, &LinkSet::LiveChanged, this, [this] { FollowLiveLink(); });
    BindGuarded(this, connectionTabs, &QTabWidget::currentChanged, this, [this] {
        links->SetLive(connectionTabs->KindInFront());
        status->Update();
    });
    BindGuarded(this, commands, &Commands::LinkSettingsChosen, this, [this](LinkKind kind) {
        if (kind == LinkKind::Tcp)
            tcpPage->ShowEndpoint();
    });
    // What came from the port and what went to it end with it, whatever closes it.
    BindGuarded(this, serial, &SerialController::AboutToClose, this, [this] {
        if (serial->Connected())
            DrainLink(serial);
        record->EndWaitingLine();
        if (scheduler->Link() == serial) {
            const std::optional<QString> cut =
                scheduler->AbandonSends(SerialPortComponent::WriteErrorText(EBADF));
            fileSender->Abandon(QStringLiteral("the serial port closed"));
            // Closing the window cuts what is under way on purpose: the record says it, no box.
            if (cut && !closingWindow)
                ShowErrorBox(this, *cut);
        }
    });
    BindGuarded(this, serial, &SerialController::Unsent, this,
        [this](qint64 bytes) { record->AddNote(QStringLiteral("%1 bytes not sent").arg(bytes)); });
    BindGuarded(this, serialPage, &SerialPage::OpenRequested, this, [this] { serial->Restart(); });
    BindGuarded(this, serialPage, &SerialPage::CloseRequested, this, [this] {
        serial->Close();
        status->Update();
    });
    BindGuarded(this, serial, &SerialController::Lost, this, [this](const QString& message) {
        // Waiting for the port to return asks for no box; a send under way says the loss once, by
        // its write error; a file going out says it by its own.
        const bool waiting = serial->WaitingForPort();
        const bool fileSaid = fileSender->Active();
        fileSender->Abandon(SerialPortComponent::WriteErrorText(EIO));
        const std::optional<QString> cut =
            scheduler->AbandonSends(SerialPortComponent::WriteErrorText(EIO));
        scheduler->StopRepeat();
        // The loss is recorded once this handler has returned: the box comes after it, so the view
        // and the log hold the loss while the box waits for the user.
        if (waiting)
            return;
        if (cut)
            PostErrorBox(this, *cut);
        else if (!fileSaid)
            PostErrorBox(this, message);
    });
    BindGuarded(this, tcpPage, &TcpPage::StatusChanged, this, [this] { status->Update(); });
    // A server with port control sets its far line as the Serial page says, at once and after
    // each change.
    const auto sendLineSettings = [this] {
        if (tcp->PortControlled())
            tcp->SetLineSettings(FarLineSettings(serialPage->FieldSettings()));
    };
    BindGuarded(this, tcp, &TcpController::LineSettingsDue, this, sendLineSettings);
    BindGuarded(this, serialPage, &SerialPage::LineSettingsEdited, this, sendLineSettings);
    const auto showModemLines = [this](const std::optional<ModemLineState>& lines) {
        modemLines->Show(lines);
    };
    BindGuarded(this, serial, &SerialController::ModemLinesChanged, this, showModemLines);
    BindGuarded(this, tcp, &TcpController::ModemLinesChanged, this, showModemLines);
    BindGuarded(this, tcpPage, &TcpPage::Failed, this, [this] { scheduler->StopRepeat(); });
}

void TfrmRS232Tester::WireLinkStatus()
{
    const auto showStatus = [this](const QString& text) { statusBar->ShowMain(text); };
    BindGuarded(this, status, &ConnectionStatus::StatusTextChanged, this, showStatus);
    BindGuarded(this, tcpPage, &TcpPage::StatusTextChanged, this, showStatus);
    BindGuarded(this, status, &ConnectionStatus::LinkTextChanged, this,
        [this](const QString& text) { statusBar->ShowLink(text); });
    BindGuarded(this, serialPage, &SerialPage::OpenNoteChanged, this,
        [this](const QString& text) { statusBar->ShowOpenNote(text); });
    BindGuarded(this, serialPage, &SerialPage::LineErrorsChanged, this,
        [this](const QString& text) { statusBar->ShowLineErrors(text); });
}

void TfrmRS232Tester::WireSettingsPages()
{
    BindGuarded(this, displayMode, &DisplayModeGroup::ModeChanged, this,
        [this](DisplayMode mode) { recordPanel->SetDisplayMode(mode); });
    BindGuarded(this, framing, &FramingGroup::FramingChanged, this,
        [this](const FramingSettings& settings) {
            record->SetFraming(settings);
            sendPanel->SetFraming(settings);
        });
    BindGuarded(this, framing, &FramingGroup::PauseMsChanged, this,
        [this](std::int32_t milliseconds) { record->SetPauseMs(milliseconds); });
    BindGuarded(this, framing, &FramingGroup::PauseFromChanged, this,
        [this](PauseFrom from) { record->SetPauseFrom(from); });
    BindGuarded(this, framing, &FramingGroup::SendEndChanged, this,
        [this](SendEnd choice) { sendPanel->SetSendEnd(choice); });
    BindGuarded(this, serialPage, &SerialPage::ByteDelayChanged, this,
        [this](bool on, std::int32_t milliseconds) { sendPanel->SetByteDelay(on, milliseconds); });
}
