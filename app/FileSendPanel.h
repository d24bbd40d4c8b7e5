#pragma once

#include "app/SettingKeys.h"
#include "sending/FileSender.h"

#include <QString>
#include <QWidget>

class QProgressBar;
class QToolButton;
class Commands;
class LinkSet;

// The file's dialog and its options, kept between runs, and the progress and Stop, shown while a
// file goes out (the window places them in the status bar): what the user asks of the file sender.
// While a file goes out, nothing else is sent.
class FileSendPanel : public QWidget, public SettingsOwner
{
    Q_OBJECT
public:
    FileSendPanel(FileSender* sender, Commands* commands, const LinkSet* links);

    const FileSendOptions& Options() const { return options; }
    void SetOptions(const FileSendOptions& chosen) { options = chosen; }

    // Sends the file at path with the options as they stand; raises TesterError, having sent
    // nothing, when it cannot begin.
    void Start(const QString& path);
    // Sends the file at path as soon as the link in front is open (now, if it is).
    void StartWhenLinkUp(const QString& path);
    // The link in front may have opened: a file waiting for it goes.
    void LinkChanged();
    // Stops a file going out; says whether one was.
    bool Stop();
    // Asks for the file and its options, and sends it; the dialog names the check the send box
    // appends to each message.
    void AskAndStart(const QString& checksumName);

    QStringList SettingNames() const override { return keys.Keys(); }
    void TakeSettings(SettingValues& values) const override { keys.TakeInto(values); }
    QStringList PutSettings(const SettingValues& values) override { return keys.Put(values); }

private:
    void AddSettingKeys();
    void ShowProgress(qint64 sent, qint64 total, quint64 lines);
    void Ended();

    QProgressBar* progress;
    QToolButton* stopButton;
    SettingKeys keys;
    FileSender* sender;
    Commands* commands;
    const LinkSet* links;
    FileSendOptions options;
    QString lastPath;
    QString waitingPath;
};
