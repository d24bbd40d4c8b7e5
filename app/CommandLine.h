#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class TfrmRS232Tester;

// What the command line asks of the window at start; with nothing given, start-up is as always.
struct StartOptions
{
    enum class Link { None, Serial, Tcpip, Listen };
    enum class DisplayMode { Unchanged, Text, Hex, Decimal };

    Link link = Link::None;
    QString serialPort;
    // Any positive rate; the box's own list is not consulted.
    std::optional<int> baudRate;
    QString tcpipHost;
    // The port to connect to, or to listen on.
    int tcpipPort = 0;
    DisplayMode displayMode = DisplayMode::Unchanged;
    bool timeStamp = false;
    // Empty: no log.
    QString logFile;
    // Empty: the saved settings. Otherwise a saved profile's name, applied before the other
    // options so that they win over it.
    QString profile;
    // Empty: none. Otherwise a file sent, with the saved file options, once the link is up.
    QString sendFile;
};

// The command line read: either options to start with, or a status to end with at once and what
// to print first.
struct CommandLine
{
    StartOptions options;
    std::optional<int> exitStatus;
    // For standard output (help, version) and for standard error (a fault and the usage).
    QString output;
    QString error;
    // Whether an argument led by a single dash is neither one of the options nor the value of one.
    // It may be one of Qt's own (such as -platform), which the application takes out of the list
    // when it is made: until then, a fault may be no fault.
    bool mayHoldQtOptions = false;
};

// The exit status of a command line that cannot be used.
constexpr int CommandLineFault = 2;

// arguments as the program got them, its own name first.
CommandLine ParseCommandLine(const QStringList& arguments);

// Opens the profile named first, in place of the saved settings; then fills in the fields the
// options name and connects, as the user would by clicking the red lamp.
// The log starts first, so that it holds the whole session. What they set holds for this run and
// is not saved at exit, unless the user changes it afterwards.
void ApplyStartOptions(TfrmRS232Tester& window, const StartOptions& options);
