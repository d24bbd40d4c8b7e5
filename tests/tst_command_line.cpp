/*
 * Checks how the program's arguments become start options, and what these options do once a window
 * is up. Parse() calls the parser in this process, and its options are compared through
 * Described() or handed to ApplyStartOptions() with a shown window, whose pages, links and traffic
 * are then watched. Two tests start the built program instead, as exit status, printed text and
 * the need for a display show there alone. The tests share a temporary working directory and a box
 * catcher, both made afresh before a test or table row, so files and saved settings do not carry
 * over from one to the next.
 */
#include "support/BoxCatcher.h"
#include "support/PseudoTerminal.h"
#include "support/WindowDriver.h"

#include "app/CommandLine.h"
#include "links/SerialController.h"
#include "links/TcpController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

namespace {

// Compared to the letter: it follows the fault line on standard error and begins the output of
// --help. A change to the program's own usage text has to be repeated here.
const QString Usage =
    "Usage: plimtor-tester [--serial PORT [--baud N] | --tcp HOST:PORT | --listen PORT] "
    "[--text|--hex|--decimal] [--timestamp] [--log FILE] [--profile NAME] [--send-file FILE] "
    "[--help] [--version]";

// The options in one line, so that a table row can say what it expects.
QString Described(const StartOptions& options)
{
    // The parts go in a fixed order, whatever the order of the arguments: "-hex -tcp h:2" is
    // described as "tcp h 2, hex". Expected texts in the tables must keep to this order.
    QStringList parts;
    if (options.link == StartOptions::Link::Serial)
        parts << "serial " + options.serialPort;
    // The rate is optional, and one that was not given adds nothing. The row with a serial port
    // alone thus also shows that no rate is made up for it.
    if (options.baudRate)
        parts << QStringLiteral("baud %1").arg(*options.baudRate);
    if (options.link == StartOptions::Link::Tcpip)
        parts << QStringLiteral("tcp %1 %2").arg(options.tcpipHost).arg(options.tcpipPort);
    // Listening uses the same port field as connecting; the host is left out, as --listen takes
    // none.
    if (options.link == StartOptions::Link::Listen)
        parts << QStringLiteral("listen %1").arg(options.tcpipPort);
    // The mode's number is the index, so the words must stand in the order of the DisplayMode
    // values. A mode added at the end there needs a word here, or the read runs past the array.
    const char* const modes[] = { "", "text", "hex", "decimal" };
    if (options.displayMode != StartOptions::DisplayMode::Unchanged)
        parts << modes[int(options.displayMode)];
    if (options.timeStamp)
        parts << "timestamp";
    if (!options.logFile.isEmpty())
        parts << "log " + options.logFile;
    if (!options.profile.isEmpty())
        parts << "profile " + options.profile;
    if (!options.sendFile.isEmpty())
        parts << "send file " + options.sendFile;
    // Options left at their defaults give an empty string, which is what the rows with a fault
    // compare with.
    return parts.join(", ");
}

CommandLine Parse(const QStringList& arguments)
{
    // The list begins with a program name, as argv does, so that the rows can hold the arguments
    // alone.
    return ParseCommandLine(QStringList { "plimtor-tester" } + arguments);
}

} // namespace

// Qt Test calls a slot's _data function first, then init(), the slot and cleanup() for each row of
// the table. A row therefore can't rely on anything an earlier row left in the members.
class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readsArgumentLists_data();
    void readsArgumentLists();
    void programEndsAtOnceOnBadOrHelpArguments_data();
    void programEndsAtOnceOnBadOrHelpArguments();
    void tellsWhereQtMayHaveOptions_data();
    void tellsWhereQtMayHaveOptions();
    void programAnswersValuesLedByADashWithoutADisplay_data();
    void programAnswersValuesLedByADashWithoutADisplay();
    void startsAsAlwaysWithoutOptions();
    void connectsOverTcpAtStartWithLogAndLook();
    void sendsTheFileOnceTheLinkIsUp();
    void opensSerialPortAtTheRateGiven_data();
    void opensSerialPortAtTheRateGiven();
    void listensAtStartOnThePortGiven();
    void tcpAtStartConnectsEvenWhenSavedAsServer();

