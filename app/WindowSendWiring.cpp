// The window's wiring of the send and record side: its pages made, and wired to each other, to the
// status bar and the settings menu, and what the sending does recorded.
#include "app/PlimtorTesterForm.h"

#include "app/ConnectionStatus.h"
#include "app/FileSendPanel.h"
#include "app/HandlerGuard.h"
#include "app/FramingGroup.h"
#include "app/LogPanel.h"
#include "app/ProfileDialog.h"
#include "app/Profiles.h"
#include "app/QuickSendPanel.h"
#include "app/RecordPanel.h"
#include "sending/HistoryFile.h"
#include "app/ReplyTimesPanel.h"
#include "app/SendPanel.h"
#include "app/SettingsMenuButton.h"
#include "app/WindowStatusBar.h"
#include "record/TrafficRecord.h"
#include "sending/Commands.h"
#include "sending/FileSender.h"
#include "sending/SendHistory.h"
#include "sending/SendScheduler.h"

#include <QToolButton>

// Has to run before WirePages and WireSending, which use the pages made here. The scheduler,
// commands, record, links and file sender are handed to the constructors and so must be set
// already. Order counts within it too: replyTimes goes into the status bar's constructor, and the
// placing at the end needs both panels of each pair.
void TfrmRS232Tester::BuildPages()
{
    sendPanel = new SendPanel(scheduler, commands, this);
    quickSend = new QuickSendPanel(this, commands);
    recordPanel = new RecordPanel(this, record, commands);
    logPanel = new LogPanel(record, commands, this);
    settingsButton = new SettingsMenuButton(this);
    fileSendPanel = new FileSendPanel(fileSender, commands, links);
    replyTimes = new ReplyTimesPanel(record, scheduler);
    statusBar = new WindowStatusBar(replyTimes, this);
    statusBar->PlaceAtEnd(fileSendPanel, 1);
    // The bar is as tall as its text panels: a taller one would take the height from the page.
    fileSendPanel->setMaximumHeight(statusBar->PanelHeight());
    sendPanel->PlaceBesideSend(quickSend->ShowButton());
    recordPanel->PlaceAboveView(sendPanel->ToolsRow());
}

void TfrmRS232Tester::WirePages()
{
    // The connection below brings only later edits, so the message already in the box is handed
    // over once by hand.
    quickSend->SetSendBoxMessage(sendPanel->Message());
    connect(sendPanel, &SendPanel::MessageEdited, quickSend, &QuickSendPanel::SetSendBoxMessage);
    // The checksum name is read when a file is asked for, not when this is wired, so the file goes
    // with the choice in force at that moment.
    BindGuarded(this, sendPanel, &SendPanel::SendFileRequested, this,
        [this] { fileSendPanel->AskAndStart(sendPanel->ChecksumName()); });
    connect(logPanel, &LogPanel::NoteChanged, statusBar, &WindowStatusBar::ShowLogNote);
    BindGuarded(this, recordPanel, &RecordPanel::Cleared, this, [this] {
        // A clear applies the framing fields again, as the record's own.
        framing->ApplyFields();
        status->Update();
    });

    BindGuarded(this, settingsButton, &SettingsMenuButton::ResetRequested, this,
        [this] { ResetSettings(); });
    // The name callback has a guard of its own, so SaveProfile is covered even when the name
    // arrives after this handler has returned. OpenProfile below is wrapped the same way.
    BindGuarded(this, settingsButton, &SettingsMenuButton::SaveProfileRequested, this, [this] {
        AskForProfileName(
            this, [this](const QString& name) { RunGuarded(this, [&] { SaveProfile(name); }); });
    });
    BindGuarded(this, settingsButton, &SettingsMenuButton::OpenProfileRequested, this, [this] {
        // Read afresh at each request, so a profile saved during this session is offered too. With
        // no names there is nothing to choose from, and a notice takes the place of the choice.
        const QStringList names = SavedProfileNames();
        if (names.isEmpty()) {
            ShowNoticeBox(
                this, QStringLiteral("No profile is saved yet: Save profile as… makes one."));
            return;
        }
        AskForProfileChoice(this, names,
            [this](const QString& name) { RunGuarded(this, [&] { OpenProfile(name); }); });
    });
}

