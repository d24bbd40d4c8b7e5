#include "app/PlimtorTesterForm.h"

#include "app/ConnectionStatus.h"
#include "app/ConnectionTabs.h"
#include "app/DisplayModeGroup.h"
#include "app/FileSendPanel.h"
#include "app/FramingGroup.h"
#include "app/HandlerGuard.h"
#include "app/HistoryBox.h"
#include "app/SentLineColour.h"
#include "app/QuickSendPanel.h"
#include "app/RecordPanel.h"
#include "app/SendPanel.h"
#include "app/SerialPage.h"
#include "app/TcpPage.h"
#include "app/WindowPlacement.h"
#include "app/WindowSettings.h"
#include "app/WindowLayout.h"
#include "app/WindowStatusBar.h"
#include "app/LogPanel.h"
#include "app/Profiles.h"
#include "app/SettingsMenuButton.h"
#include "app/SendTextLimit.h"
#include "links/ClientSocket.h"
#include "links/LinkSet.h"
#include "links/MessageLink.h"
#include "links/SerialController.h"
#include "links/TcpController.h"
#include "rules/TesterError.h"
#include "record/TrafficRecord.h"
#include "sending/Commands.h"
#include "sending/FileSender.h"
#include "sending/SendHistory.h"
#include "sending/SendScheduler.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>

namespace {

// How long closing may take at most: the links' grace, and room to spare on a busy machine.
constexpr int ClosingLimitMs = ClientSocket::CloseGraceMs + 3000;

} // namespace

TfrmRS232Tester::TfrmRS232Tester(QWidget* parent)
    : QMainWindow(parent)
{
    // Lines and sends read one clock, so that a reply is timed from its send on one scale.
    const auto clock = std::make_shared<const TrafficClock>();
    record = new TrafficRecord(this, clock);
    FollowPaletteForSentLines(*this, *record);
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
    BuildPages();
    LayOutWindow(*this,
        { recordPanel->DisplayControls(), logPanel, settingsButton, sendPanel, quickSend,
            BuildSettingsPages(), recordPanel, statusBar->Bar() });
    history = new SendHistory(SendTextLimit, this);
    ListHistoryIn(*sendPanel->MessageBox(), *history);
    status = new ConnectionStatus(*links, record, *serialPage, *tcpPage, *modemLines, this);
    WireLinkStatus();
    WireLinks();
    WireSending();
    WirePages();
    WireSettingsPages();
    settings = std::make_unique<WindowSettings>(*this);
    // In the order their values are put: the page in front first, the TCP role before the
    // addresses it decides between.
    for (SettingsOwner* owner : std::initializer_list<SettingsOwner*> { connectionTabs, serialPage,
             tcpPage, framing, sendPanel, displayMode, recordPanel, quickSend, fileSendPanel })
        settings->AddOwner(*owner);
    defaultSettings = settings->Take();
    LoadSettings();
    FormCreate();
    // What the fields made of the values read (a pause beyond its range clamped) counts as read:
    // only the user's own changes are written.
    loadedSettings = settings->Take();
    closingWatchdog.setObjectName(QStringLiteral("tmrClosing"));
    closingWatchdog.setSingleShot(true);
    connect(&closingWatchdog, &QTimer::timeout, this, &TfrmRS232Tester::FinishClosing);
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

SerialController::OpenRequest TfrmRS232Tester::SerialFieldRequest() const
{
    return serialPage->OpenRequest();
}

void TfrmRS232Tester::ShowSerialSettings(const SerialPortComponent::Settings& settings)
{
    serialPage->ShowSettings(settings);
}

QString TfrmRS232Tester::ListenAddress() const { return tcpPage->ListenAddress(); }

void TfrmRS232Tester::ShowDisplay(std::optional<DisplayMode> mode, bool timeStamp)
{
    if (mode)
        displayMode->SetMode(*mode);
    if (timeStamp)
        recordPanel->ShowTimeStamps();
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

void TfrmRS232Tester::FollowLiveLink()
{
    const LinkKind live = links->Live();
    scheduler->SetLink(links->LiveLink());
    sendPanel->FollowByteDelay(live == LinkKind::Serial);
    // A link made live by a command brings its page to the front.
    connectionTabs->BringToFront(live);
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
        links->SetLive(connectionTabs->KindInFront());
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
        read.mayWrite ? QStringLiteral(", and the file is left as it is until a setting is changed "
                                       "in the window, which then replaces it with the window's "
                                       "settings")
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

void TfrmRS232Tester::ApplyForThisRun(const std::function<void()>& apply)
{
    const SettingValues before = settings->Take();
    apply();
    const SettingValues after = settings->Take();
    for (auto value = after.cbegin(); value != after.cend(); ++value)
        if (before.value(value.key()) != value.value())
            runOwnSettings.insert(value.key(), value.value());
}

void TfrmRS232Tester::PlaceByProgram(const std::function<void()>& place)
{
    // A place and size that were as read stay saved as read: the next start keeps the window on
    // its screen again. Only a move of the user's own is a change that writes the file.
    const SettingValues before = settings->Take();
    const SettingValues savedBefore = SettingsToSave();
    place();
    const SettingValues after = settings->Take();
    for (const QString& key : settings->PlacementKeys())
        if (after.value(key) != before.value(key)
            && savedBefore.value(key) == loadedSettings.value(key))
            runOwnSettings.insert(key, after.value(key));
}

SettingValues TfrmRS232Tester::SettingsToSave() const
{
    SettingValues values = settings->Take();
    for (auto runValue = runOwnSettings.cbegin(); runValue != runOwnSettings.cend(); ++runValue) {
        const auto value = values.find(runValue.key());
        if (value != values.end() && value.value() == runValue.value())
            value.value() = loadedSettings.value(runValue.key());
    }
    return values;
}

void TfrmRS232Tester::SaveSettingsIfChanged()
{
    const SettingValues now = SettingsToSave();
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
    RunGuarded(this, [this] { framing->ApplyFields(); });
}

void TfrmRS232Tester::CloseLinks()
{
    links->CloseAll();
    status->Update();
}

void TfrmRS232Tester::ResetSettings()
{
    runOwnSettings.clear();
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
    runOwnSettings.clear();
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
    return logPanel->StartLog(path, append);
}

void TfrmRS232Tester::closeEvent(QCloseEvent* event)
{
    if (closingFinished) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window stays, hidden, until the links have closed: their last words go to the record
    // and the log while both are still there.
    event->ignore();
    if (closingWindow)
        return;
    // Saved while the window is still there to say a failure from, then hidden at once.
    RunGuarded(this, [this] { history->Save(); });
    RunGuarded(this, [this] { SaveSettingsIfChanged(); });
    closingWindow = true;
    hide();
    // Nothing new is handed over: a file going out stops where it is, said in the record, and
    // what it handed over already gets the links' grace like every other send.
    RunGuarded(this, [this] {
        fileSender->Stop();
        scheduler->StopRepeat();
    });
    closingWatchdog.start(ClosingLimitMs);
    // Said from the event loop, so that a link done at once finishes after this handler.
    connect(
        links, &LinkSet::AllClosed, this, &TfrmRS232Tester::FinishClosing, Qt::QueuedConnection);
    RunGuarded(this, [this] { links->CloseAllWithGrace(); });
}

void TfrmRS232Tester::FinishClosing()
{
    if (closingFinished)
        return;
    closingFinished = true;
    closingWatchdog.stop();
    emit ClosingFinished();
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