private:
    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    // Null until a test shows a window; the tests of parsing and of the program itself do without
    // one.
    std::unique_ptr<TfrmRS232Tester> window;
};

void CommandLineTest::init()
{
    // The folder comes first, because file names without a path, the profiles and the settings are
    // looked for beneath it.
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
}

void CommandLineTest::cleanup()
{
    // The window goes first, while the catcher can still take a box it may raise and the folder it
    // works in still exists. Resetting an empty pointer does nothing, so tests without a window,
    // or that have closed it, end here just as well. Qt Test also comes here after a failed check.
    window.reset();
    boxes.reset();
    directory.reset();
}

void CommandLineTest::readsArgumentLists_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("options");
    // The first line of standard error; empty where the arguments are good.
    QTest::addColumn<QString>("fault");
    // A good row leaves the fault empty, and by that readsArgumentLists() picks its branch. A bad
    // row leaves the options empty, which demands that a refused command line yields no options at
    // all.
    const auto good = [](const char* name, const QStringList& arguments, const char* options) {
        QTest::newRow(name) << arguments << QString(options) << QString();
    };
    const auto bad = [](const char* name, const QStringList& arguments, const char* fault) {
        QTest::newRow(name) << arguments << QString() << QString(fault);
    };
    good("none", {}, "");
    good("serial port", { "--serial", "/dev/pts/7" }, "serial /dev/pts/7");
    good("serial port and listed rate", { "--serial", "COM3", "--baud", "115200" },
        "serial COM3, baud 115200");
    good("rate not in the list", { "--serial=COM1", "--baud=250000" }, "serial COM1, baud 250000");
    good("tcp by address", { "--tcp", "127.0.0.1:3040" }, "tcp 127.0.0.1 3040");
    good("tcp by name", { "--tcp", "device.local:1" }, "tcp device.local 1");
    // The brackets part the host from the port and are not kept: the host becomes "::1". Without
    // them "::1:3040" is refused further down, as its last colon could belong to either.
    good("tcp to IPv6 in brackets", { "--tcp", "[::1]:65535" }, "tcp ::1 65535");
    good("look and log", { "--decimal", "--timestamp", "--log", "a b.log" },
        "decimal, timestamp, log a b.log");
    good("single dash", { "-hex", "-tcp", "h:2" }, "tcp h 2, hex");
    good("log named with a dash", { "--log", "-x" }, "log -x");
    good("log named with a dash after a single dash", { "-log", "-x", "-hex" }, "hex, log -x");
    // After an option that takes a value, a word with one dash is the value, even "-hex", which
    // would be an option elsewhere. A word with two dashes is not: "--log --hex" is a missing
    // value.
    good("log named like an option", { "--log", "-hex" }, "log -hex");
    good("serial port named with a dash", { "--serial", "-x" }, "serial -x");
    good("largest rate", { "--serial", "COM1", "--baud", "2147483647" },
        "serial COM1, baud 2147483647");
    bad("unknown option", { "--baudrate", "9600" }, "plimtor-tester: unknown option 'baudrate'");
    bad("missing value", { "--serial" }, "plimtor-tester: missing value after '--serial'");
    bad("option for a value", { "--log", "--hex" }, "plimtor-tester: missing value after '--log'");
    // One fault is expected, not two: the 9600 left over must not be reported as a stray argument
    // as well.
    bad("option for a value, its own left behind", { "--serial", "--baud", "9600" },
        "plimtor-tester: missing value after '--serial'");
    bad("empty value", { "--serial", "" }, "plimtor-tester: missing value after '--serial'");
    bad("both links", { "--serial", "COM1", "--tcp", "h:1" },
        "plimtor-tester: --serial and --tcp cannot be used together");
    bad("serial and listen", { "--serial", "COM1", "--listen", "3040" },
        "plimtor-tester: --serial and --listen cannot be used together");
    // The message names the two options in its own order, not in that of the arguments: --listen
    // is given first here but named second.
    bad("tcp and listen", { "--listen", "3040", "--tcp", "h:1" },
        "plimtor-tester: --tcp and --listen cannot be used together");
    good("listen", { "--listen", "3040", "--hex" }, "listen 3040, hex");
    good("listen on the highest port", { "--listen=65535" }, "listen 65535");
    bad("listen without a port", { "--listen" }, "plimtor-tester: missing value after '--listen'");
    // 0 and 65536 lie just outside the range, and 99999999999 does not fit in 32 bits. The sign in
    // "+80" has to be refused although many number conversions accept one. The message quotes the
    // argument as typed.
    for (const char* port : { "0", "65536", "-1", "+80", "30a", ":3040", "99999999999" }) {
        QTest::newRow(qPrintable(QStringLiteral("listen %1").arg(port)))
            << QStringList { "--listen", port } << QString()
            << QStringLiteral("plimtor-tester: --listen takes a port from 1 to 65535, not '%1'")
                   .arg(port);
    }
    bad("rate without port", { "--baud", "9600" }, "plimtor-tester: --baud goes with --serial");
    bad("rate zero", { "--serial", "COM1", "--baud", "0" },
        "plimtor-tester: --baud takes a positive whole number, not '0'");
    bad("rate signed", { "--serial", "COM1", "--baud", "+9600" },
        "plimtor-tester: --baud takes a positive whole number, not '+9600'");
    bad("rate negative", { "--serial", "COM1", "--baud", "-5" },
        "plimtor-tester: --baud takes a positive whole number, not '-5'");
    bad("rate negative after =", { "--serial=COM1", "--baud=-5" },
        "plimtor-tester: --baud takes a positive whole number, not '-5'");
    // The value is judged before it is found that the rate has no port to go with.
    bad("rate minus one without a port", { "--baud", "-1" },
        "plimtor-tester: --baud takes a positive whole number, not '-1'");
    // One more than the largest rate accepted above, 2147483647. Such numbers get a message of
    // their own, apart from that for text that is no positive whole number.
    bad("rate beyond 31 bits", { "--serial", "COM1", "--baud", "2147483648" },
        "plimtor-tester: --baud takes a rate of at most 2147483647, not '2147483648'");
    // This is 2 to the power of 32: cut to 32 bits it would become 0, so the limit has to be
    // checked on the uncut value.
    bad("rate beyond 32 bits", { "--serial", "COM1", "--baud", "4294967296" },
        "plimtor-tester: --baud takes a rate of at most 2147483647, not '4294967296'");
    // Between them the addresses lack a colon, a port or a host, or have a port out of range or
    // with a letter in it. "-h" and "-h:-1" must be taken as values and fail as addresses, not as
    // unknown options.
    for (const char* address : { "localhost", "localhost:", ":3040", "h:0", "h:65536", "h:30a",
             "::1:3040", "-h", "-h:-1" }) {
        QTest::newRow(qPrintable(QStringLiteral("tcp %1").arg(address)))
            << QStringList { "--tcp", address } << QString()
            << QStringLiteral("plimtor-tester: --tcp takes HOST:PORT with a port from 1 to 65535, "
                              "not '%1'")
                   .arg(address);
    }
    bad("two modes", { "--hex", "--text" },
        "plimtor-tester: only one of --text, --hex and --decimal can be given");
    bad("option twice", { "--serial", "COM1", "--serial", "COM2" },
        "plimtor-tester: --serial is given more than once");
    bad("stray argument", { "--hex", "COM1" }, "plimtor-tester: unexpected argument 'COM1'");
    good("profile", { "--profile", "bench A", "--hex" }, "hex, profile bench A");
    good("file to send", { "--send-file", "/tmp/a b.txt" }, "send file /tmp/a b.txt");
    bad("file to send without a name", { "--send-file" },
        "plimtor-tester: missing value after '--send-file'");
    // The name itself is allowed, but readsArgumentLists() makes a file for "bench A" alone, so
    // this row fails on the missing file.
    bad("profile not saved", { "--profile", "bench B" },
        "plimtor-tester: --profile: no profile named 'bench B' is saved");
    bad("profile without a name", { "--profile" },
        "plimtor-tester: missing value after '--profile'");
    // Files are there at several of these, outside the profiles folder: the name alone refuses
    // them.
    for (const char* name : { "../settings", "../x", "a/b", "/tmp/x", ".hidden", "a\\b" }) {
        QTest::newRow(qPrintable(QStringLiteral("profile %1").arg(name)))
            << QStringList { "--profile", name } << QString()
            << QStringLiteral("plimtor-tester: --profile: '%1' is no profile name: it may hold "
                              "only letters, digits, spaces, '-', '_' and '.' (not first)")
                   .arg(name);
    }
}