// Turns the scheduler's signals into entries in the record, the count of sent bytes, the history
// and the boxes. The clock reading of the first byte travels with the bytes, so the record can
// time a message by its start although its bytes are handed over later.
void TfrmRS232Tester::WireSending()
{
    BindGuarded(this, scheduler, &SendScheduler::FirstByteWritten, this,
        [this](const ClockReading& firstByte, bool forRepeatRun) {
            record->SendBegan(firstByte, forRepeatRun);
        });
    BindGuarded(this, scheduler, &SendScheduler::MessageSent, this,
        [this](const QByteArray& bytes, const QString& text, const ClockReading& firstByte) {
            // The span only views the array's bytes as unsigned ones and copies nothing, so it
            // must not be kept beyond this handler.
            const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                std::size_t(bytes.size()));
            // The flag says whether the message was cut: false here, true under MessageCut.
            record->ShowSent(data, false, firstByte);
            status->CountSent(data.size());
            // Said once, when the message first joins the list: the file takes only what it reads
            // back.
            if (!history->Entries().contains(text) && !HistoryEntryFits(text))
                record->AddNote(QStringLiteral("This message takes %1 bytes in the history file, "
                                               "more than its %2: it stays in the list for this "
                                               "session only")
                                    .arg(HistoryEntryBytes(text))
                                    .arg(HistoryFileLimit));
            // Comes after the check above, which asks whether the text is new to the list; added
            // first, it would always be found there and the note would never be written.
            history->Add(text);
        });
    // Only the bytes that were taken are shown and counted. With 10 taken of 25, the record gets
    // those 10 marked as cut, the count grows by 10, and the event reads "10 of 25 bytes sent,
    // then:" and the reason. A cut message is not added to the history here.
    BindGuarded(this, scheduler, &SendScheduler::MessageCut, this,
        [this](const QByteArray& taken, qint64 total, const QString& reason,
            const ClockReading& firstByte) {
            record->ShowSent(std::span(reinterpret_cast<const std::uint8_t*>(taken.constData()),
                                 std::size_t(taken.size())),
                true, firstByte);
            status->CountSent(std::uint64_t(taken.size()));
            // Recorded after the bytes, so the reason follows what it explains. The reason is also
            // filled in last, so a percent sign with a digit in it is not taken for a place to
            // fill.
            record->AddLinkEvent(QStringLiteral("%1 of %2 bytes sent, then: %3")
                                     .arg(taken.size())
                                     .arg(total)
                                     .arg(reason));
        });
    // NotOpen gets a notice and Failed an error box; neither handler touches the record or the
    // count.
    BindGuarded(this, scheduler, &SendScheduler::NotOpen, this,
        [this](const QString& text) { ShowNoticeBox(this, text); });
    BindGuarded(this, scheduler, &SendScheduler::Failed, this,
        [this](const QString& message) { ShowErrorBox(this, message); });
    WireFileSending();
    BindGuarded(this, scheduler, &SendScheduler::ActivityChanged, this,
        [this](const QString& text) { statusBar->ShowActivity(text); });
}

// What a file sends arrives in one of two forms: RawSent adds bytes to a running stream, LineSent
// shows each line as a sent message with its own cut flag. Both add to the same count as typed
// messages.
void TfrmRS232Tester::WireFileSending()
{
    // The handlers below take this by value because they run long after this function has
    // returned; a reference to it would dangle.
    const auto bytesOf = [](const QByteArray& bytes) {
        return std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    };
    // The false says that this send is not part of a repeat run.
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
            // Any outcome but Done closes the stream as cut. It is closed before the closing text
            // is added, so that text stands after the file's last bytes. Only Failed also brings a
            // box.
            record->EndSentStream(outcome != FileSender::Outcome::Done);
            record->AddLinkEvent(text);
            // A file fails mostly because its link did: the box waits until the link's own
            // events are recorded.
            if (outcome == FileSender::Outcome::Failed)
                PostErrorBox(this, text);
        });
    fileSender->Replies()->ListenTo(record);
}
