#include "app/PlimtorTesterForm.h"

#include "app/ColouredTrafficModel.h"
#include "app/ConnectionStatus.h"
#include "app/FileSendPanel.h"
#include "app/FindPanel.h"
#include "app/HandlerGuard.h"
#include "app/HistoryBox.h"
#include "app/ProfileDialog.h"
#include "app/Profiles.h"
#include "app/QuickSendPanel.h"
#include "app/RecordPanel.h"
#include "app/SendPanel.h"
#include "app/SentLineColour.h"
#include "app/SerialPage.h"
#include "app/TcpPage.h"
#include "app/WindowPlacement.h"
#include "app/WindowSettings.h"
#include "app/WindowUi.h"
#include "links/LinkSet.h"
#include "links/MessageLink.h"
#include "links/SerialController.h"
#include "links/SerialLineSettings.h"
#include "links/TcpController.h"
#include "rules/TesterError.h"
#include "app/ReplyTimesPanel.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"
#include "sending/Commands.h"
#include "sending/FileSender.h"
#include "sending/SendHistory.h"
#include "sending/SendScheduler.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTimer>
#include <cerrno>

TfrmRS232Tester::TfrmRS232Tester(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<WindowUi>())
{
    BuildWindowUi(*this, *ui);
    // Lines and sends read one clock, so that a reply is timed from its send on one scale.
    const auto clock = std::make_shared<const TrafficClock>();
    record = new TrafficRecord(this, clock);
    FollowPaletteForSentLines(*this, *record);
    ui->reDataInOut->setModel(new ColouredTrafficModel(record->Model()));
    links = new LinkSet(this);
    serial = new SerialController;
    serial->setObjectName(QStringLiteral("serialController"));
    links->Add(LinkKind::Serial, serial);
    tcp = new TcpController;
    tcp->setObjectName(QStringLiteral("tcpController"));
    links->Add(LinkKind::Tcp, tcp);
    scheduler = new SendScheduler(this, clock);
    fileSender = new FileSender(this, clock);
    commands = new Commands(*links, *scheduler, *fileSender, *record, clock, this);
    history = new SendHistory(WindowUi::SendTextLimit, this);
    ListHistoryIn(*ui->edtToData, *history);
    status = new ConnectionStatus(*ui, *links, record, this);
    recordPanel = new RecordPanel(this, *ui, record, commands);
    new FindPanel(this, *ui, record->Model());
    serialPage = new SerialPage(this, *ui, serial);
    tcpPage = new TcpPage(this, *ui, tcp, record);
    sendPanel = new SendPanel(this, *ui, scheduler, commands);
    fileSendPanel = new FileSendPanel(this, *ui, fileSender, commands, links);
    auto* quickSend = new QuickSendPanel(this, *ui, commands);
    new ReplyTimesPanel(ui->sbReplyPanel, record, scheduler, this);
    WireLinks();
    WireSending();
    settings = std::make_unique<WindowSettings>(*this, *ui, *quickSend, *tcpPage, *fileSendPanel);
    defaultSettings = settings->Take();
    BindGuarded(this, ui->actResetSettings, &QAction::triggered, this, [this] { ResetSettings(); });
    BindGuarded(this, ui->actSaveProfile, &QAction::triggered, this, [this] {
        AskForProfileName(
            this, [this](const QString& name) { RunGuarded(this, [&] { SaveProfile(name); }); });
    });
    BindGuarded(this, ui->actOpenProfile, &QAction::triggered, this, [this] {
        const QStringList names = SavedProfileNames();
        if (names.isEmpty()) {
            ShowNoticeBox(
                this, QStringLiteral("No profile is saved yet: Save profile as… makes one."));
            return;
        }
        AskForProfileChoice(this, names,
            [this](const QString& name) { RunGuarded(this, [&] { OpenProfile(name); }); });
    });
    LoadSettings();
    FormCreate();
    // What the fields made of the values read (a pause beyond its range clamped) counts as read:
    // only the user's own changes are written.
    loadedSettings = settings->Take();
}

TfrmRS232Tester::~TfrmRS232Tester()
{
    // Nothing the closing links say reaches the window's handlers any more: a send cut short by the
    // shut-down asks for no box.
    // A file going out stops here, said in the record and the log, not when its link goes.
    fileSender->Stop();
    links->disconnect(this);
    serial->disconnect(this);
    tcp->disconnect(this);
    fileSender->disconnect(this);
    FormDestroy();
    // The links go while the window is still whole: nothing they say as they close may reach a
    // handler of a window coming apart.
    scheduler->SetLink(nullptr);
    delete links;
    delete record;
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
    BindGuarded(this, ui->pgcConnection, &QTabWidget::currentChanged, this, [this] {
        links->SetLive(KindInFront());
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
            if (cut)
                ShowErrorBox(this, *cut);
        }
    });
    BindGuarded(this, serialPage, &SerialPage::OpenRequested, this, [this] {
        // A byte delay that is no number stops the open with its box.
        sendPanel->ApplyByteDelay();
        serial->Restart();
    });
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
    BindGuarded(this, tcp, &TcpController::ModemLinesChanged, this,
        [this](const std::optional<ModemLineState>& lines) { serialPage->ShowModemLines(lines); });
    BindGuarded(this, tcpPage, &TcpPage::Failed, this, [this] { scheduler->StopRepeat(); });
}