void CommandLineTest::readsArgumentLists()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, options);
    QFETCH(QString, fault);
    const QString folder = directory->FilePath("config/plimtor-tester");
    QVERIFY(QDir().mkpath(folder + "/profiles/a"));
    // These are the files that refused profile names would reach: from the profiles folder "../x"
    // leads to x.ini, "../settings" to settings.ini and "a/b" to a/b.ini. A parser that merely
    // looked for the file would accept those rows.
    for (const QString& file : { "/profiles/bench A.ini", "/x.ini", "/settings.ini",
             "/profiles/.hidden.ini", "/profiles/a/b.ini" }) {
        QFile made(folder + file);
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    const CommandLine commandLine = Parse(arguments);
    // Holds for good and bad rows alike: faults go to the error text, and the table has no --help
    // or --version row.
    QVERIFY(commandLine.output.isEmpty());
    if (fault.isEmpty()) {
        QVERIFY(!commandLine.exitStatus);
        QVERIFY(commandLine.error.isEmpty());
        QCOMPARE(Described(commandLine.options), options);
    } else {
        // The status is optional: unset means that the program goes on to start, set means that it
        // ends with that status.
        QCOMPARE(commandLine.exitStatus, std::optional<int>(CommandLineFault));
        QCOMPARE(commandLine.error, fault + "\n" + Usage + "\n");
        // Options read before the fault must not stay behind: after "--hex --text" the mode is
        // still unchanged.
        QCOMPARE(Described(commandLine.options), QString());
    }
}

