/*
 * Turns the argument list into start options, or into an exit status with the text to print.
 * QCommandLineParser splits the words; CheckOptions then judges the values and their combinations,
 * fills StartOptions as it goes and stops at the first fault. Because it may stop half way,
 * ParseCommandLine throws the partly filled options away when a fault comes back. MayHoldQtOptions
 * reads the raw list apart from the parser, so its answer stands whether or not parsing worked.
 */
#include "app/CommandLine.h"

#include "app/Profiles.h"

#include <QCommandLineParser>

#include <algorithm>
#include <limits>

namespace {

const QString Synopsis = QStringLiteral(
    "[--serial PORT [--baud N] | --tcp HOST:PORT | --listen PORT] [--text|--hex|--decimal] "
    "[--timestamp] "
    "[--log FILE] [--profile NAME] [--help] [--version]");

QString UsageLine(const QString& program)
{
    return QStringLiteral("Usage: %1 %2\n").arg(program, Synopsis);
}

const char* const OptionsHelp =
    "\n"
    "  --serial PORT    open the serial port at start: COM1..COM10 or a device path\n"
    "  --baud N         its rate in baud, any positive number (19200 when not given)\n"
    "  --tcp HOST:PORT  connect at start; write an IPv6 address in brackets\n"
    "  --listen PORT    listen at start on PORT for a device to call in\n"
    "  --text, --hex, --decimal\n"
    "                   how the traffic is shown (Text when not given)\n"
    "  --timestamp      start each traffic line with the time\n"
    "  --log FILE       log the traffic to FILE, after what it holds\n"
    "  --profile NAME   start with the saved profile NAME in place of the saved settings\n"
    "  --help           show this and end\n"
    "  --version        show the version and end\n";

// The options that take a value, and those that stand alone.
const QStringList ValueOptions = { QStringLiteral("serial"), QStringLiteral("baud"),
    QStringLiteral("tcp"), QStringLiteral("listen"), QStringLiteral("log"),
    QStringLiteral("profile") };
const QStringList FlagOptions = { QStringLiteral("text"), QStringLiteral("hex"),
    QStringLiteral("decimal"), QStringLiteral("timestamp"), QStringLiteral("help"),
    QStringLiteral("version") };

// Stricter than QString::toInt, which also takes a sign: "+80" converts there but fails here. The
// test for empty text is needed because all_of is true for an empty range.
bool IsDigits(const QString& text)
{
    return !text.isEmpty()
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Why the options cannot be used together or their values are wrong; empty when they can. A value
// that is wrong in itself is named before options that do not go together.
QString CheckOptions(const QCommandLineParser& parser, StartOptions& options)
{
    // optionNames() lists a name once for each time it was given, so "--hex --hex" counts 2 and is
    // refused. Without this, value() would quietly use the last one.
    for (const QString& name : parser.optionNames()) {
        if (parser.optionNames().count(name) > 1)
            return QStringLiteral("--%1 is given more than once").arg(name);
    }
    // A value led by two dashes is one of the options, the value before it forgotten; one led by a
    // single dash (a negative rate, a file named -x) is a value like any other, and is judged as
    // one. Checked before stray arguments, which a forgotten value leaves behind.
    for (const QString& name : ValueOptions) {
        // For "--baud --serial COM1" the parser gives baud the value "--serial" and leaves COM1 as
        // a stray argument; the fault reported is the missing value after --baud.
        const QString value = parser.value(name);
        if (parser.isSet(name) && (value.isEmpty() || value.startsWith(QLatin1String("--"))))
            return QStringLiteral("missing value after '--%1'").arg(name);
    }
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());

    if (parser.isSet(QStringLiteral("profile"))) {
        const QString name = parser.value(QStringLiteral("profile"));
        // The name is judged before it is looked up, so that an unusable name gets its own reason
        // and not "no profile is saved".
        const QString fault = ProfileNameFault(name);
        if (!fault.isEmpty())
            return QStringLiteral("--profile: %1").arg(fault);
        if (!ProfileExists(name))
            return QStringLiteral("--profile: no profile named '%1' is saved").arg(name);
        options.profile = name;
    }
    // The three link options all write options.link, so with two given the later block wins here.
    // That mixed result is not handed on, as the pairs are refused further down.
    if (parser.isSet(QStringLiteral("serial"))) {
        options.link = StartOptions::Link::Serial;
        options.serialPort = parser.value(QStringLiteral("serial"));
    }
    if (parser.isSet(QStringLiteral("baud"))) {
        const QString text = parser.value(QStringLiteral("baud"));
        bool ok = false;
        const int rate = text.toInt(&ok);
        // All digits and yet no int means too large, as 2147483648 is, and gets its own message.
        // "-5" converts but is not all digits, and "0" is all digits but not positive: both fall
        // to the next check.
        if (IsDigits(text) && !ok)
            return QStringLiteral("--baud takes a rate of at most %1, not '%2'")
                .arg(std::numeric_limits<int>::max())
                .arg(text);
        if (!IsDigits(text) || rate <= 0)
            return QStringLiteral("--baud takes a positive whole number, not '%1'").arg(text);
        options.baudRate = rate;
    }
    if (parser.isSet(QStringLiteral("tcp"))) {
        const QString text = parser.value(QStringLiteral("tcp"));
        // Splitting at the last colon keeps the colons of a bracketed address together: "[::1]:80"
        // gives host "[::1]" and port "80". With no colon, or one at the very start, both parts
        // stay empty and are refused below.
        const qsizetype colon = text.lastIndexOf(u':');
        QString host = colon > 0 ? text.left(colon) : QString();
        const QString portText = colon > 0 ? text.mid(colon + 1) : QString();
        bool ok = false;
        const int port = portText.toInt(&ok);
        // Brackets come off only as a pair around something, so "[::1]" becomes "::1". A bare
        // "::1:80" leaves host "::1", whose colon makes the split ambiguous; clearing the host
        // sends it to the fault below.
        if (host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        else if (host.contains(u':') || host.contains(u'[') || host.contains(u']'))
            host.clear();
        if (host.isEmpty() || !IsDigits(portText) || !ok || port < 1 || port > 65535)
            return QStringLiteral("--tcp takes HOST:PORT with a port from 1 to 65535, not '%1'")
                .arg(text);
        options.link = StartOptions::Link::Tcpip;
        options.tcpipHost = host;
        options.tcpipPort = port;
    }
    if (parser.isSet(QStringLiteral("listen"))) {
        const QString text = parser.value(QStringLiteral("listen"));
        bool ok = false;
        const int port = text.toInt(&ok);
        if (!IsDigits(text) || !ok || port < 1 || port > 65535)
            return QStringLiteral("--listen takes a port from 1 to 65535, not '%1'").arg(text);
        options.link = StartOptions::Link::Listen;
        options.tcpipPort = port;
    }

    if (parser.isSet(QStringLiteral("serial")) && parser.isSet(QStringLiteral("tcp")))
        return QStringLiteral("--serial and --tcp cannot be used together");
    for (const char* other : { "serial", "tcp" }) {
        if (parser.isSet(QStringLiteral("listen")) && parser.isSet(QLatin1String(other)))
            return QStringLiteral("--%1 and --listen cannot be used together")
                .arg(QLatin1String(other));
    }
    if (parser.isSet(QStringLiteral("baud")) && !parser.isSet(QStringLiteral("serial")))
        return QStringLiteral("--baud goes with --serial");
    // Each flag adds 0 or 1, so "--text --hex" gives 2 and is refused.
    const int modes = int(parser.isSet(QStringLiteral("text")))
        + int(parser.isSet(QStringLiteral("hex"))) + int(parser.isSet(QStringLiteral("decimal")));
    if (modes > 1)
        return QStringLiteral("only one of --text, --hex and --decimal can be given");

    // With none of the three given, displayMode keeps its default, Unchanged, which differs from
    // asking for Text.
    if (parser.isSet(QStringLiteral("text")))
        options.displayMode = StartOptions::DisplayMode::Text;
    if (parser.isSet(QStringLiteral("hex")))
        options.displayMode = StartOptions::DisplayMode::Hex;
    if (parser.isSet(QStringLiteral("decimal")))
        options.displayMode = StartOptions::DisplayMode::Decimal;
    options.timeStamp = parser.isSet(QStringLiteral("timestamp"));
    // value() is empty for an option not given, which StartOptions reads as no log.
    options.logFile = parser.value(QStringLiteral("log"));
    return {};
}

// Whether an argument led by a single dash is neither one of the options nor the value of one:
// such a word may be one of Qt's own. The value after an option is skipped whatever it looks like,
// as the parser takes it.
bool MayHoldQtOptions(const QStringList& arguments)
{
    // Starts at 1, as the first entry is the program's own name.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (argument.size() < 2 || !argument.startsWith(u'-'))
            continue;
        const bool singleDash = argument[1] != u'-';
        // Takes off the dashes and whatever follows the first "=": "--tcp=host:80" gives "tcp" and
        // "-platform" gives "platform".
        const QString name = argument.mid(singleDash ? 1 : 2).section(u'=', 0, 0);
        if (ValueOptions.contains(name)) {
            // A value joined by "=" sits in the same word. Otherwise the next word is the value
            // and is stepped over, so the -x of "--log -x" is not mistaken for an option.
            if (!argument.contains(u'='))
                ++index;
        } else if (singleDash && !FlagOptions.contains(name) && argument[1].isLetter()) {
            // The letter test keeps a word such as "-5" from counting. "-hex" does not count
            // either, as the parser reads it as --hex.
            return true;
        }
    }
    return false;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments)
{
    const QString program = QStringLiteral("plimtor-tester");
    QCommandLineParser parser;
    // By default Qt would read "-hex" as the short options h, e and x.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // A third string makes an option take a value. The names must agree with ValueOptions and
    // FlagOptions: an option added here alone would miss the check for a forgotten value and could
    // pass for one of Qt's own.
    parser.addOptions({
        { QStringLiteral("serial"), QString(), QStringLiteral("PORT") },
        { QStringLiteral("baud"), QString(), QStringLiteral("N") },
        { QStringLiteral("tcp"), QString(), QStringLiteral("HOST:PORT") },
        { QStringLiteral("listen"), QString(), QStringLiteral("PORT") },
        { QStringLiteral("text"), QString() },
        { QStringLiteral("hex"), QString() },
        { QStringLiteral("decimal"), QString() },
        { QStringLiteral("timestamp"), QString() },
        { QStringLiteral("log"), QString(), QStringLiteral("FILE") },
        { QStringLiteral("profile"), QString(), QStringLiteral("NAME") },
        { QStringLiteral("help"), QString() },
        { QStringLiteral("version"), QString() },
    });

    CommandLine commandLine;
    commandLine.mayHoldQtOptions = MayHoldQtOptions(arguments);
    QString fault;
    // parse() only reports a failure, where process() would print it and end the program itself.
    if (!parser.parse(arguments)) {
        fault = parser.errorText();
        // Qt ends its sentences with a full stop; the line reads as one fault among ours.
        if (fault.endsWith(u'.'))
            fault.chop(1);
        if (!fault.isEmpty())
            fault[0] = fault[0].toLower();
    } else if (parser.isSet(QStringLiteral("help"))) {
        // Help is answered before CheckOptions runs, and before version, so "--help --baud x"
        // shows the help and raises no fault.
        commandLine.exitStatus = 0;
        commandLine.output = UsageLine(program) + QLatin1String(OptionsHelp);
        return commandLine;
    } else if (parser.isSet(QStringLiteral("version"))) {
        commandLine.exitStatus = 0;
        commandLine.output = QStringLiteral("%1 %2\n").arg(program, QStringLiteral(TESTER_VERSION));
        return commandLine;
    } else {
        fault = CheckOptions(parser, commandLine.options);
    }
    if (!fault.isEmpty()) {
        commandLine.options = {};
        commandLine.exitStatus = CommandLineFault;
        commandLine.error = QStringLiteral("%1: %2\n").arg(program, fault) + UsageLine(program);
    }
    return commandLine;
}