void TfrmRS232Tester::WireSending()
{
    BindGuarded(this, scheduler, &SendScheduler::FirstByteWritten, this,
        [this](const ClockReading& firstByte, bool forRepeatRun) {
            record->SendBegan(firstByte, forRepeatRun);
        });
    BindGuarded(this, scheduler, &SendScheduler::MessageSent, this,
        [this](const QByteArray& bytes, const QString& text, const ClockReading& firstByte) {
            const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                std::size_t(bytes.size()));
            record->ShowSent(data, false, firstByte);
            status->CountSent(data.size());
            history->Add(text);
        });
    BindGuarded(this, scheduler, &SendScheduler::MessageCut, this,
        [this](const QByteArray& taken, qint64 total, const QString& reason,
            const ClockReading& firstByte) {
            record->ShowSent(std::span(reinterpret_cast<const std::uint8_t*>(taken.constData()),
                                 std::size_t(taken.size())),
                true, firstByte);
            status->CountSent(std::uint64_t(taken.size()));
            record->AddLinkEvent(QStringLiteral("%1 of %2 bytes sent, then: %3")
                                     .arg(taken.size())
                                     .arg(total)
                                     .arg(reason));
        });
    BindGuarded(this, scheduler, &SendScheduler::NotOpen, this,
        [this](const QString& text) { ShowNoticeBox(this, text); });
    BindGuarded(this, scheduler, &SendScheduler::Failed, this,
        [this](const QString& message) { ShowErrorBox(this, message); });
    WireFileSending();
    BindGuarded(this, recordPanel, &RecordPanel::FramingChanged, this,
        [this](const FramingSettings& framing) { sendPanel->SetFraming(framing); });
    BindGuarded(this, recordPanel, &RecordPanel::Cleared, this, [this] { status->Update(); });
}

void TfrmRS232Tester::WireFileSending()
{
    const auto bytesOf = [](const QByteArray& bytes) {
        return std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    };
    BindGuarded(this, fileSender, &FileSender::FirstByteWritten, this,
        [this](const ClockReading& firstByte) { record->SendBegan(firstByte, false); });
    BindGuarded(this, fileSender, &FileSender::RawSent, this,
        [this, bytesOf](const QByteArray& bytes, const ClockReading& firstByte) {
            record->ShowSentStream(bytesOf(bytes), firstByte);
            status->CountSent(std::uint64_t(bytes.size()));
        });
    BindGuarded(this, fileSender, &FileSender::LineSent, this,
        [this, bytesOf](const QByteArray& bytes, const ClockReading& firstByte, bool cut) {
            record->ShowSent(bytesOf(bytes), cut, firstByte);
            status->CountSent(std::uint64_t(bytes.size()));
        });
    BindGuarded(this, fileSender, &FileSender::Note, this,
        [this](const QString& text) { record->AddLinkEvent(text); });
    BindGuarded(this, fileSender, &FileSender::Ended, this,
        [this](FileSender::Outcome outcome, const QString& text) {
            record->EndSentStream(outcome != FileSender::Outcome::Done);
            record->AddLinkEvent(text);
            // A file fails mostly because its link did: the box waits until the link's own
            // events are recorded.
            if (outcome == FileSender::Outcome::Failed)
                PostErrorBox(this, text);
        });
    fileSender->Replies()->ListenTo(record);
}

SerialController::OpenRequest TfrmRS232Tester::SerialFieldRequest() const
{
    return serialPage->OpenRequest();
}

QString TfrmRS232Tester::ListenAddress() const { return tcpPage->ListenAddress(); }

void TfrmRS232Tester::ShowDisplay(std::optional<DisplayMode> mode, bool timeStamp)
{
    recordPanel->ShowDisplay(mode, timeStamp);
}

void TfrmRS232Tester::SendFileWhenLinkUp(const QString& path)
{
    fileSendPanel->StartWhenLinkUp(path);
}

void TfrmRS232Tester::DrainLink(MessageLink* link)
{
    record->DrainReceived(
        [link](std::uint8_t* buffer, qint64 maximum) { return link->Read(buffer, maximum); });
}

LinkKind TfrmRS232Tester::KindInFront() const
{
    return ui->pgcConnection->currentWidget() == ui->tabSerial ? LinkKind::Serial : LinkKind::Tcp;
}

void TfrmRS232Tester::FollowLiveLink()
{
    const LinkKind live = links->Live();
    scheduler->SetLink(links->LiveLink());
    sendPanel->FollowByteDelay(live == LinkKind::Serial);
    // A link made live by a command brings its page to the front.
    QWidget* page = live == LinkKind::Serial ? ui->tabSerial : ui->TabTCPIP;
    if (ui->pgcConnection->currentWidget() != page)
        ui->pgcConnection->setCurrentWidget(page);
    status->Update();
}

