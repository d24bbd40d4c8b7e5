#pragma once

#include "app/SettingsFile.h"
#include "app/WindowPlacement.h"
#include "conversions/TrafficLine.h"
#include "links/LinkKind.h"
#include "links/SerialController.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class RecordPanel;
class SendHistory;
class SendPanel;
class SendScheduler;
class SerialController;
class SerialPage;
class TcpController;
class TcpPage;
class TrafficRecord;
class Commands;
class ConnectionStatus;
class ConnectionTabs;
class DisplayModeGroup;
class FramingGroup;
class ModemLinesRow;
class LinkSet;
class FileSender;
class FileSendPanel;
class LogPanel;
class QuickSendPanel;
class ReplyTimesPanel;
class SettingsMenuButton;
class WindowStatusBar;
class MessageLink;
class WindowSettings;

// The tester window: the hub that lays out the pages, each building its own controls, and wires
// them to the objects that do the work: the links, the commands, the send scheduler and the
// record. Constructing it runs the start-up; destroying it runs the shut-down.
class TfrmRS232Tester : public QMainWindow, public PlacedByProgram
{
    Q_OBJECT
public:
    explicit TfrmRS232Tester(QWidget* parent = nullptr);
    ~TfrmRS232Tester() override;

    // Logs every traffic line and note to path from now on; says whether the file could be opened
    // (the status bar and the record say why not).
    bool StartLog(const QString& path, bool append);

    // Returns every setting to what a fresh install starts with, closing the link first so that
    // nothing connects to a default address on its own. The history and the traffic stay.
    void ResetSettings();

    // Saves every setting as the profile of that name, replacing one saved before; raises
    // TesterError when the name is refused or the file cannot be written.
    void SaveProfile(const QString& name);
    // Sets every setting as the profile holds it, the defaults for what it lacks or holds wrongly
    // (said once in a box). The link is closed first, and nothing connects on its own. Raises
    // TesterError when the name is refused or no such profile is saved.
    void OpenProfile(const QString& name);

    // Runs apply, whose changes to the settings hold for this run only: at exit, a setting that
    // still holds what apply gave it is saved as it was read, and one the user changed since is
    // saved as the user left it. Resetting the settings or opening a profile from the menu makes
    // every setting the user's again.
    void ApplyForThisRun(const std::function<void()>& apply);

    // Sends the file at path, with the saved file options, once the link in front is open.
    void SendFileWhenLinkUp(const QString& path);

    // What every front end drives: opening links, sending, notes and the log.
    Commands& Operations() const { return *commands; }
    // The serial line as the Serial page's fields would open it.
    SerialController::OpenRequest SerialFieldRequest() const;
    // Puts settings into the Serial page's fields at once, before the open they are for is due.
    void ShowSerialSettings(const SerialPortComponent::Settings& settings);
    // The address a server listens on, as the TCPIP page holds it.
    QString ListenAddress() const;
    // Shows lines from now on in mode (as they are, when none), with time stamps when timeStamp.
    void ShowDisplay(std::optional<DisplayMode> mode, bool timeStamp);

    // Where the program moves the window to keep it on screen is no change of the user's.
    void PlaceByProgram(const std::function<void()>& place) override;

signals:
    // Closing is done: the window is hidden, the links are closed and the record holds what they
    // said as they closed. The program may end.
    void ClosingFinished();

protected:
    // Saves what is saved at exit, hides the window at once, and closes the links with their
    // grace; ClosingFinished follows. The window itself stays until it is destroyed.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    // Says ClosingFinished, once.
    void FinishClosing();
    // Builds the pages that hold their own controls: the column left of the traffic view.
    QWidget* BuildSettingsPages();
    // The pages that build their own controls, laid out with the rest once built.
    void BuildPages();
    void WireLinks();
    // Shows what the connection pages say in the status bar.
    void WireLinkStatus();
    // Hands the display mode, the framing and the byte delay to the record and the send panel.
    void WireSettingsPages();
    void WireSending();
    void WireFileSending();
    // Connects the pages to each other and to the status bar.
    void WirePages();
    // Takes what the link holds into the record.
    void DrainLink(MessageLink* link);
    // Hands the scheduler the live link, and brings its page to the front.
    void FollowLiveLink();
    // Reads the settings file into the controls; a file that cannot be used is said once.
    void LoadSettings();
    // Writes the settings file when a setting differs from what it was read as.
    void SaveSettingsIfChanged();
    // The settings as they are to be saved: the window's, but for those that still hold this
    // run's own values, which are saved as they were read.
    SettingValues SettingsToSave() const;
    // Makes the links and the record take the fields as the controls now hold them.
    void ApplyFields();
    // Closes the links so that what is put into their fields next moves no connection.
    void CloseLinks();
    // Says once in a box why the file at path, or some of its values, could not be taken.
    void SayUnusableSettings(const QString& path, const QString& fault, const QStringList& refused,
        const QString& aftermath);

    TrafficRecord* record = nullptr;
    LinkSet* links = nullptr;
    Commands* commands = nullptr;
    SerialController* serial = nullptr;
    TcpController* tcp = nullptr;
    SendScheduler* scheduler = nullptr;
    SendHistory* history = nullptr;
    ConnectionStatus* status = nullptr;
    RecordPanel* recordPanel = nullptr;
    SerialPage* serialPage = nullptr;
    TcpPage* tcpPage = nullptr;
    ConnectionTabs* connectionTabs = nullptr;
    ModemLinesRow* modemLines = nullptr;
    DisplayModeGroup* displayMode = nullptr;
    FramingGroup* framing = nullptr;
    SendPanel* sendPanel = nullptr;
    FileSender* fileSender = nullptr;
    FileSendPanel* fileSendPanel = nullptr;
    QuickSendPanel* quickSend = nullptr;
    LogPanel* logPanel = nullptr;
    SettingsMenuButton* settingsButton = nullptr;
    ReplyTimesPanel* replyTimes = nullptr;
    WindowStatusBar* statusBar = nullptr;
    std::unique_ptr<WindowSettings> settings;
    // The settings of a fresh install, as the controls are built.
    SettingValues defaultSettings;
    // The settings as the file gave them, against which the window's at exit are compared.
    SettingValues loadedSettings;
    // The values given for this run only, by key, as they were given.
    SettingValues runOwnSettings;
    QString settingsPath;
    bool mayWriteSettings = true;
    // The window was closed: the links are closing, and what they cut asks for no box.
    bool closingWindow = false;
    bool closingFinished = false;
    // Ends the closing when a link never says it closed.
    QTimer closingWatchdog { this };
};
