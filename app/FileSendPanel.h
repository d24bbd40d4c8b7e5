#pragma once

#include "sending/FileSender.h"

#include <QObject>
#include <QString>

struct WindowUi;
class QMainWindow;
class Commands;
class LinkSet;

// The Send file button, its dialog and the file's options, and the progress and Stop in the status
// bar: what the user asks of the file sender. While a file goes out, nothing else is sent.
class FileSendPanel : public QObject
{
    Q_OBJECT
public:
    FileSendPanel(QMainWindow* window, const WindowUi& ui, FileSender* sender, Commands* commands,
        const LinkSet* links);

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

private:
    void AskAndStart();
    void ShowProgress(qint64 sent, qint64 total, quint64 lines);
    void Ended();

    QMainWindow* window;
    const WindowUi& ui;
    FileSender* sender;
    Commands* commands;
    const LinkSet* links;
    FileSendOptions options;
    QString lastPath;
    QString waitingPath;
};