void CommandLineTest::programEndsAtOnceOnBadOrHelpArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    // The status is written as a plain number, so a changed CommandLineFault makes these rows fail
    // instead of passing unnoticed.
    QTest::newRow("bad value") << QStringList { "--tcp", "nowhere" } << 2 << QString()
                               << "plimtor-tester: --tcp takes HOST:PORT with a port from 1 to "
                                  "65535, not 'nowhere'\n"
            + Usage + "\n";
    // The -platform argument outweighs QT_QPA_PLATFORM, which the test sets to a name that does
    // not exist. The application can thus be made, Qt removes its own two arguments, and "--bogus"
    // is left to be refused.
    QTest::newRow("Qt's own option taken out first") << QStringList { "-platform", "offscreen",
        "--bogus" } << 2 << QString() << "plimtor-tester: unknown option 'bogus'\n" + Usage + "\n";
    QTest::newRow("profile not saved")
        << QStringList { "--profile", "nowhere" } << 2 << QString()
        << "plimtor-tester: --profile: no profile named 'nowhere' is saved\n" + Usage + "\n";
    // Compared whole, so the number here has to move together with the program's version.
    QTest::newRow("version") << QStringList { "--version" } << 0 << "plimtor-tester 1.5\n"
                             << QString();
    QTest::newRow("help") << QStringList { "--help" } << 0 << Usage + "\n" << QString();
}

// The program itself: it prints and ends without opening a window (which would never end), and
// without a display, except where Qt's own options are to be taken out first.
void CommandLineTest::programEndsAtOnceOnBadOrHelpArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, error);
    QProcess program;
    program.setWorkingDirectory(directory->Path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No platform plugin has this name, so a program that made its GUI application would be
    // aborted and fail the check for a normal exit.
    environment.insert("QT_QPA_PLATFORM", "nowhere");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESTER_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput());
    // Help goes on after the usage line with the separate options. Its beginning and the line for
    // --log are checked, so the other descriptions can be reworded without touching this test.
    if (status == 0 && output.startsWith("Usage:"))
        QVERIFY2(
            printed.startsWith(output) && printed.contains("\n  --log FILE "), qPrintable(printed));
    else
        QCOMPARE(printed, output);
    // Qt may print QStandardPaths warnings that depend on the machine's environment; these lines
    // are taken out before the comparison.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError())
                 .remove(QRegularExpression("QStandardPaths: [^\n]*\n")),
        error);
    QVERIFY(!QFile::exists(directory->FilePath("PLT_Hist.txt")));
}