void TfrmRS232Tester::FormCreate()
{
    // Each step is guarded on its own: a failed step is reported and the rest of start-up still
    // runs, so the window is always left complete.
    RunGuarded(this, [this] { history->Load(); });
    RunGuarded(this, [this] { tcpPage->ApplyAddress(); });
    RunGuarded(this, [this] { tcpPage->ApplyPort(); });
    RunGuarded(this, [this] { sendPanel->ApplyFields(); });
    RunGuarded(this, [this] {
        links->SetLive(KindInFront());
        FollowLiveLink();
    });
    RunGuarded(this, [this] { recordPanel->ResetAll(); });
    sendPanel->UpdatePreview();
}

void TfrmRS232Tester::LoadSettings()
{
    settingsPath = SettingsFilePath();
    const SettingsRead read = ReadSettingsFile(settingsPath, settings->Keys());
    mayWriteSettings = read.mayWrite;
    const QStringList refused = settings->Put(read.values);
    SayUnusableSettings(settingsPath, read.fault, refused,
        read.mayWrite ? QStringLiteral(", and the file is left as it is until a setting is changed")
                      : QStringLiteral(", and nothing is saved to it"));
}

void TfrmRS232Tester::SayUnusableSettings(
    const QString& path, const QString& fault, const QStringList& refused, const QString& aftermath)
{
    QString why = fault;
    if (!refused.isEmpty())
        why += (why.isEmpty() ? QString() : QStringLiteral("; "))
            + QStringLiteral("these values are not ones the window takes: %1")
                  .arg(refused.join(QStringLiteral(", ")));
    if (!why.isEmpty())
        ShowNoticeBox(this,
            QStringLiteral("The settings file %1 cannot be used (%2). The defaults are used "
                           "instead%3.")
                .arg(path, why, aftermath));
}

void TfrmRS232Tester::SaveSettingsIfChanged()
{
    const SettingValues now = settings->Take();
    if (!mayWriteSettings || now == loadedSettings)
        return;
    // Tried once: a file that cannot be written is said once, not again at the destructor.
    loadedSettings = now;
    WriteSettingsFile(settingsPath, now);
}

void TfrmRS232Tester::ApplyFields()
{
    RunGuarded(this, [this] { tcpPage->ApplyAddress(); });
    RunGuarded(this, [this] { tcpPage->ApplyPort(); });
    RunGuarded(this, [this] { sendPanel->ApplyFields(); });
    RunGuarded(this, [this] { recordPanel->ApplyFields(); });
}

void TfrmRS232Tester::CloseLinks()
{
    links->CloseAll();
    status->Update();
}

void TfrmRS232Tester::ResetSettings()
{
    CloseLinks();
    if (isMaximized())
        setWindowState(windowState() & ~Qt::WindowMaximized);
    settings->Put(defaultSettings);
    ApplyFields();
    if (isVisible())
        KeepOnScreen(*this);
}

void TfrmRS232Tester::SaveProfile(const QString& name)
{
    const QString fault = ProfileNameFault(name);
    if (!fault.isEmpty())
        throw TesterError(QStringLiteral("The profile is not saved: %1.").arg(fault));
    WriteSettingsFile(ProfilePath(name), settings->Take());
}

void TfrmRS232Tester::OpenProfile(const QString& name)
{
    const QString fault = ProfileNameFault(name);
    if (!fault.isEmpty())
        throw TesterError(QStringLiteral("The profile is not opened: %1.").arg(fault));
    if (!ProfileExists(name))
        throw TesterError(QStringLiteral("There is no profile named '%1'.").arg(name));
    const QString path = ProfilePath(name);
    const SettingsRead read = ReadSettingsFile(path, settings->Keys());
    CloseLinks();
    if (isMaximized())
        setWindowState(windowState() & ~Qt::WindowMaximized);
    // What the profile lacks or holds wrongly is the default, not what the window held before.
    settings->Put(defaultSettings);
    const QStringList refused = settings->Put(read.values);
    ApplyFields();
    if (isVisible())
        KeepOnScreen(*this);
    SayUnusableSettings(path, read.fault, refused, QString());
}

void TfrmRS232Tester::FormDestroy()
{
    serial->Close();
    RunGuarded(this, [this] { SaveSettingsIfChanged(); });
    // A window that closed saved it while it was still there to tell of a failure.
    RunGuarded(this, [this] { history->SaveIfChanged(); });
}

bool TfrmRS232Tester::StartLog(const QString& path, bool append)
{
    return recordPanel->StartLog(path, append);
}

void TfrmRS232Tester::closeEvent(QCloseEvent* event)
{
    RunGuarded(this, [this] { history->Save(); });
    RunGuarded(this, [this] { SaveSettingsIfChanged(); });
    QMainWindow::closeEvent(event);
}

void TfrmRS232Tester::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && fileSendPanel->Stop())
        return;
    if (event->key() == Qt::Key_Escape && scheduler->RepeatRunActive()) {
        scheduler->StopRepeat();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
