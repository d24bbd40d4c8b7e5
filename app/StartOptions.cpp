#include "app/CommandLine.h"
#include "app/HandlerGuard.h"
#include "app/PlimtorTesterForm.h"
#include "rules/TesterError.h"
#include "sending/Commands.h"

namespace {

std::optional<DisplayMode> ModeOf(StartOptions::DisplayMode mode)
{
    switch (mode) {
    case StartOptions::DisplayMode::Unchanged:
        return std::nullopt;
    case StartOptions::DisplayMode::Text:
        return DisplayMode::Text;
    case StartOptions::DisplayMode::Hex:
        return DisplayMode::Hex;
    case StartOptions::DisplayMode::Decimal:
        return DisplayMode::Decimal;
    }
    return std::nullopt;
}

// A link the command line names but cannot open is said in a box, as a click would say it.
void Require(const CommandResult& result)
{
    if (!result.Succeeded())
        throw TesterError(result.Why());
}

void OpenLink(TfrmRS232Tester& window, const StartOptions& options)
{
    Commands& commands = window.Operations();
    switch (options.link) {
    case StartOptions::Link::None:
        break;
    case StartOptions::Link::Serial: {
        // What the command line leaves out is as the Serial page's fields hold it.
        SerialController::OpenRequest request = window.SerialFieldRequest();
        request.settings.Port = options.serialPort;
        if (options.baudRate)
            request.settings.BaudRate = *options.baudRate;
        Require(commands.OpenSerial(request));
        // The fields show the line at once, not only when the open is due, so that it counts
        // among what the command line set.
        window.ShowSerialSettings(request.settings);
        break;
    }
    case StartOptions::Link::Tcpip:
        Require(commands.ConnectTcp(options.tcpipHost, options.tcpipPort));
        break;
    case StartOptions::Link::Listen:
        // A server listens on any address unless the user chose one on the page.
        Require(commands.ListenTcp(options.tcpipPort, window.ListenAddress()));
        break;
    }
}

} // namespace

void ApplyStartOptions(TfrmRS232Tester& window, const StartOptions& options)
{
    // What the options set is for this run: the settings file keeps its own values.
    window.ApplyForThisRun([&] {
        // A profile removed since the command line was read says so in a box; the rest of the
        // options still apply.
        if (!options.profile.isEmpty())
            RunGuarded(&window, [&] { window.OpenProfile(options.profile); });
        // A log that cannot be opened says so in the status bar and the traffic view; the rest
        // of the options still apply.
        if (!options.logFile.isEmpty())
            window.StartLog(options.logFile, true);
        window.ShowDisplay(ModeOf(options.displayMode), options.timeStamp);
        RunGuarded(&window, [&] { OpenLink(window, options); });
    });
    // A file that cannot be sent says so in a box when the link is up.
    if (!options.sendFile.isEmpty())
        RunGuarded(&window, [&] { window.SendFileWhenLinkUp(options.sendFile); });
}