void CommandLineTest::tellsWhereQtMayHaveOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("qt");
    QTest::newRow("none") << QStringList() << false;
    QTest::newRow("ours with two dashes") << QStringList { "--hex", "--bogus" } << false;
    QTest::newRow("ours with one dash") << QStringList { "-hex", "-tcp", "h:2" } << false;
    // A single dash with an unknown name could be an option of Qt's, so the answer is yes; with
    // two dashes, as in the row of "--bogus", it is no.
    QTest::newRow("unknown with one dash") << QStringList { "-bogus" } << true;
    QTest::newRow("Qt's") << QStringList { "--hex", "-platform", "offscreen" } << true;
    QTest::newRow("Qt's after a value given with =")
        << QStringList { "--log=a", "-style", "fusion" } << true;
    // All three words with a dash are values here. Even "-platform" is the name of the log, as it
    // follows "-log".
    QTest::newRow("values led by a dash")
        << QStringList { "--serial", "-x", "--baud", "-5", "-log", "-platform" } << false;
    QTest::newRow("value led by two dashes") << QStringList { "--log", "--hex" } << false;
    QTest::newRow("a lone dash") << QStringList { "--hex", "-" } << false;
    QTest::newRow("a number") << QStringList { "--hex", "-5" } << false;
}

// Where it may, a fault waits for the application to be made, which needs a display; where it
// cannot be Qt's, the program must answer without one.
void CommandLineTest::tellsWhereQtMayHaveOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, qt);
    // The flag has to be right for refused lists too, such as "--hex --bogus", because it decides
    // when their fault can be told.
    QCOMPARE(Parse(arguments).mayHoldQtOptions, qt);
}

void CommandLineTest::programAnswersValuesLedByADashWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fault");
    QTest::newRow("negative rate") << QStringList { "--serial", "COM1", "--baud", "-5" }
                                   << "--baud takes a positive whole number, not '-5'";
    // There is no --serial here either, but the value is judged first, so the message is about the
    // -5.
    QTest::newRow("negative rate alone")
        << QStringList { "--baud", "-5" } << "--baud takes a positive whole number, not '-5'";
    // A good log name: the fault that follows shows it was not taken for an option.
    QTest::newRow("log named with a dash") << QStringList { "--log", "-x", "--hex",
        "--text" } << "only one of --text, --hex and --decimal can be given";
    QTest::newRow("address led by a dash") << QStringList { "--tcp",
        "-h" } << "--tcp takes HOST:PORT with a port from 1 to 65535, not '-h'";
}

// Were a value taken for one of Qt's options, the program would reach for the display it lacks,
// and be aborted.
void CommandLineTest::programAnswersValuesLedByADashWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fault);
    QProcess program;
    program.setWorkingDirectory(directory->Path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // The xcb platform needs an X display, and the variables that name one are removed above.
    // Making the application would therefore abort the program, which the check for a normal exit
    // would catch.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESTER_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), CommandLineFault);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    // Compared without taking out any lines of Qt's, unlike in the test of bad and help arguments:
    // the fault and the usage must be all that is printed.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
        "plimtor-tester: " + fault + "\n" + Usage + "\n");
    QVERIFY(QDir(directory->Path()).isEmpty());
}

void CommandLineTest::startsAsAlwaysWithoutOptions()
{
    window = ShowTesterWindow();
    // Options from an empty argument list must leave the window as it came up: the TCP page, text
    // mode, no time stamps, no log and port 3040.
    ApplyStartOptions(*window, Parse({}).options);
    QCOMPARE(Find<QTabWidget>(*window, "pgcConnection")->currentWidget(),
        Find<QWidget>(*window, "TabTCPIP"));
    QVERIFY(Find<QRadioButton>(*window, "rdbText")->isChecked());
    QVERIFY(!Find<QCheckBox>(*window, "chkTimeStamp")->isChecked());
    QVERIFY(Find<QLabel>(*window, "sbLogPanel")->isHidden());
    QCOMPARE(Find<QLineEdit>(*window, "edtIPPort")->text(), QString("3040"));
    // Gives the event loop time to bring up a link that might have been started by mistake;
    // checked at once, it might not show yet.
    QTest::qWait(300);
    QVERIFY(!Tcp(*window).Connected());
    QVERIFY(!Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
}

void CommandLineTest::connectsOverTcpAtStartWithLogAndLook()
{
    QTcpServer server;
    // No port is named, so the system picks a free one, which is then read back for the argument.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString log = directory->FilePath("traffic.log");
    const CommandLine commandLine =
        Parse({ "--tcp", QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), "--hex",
            "--timestamp", "--log", log });
    QVERIFY(!commandLine.exitStatus);
    window = ShowTesterWindow();
    ApplyStartOptions(*window, commandLine.options);

    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
    // The wait above runs the event loop, which may have taken in the connection already. Waiting
    // for a new one is for the case that it has not.
    QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    QVERIFY(peer);
    QCOMPARE(Find<QTabWidget>(*window, "pgcConnection")->currentWidget(),
        Find<QWidget>(*window, "TabTCPIP"));
    QCOMPARE(Find<QLineEdit>(*window, "edtIPAddress")->text(), QString("127.0.0.1"));
    QVERIFY(Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
    QVERIFY(Find<QRadioButton>(*window, "rdbHex")->isChecked());
    QVERIFY(Find<QCheckBox>(*window, "chkTimeStamp")->isChecked());
    QCOMPARE(Find<QLabel>(*window, "sbLogPanel")->text(), QString("Log: traffic.log"));

    peer->write("OK\r");
    QTRY_COMPARE(TrafficLines(*window).size(), 1);
    // O is 4F and K is 4B, while the carriage return is shown by name even in hex. Only the end is
    // compared, because a time that changes from run to run stands before it.
    QVERIFY(TrafficLines(*window).first().endsWith(" {4F}{4B}[cr]"));
    // The window is closed before the log is read, so that the file is finished by then.
    window.reset();
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Nothing was sent: the reply column is blank.
    QVERIFY(file.readAll().endsWith(" received " + QByteArray(13, ' ') + "{4F}{4B}[cr]\n"));
    QVERIFY(boxes->boxes.isEmpty());
}

void CommandLineTest::sendsTheFileOnceTheLinkIsUp()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray content;
    // The lines run from "0" to "1999": 6890 digits and 4000 bytes of line ends make 10890 bytes,
    // so a file cut short or sent out of order would show.
    for (int line = 0; line < 2000; ++line)
        content += QByteArray::number(line) + "\r\n";
    QFile file(directory->FilePath("script.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    // Closing writes out what is still buffered; the window reads the file by its name later.
    file.close();
    // A name relative to the folder the program started in.
    const CommandLine commandLine = Parse({ "--tcp",
        QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), "--send-file", "script.txt" });
    QVERIFY(!commandLine.exitStatus);
    // The parser has turned "script.txt" into the full path, so the option no longer depends on
    // the working directory.
    QCOMPARE(commandLine.options.sendFile, file.fileName());
    window = ShowTesterWindow();
    ApplyStartOptions(*window, commandLine.options);

    QVERIFY(server.waitForNewConnection(3000));
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray received;
    // The condition is run again at each try and adds what has arrived since, so the bytes pile up
    // in received until all of them are there.
    QTRY_VERIFY_WITH_TIMEOUT((received += peer->readAll()).size() >= content.size(), 5000);
    QCOMPARE(received, content);
    QTRY_VERIFY(!Find<QWidget>(*window, "pbSendFile")->isVisible());
    QVERIFY(boxes->boxes.isEmpty());
}

void CommandLineTest::opensSerialPortAtTheRateGiven_data()
{
    QTest::addColumn<QStringList>("rate");
    QTest::addColumn<int>("expected");
    // Without --baud the rate shown in the window's own box is used, which is 19200 in a fresh
    // folder.
    QTest::newRow("the box's own") << QStringList() << 19200;
    QTest::newRow("listed") << QStringList { "--baud", "300" } << 300;
    QTest::newRow("fast") << QStringList { "--baud", "115200" } << 115200;
}

void CommandLineTest::opensSerialPortAtTheRateGiven()
{
    QFETCH(QStringList, rate);
    QFETCH(int, expected);
    // The window opens the slave end as its serial port, and the test plays the device at the
    // other end.
    PseudoTerminal line;
    QVERIFY(line.IsValid());
    const CommandLine commandLine = Parse(QStringList { "--serial", line.SlavePath() } + rate);
    QVERIFY(!commandLine.exitStatus);
    window = ShowTesterWindow();
    ApplyStartOptions(*window, commandLine.options);

    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 2000);
    QCOMPARE(Find<QTabWidget>(*window, "pgcConnection")->currentWidget(),
        Find<QWidget>(*window, "tabSerial"));
    QCOMPARE(Find<QComboBox>(*window, "edtComPort")->currentText(), line.SlavePath());
    QCOMPARE(Find<QComboBox>(*window, "edtBaud")->currentText(), QString::number(expected));
    QCOMPARE(SerialPort(*window).Line().baudRate(), expected);
    QCOMPARE(StatusText(*window), QString("Serial Port Connected"));
    QVERIFY(line.Write("hi\r"));
    QTRY_COMPARE(TrafficLines(*window), QStringList { "hi[cr]" });
    // The terminal is a local and goes when the test returns, before cleanup(). Were the window
    // still open then, it would see its port lost, so it is closed here first.
    window.reset();
}

void CommandLineTest::listensAtStartOnThePortGiven()
{
    // A port free a moment ago: the listener at start takes it.
    quint16 port = 0;
    {
        // The block ends the probe and frees its port; while it was still listening, the window
        // could not take the same one.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    const CommandLine commandLine = Parse({ "--listen", QString::number(port) });
    QVERIFY(!commandLine.exitStatus);
    window = ShowTesterWindow();
    ApplyStartOptions(*window, commandLine.options);

    // Checked without waiting: the listener must be up by the time ApplyStartOptions() returns.
    QVERIFY(Tcp(*window).Listening());
    QCOMPARE(Find<QTabWidget>(*window, "pgcConnection")->currentWidget(),
        Find<QWidget>(*window, "TabTCPIP"));
    QCOMPARE(Find<QComboBox>(*window, "cbTcpRole")->currentText(), QString("Server"));
    QCOMPARE(Find<QLineEdit>(*window, "edtIPAddress")->text(), QString("0.0.0.0"));
    QCOMPARE(StatusText(*window), QStringLiteral("Listening on :%1").arg(port));
    QTcpSocket device;
    device.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(device.waitForConnected(3000));
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
    device.write("hello\r");
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), QStringList { "hello[cr]" }, 3000);
    QVERIFY(boxes->boxes.isEmpty());
}

void CommandLineTest::tcpAtStartConnectsEvenWhenSavedAsServer()
{
    window = ShowTesterWindow();
    // Index 1 is "Server", as the text checked below shows. Closing the window saves the choice,
    // and the next window reads it back from the same folder.
    Find<QComboBox>(*window, "cbTcpRole")->setCurrentIndex(1);
    window.reset();
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    window = ShowTesterWindow();
    QCOMPARE(Find<QComboBox>(*window, "cbTcpRole")->currentText(), QString("Server"));
    ApplyStartOptions(*window,
        Parse({ "--tcp", QStringLiteral("127.0.0.1:%1").arg(server.serverPort()) }).options);
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
    // The option outweighs the saved role and also changes what the box shows, so the page agrees
    // with the link that was opened.
    QCOMPARE(Find<QComboBox>(*window, "cbTcpRole")->currentText(), QString("Client"));
    QVERIFY(!Tcp(*window).Listening());
    QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(3000));
}

// The class with Q_OBJECT is defined in a source and not in a header, so the code moc generates
// for it has to be included after the class.
QTEST_MAIN(CommandLineTest)
#include "tst_command_line.moc"
