/*
 * Drives the tester's window against a pseudo-terminal that plays the serial device, and checks
 * what the port, the lamps, the panels and the traffic view then show. Each test gets a fresh
 * window with the terminal's path already in the port box; most click the red lamp, wait for the
 * delayed open, and then write to, read from or close the terminal's far end. Opens, reopens and
 * losses arrive through the event loop, so those checks wait with a timeout, while a close by lamp
 * or page is checked at once. Reconnect tests open the terminal through a symbolic link, so that a
 * second terminal can take over the same path. Lock tests set a second process against the port,
 * or ask through the test's own descriptor on the line.
 */
#include "support/BoxCatcher.h"
#include "support/LoadFigures.h"
#include "support/LockingProcess.h"
#include "support/OpenFiles.h"
#include "support/OpenWatch.h"
#include "support/PseudoTerminal.h"
#include "support/TerminalSpeed.h"
#include "support/WindowDriver.h"

#include "app/PortListBox.h"
#include "links/OpenFailureProbe.h"
#include "links/SerialController.h"
#include "links/SerialPortComponent.h"
#include "record/TrafficRecord.h"
#include "sending/SendScheduler.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether another open of the line holds its lock, asked through this process's own descriptor
// on it, which is left unlocked.
bool LockedElsewhere(int descriptor)
{
    // A flock belongs to the open of the file, not to the process, so a lock taken by the window's
    // port in this same process conflicts here too. LOCK_NB makes the call answer at once instead
    // of waiting. A lock gained by asking is given back straight away, or the question itself
    // would keep the port out.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(descriptor, LOCK_UN);
    // Reached when the lock could be taken, so nobody else held it. A failure other than
    // EWOULDBLOCK also answers false, through the return above.
    return false;
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each row of data, so
// no window or line is carried from one row to the next. A slot ending in _data fills the table
// for the test of the same name and is not a test itself.
class SerialLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void mapsPortNames_data();
    void mapsPortNames();
    void opensFromRedLampWithDefaults();
    void appliesChangedSettingsAtOpen();
    void reopensAfterSettingChangeWhileOpen();
    void recordsOpenReopenAndClose_data();
    void recordsOpenReopenAndClose();
    void usesAnyPositiveBaudRate_data();
    void usesAnyPositiveBaudRate();
    void listBoxesShowTheSettingInUse_data();
    void listBoxesShowTheSettingInUse();
    void byteDelayFieldFallsBackOrStopsConnect_data();
    void byteDelayFieldFallsBackOrStopsConnect();
    void showsReceivedBytesAsGreenLines();
    void linkPanelNamesPortAndCountsBytes();
    void drainsBurstWholeAndInOrder();
    void reportsFarEndClosingOnce();
    void greenLampAndPageSwitchCloseThePort();
    void pageChangeDuringOpenDelayCancelsTheOpen();
    void unknownPortStaysClosed();
    void explainsMissingPortUntilAnOpenSucceeds_data();
    void explainsMissingPortUntilAnOpenSucceeds();
    void namesTheProgramHoldingThePort();
    void explainsPermissionDenied();
    void writesBytesAndRaisesWriteErrorWhenClosed();
    void portListIsReadAgainWhenItDropsDown();
    void reconnectReopensWhenTheSameDeviceReturns_data();
    void reconnectReopensWhenTheSameDeviceReturns();
    void modemLinesShowUnavailableOnALineWithoutThem();
    void reconnectStopsOnLampOrPage_data();
    void reconnectStopsOnLampOrPage();
    void refusesAPortAnotherProgramHasLocked();
    void holdsTheLockWhileOpenAndAfterEachReopen();
    void sharedPortIsNeitherLockedNorExclusive();
    void dropsTheLockWhenThePortIsLost_data();
    void dropsTheLockWhenThePortIsLost();

private:
    void ShowPage(const char* page);
    // Gives null when the window has no timer of that name; the callers use the result without a
    // check, so a renamed timer crashes the test instead of failing it.
    QTimer* WindowTimer(const char* name) const;
    void OpenFromRedLamp();
    // Opens the line through a link in devices with Reconnect on, then loses it; returns the link.
    QString OpenThenLoseWithReconnect(const QTemporaryDir& devices, bool byId = false);

    // The four are declared in the order they are built. Members are destroyed in reverse, so the
    // window goes first and the working directory last, as in cleanup.
    std::unique_ptr<TemporaryWorkingDirectory> directory;
    // Collects the message boxes raised during a test. Many tests end by checking that it is
    // empty, since most port trouble is to be told in the panel and not in a box.
    std::unique_ptr<BoxCatcher> boxes;
    // The device under test: the window opens the slave path, and the test works the master side.
    // Closing the master is how a test unplugs the device.
    std::unique_ptr<PseudoTerminal> line;
    std::unique_ptr<TfrmRS232Tester> window;
};

// A failed check in here makes Qt Test leave out the test function for that row, so the tests may
// rely on a valid line and a shown window.
void SerialLinkTest::init()
{
    // The window is built last because it is to find the working directory, the box catcher and
    // the line already in place.
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    line = std::make_unique<PseudoTerminal>();
    QVERIFY(line->IsValid());
    window = ShowTesterWindow();
    // The serial page has to be the current one before a test clicks its lamps; the page is also
    // what pageChange tests later leave.
    ShowPage("tabSerial");
    // Typed as free text, since a pseudo-terminal's path is not among the fixed COM names of the
    // list.
    Find<QComboBox>(*window, "edtComPort")->setEditText(line->SlavePath());
}

void SerialLinkTest::cleanup()
{
    // The window goes first, so that its port is closed while the line behind it still exists and
    // no loss is reported during teardown. A test that has already reset the window or closed the
    // master is fine: resetting an empty pointer does nothing.
    window.reset();
    line.reset();
    boxes.reset();
    directory.reset();
}

void SerialLinkTest::ShowPage(const char* page)
{
    // Changing the current widget raises the same signal as a user's click on the tab, so this
    // doubles as the way to close a port, or call off an open, by leaving the page.
    Find<QTabWidget>(*window, "pgcConnection")->setCurrentWidget(Find<QWidget>(*window, page));
}

QTimer* SerialLinkTest::WindowTimer(const char* name) const
{
    // Timers are looked up by object name among the window's children, which keeps the tests off
    // the window's private members.
    return window->findChild<QTimer*>(QLatin1String(name));
}

// The usual way into a connected state: click, wait out the open delay, check the status. The
// checks here return from this helper alone; after a failure the calling test is marked failed but
// still runs on.
void SerialLinkTest::OpenFromRedLamp()
{
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    // The click only starts the delay, so the wait has to run the event loop until the port is
    // open.
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 2000);
    QCOMPARE(StatusText(*window), QString("Serial Port Connected"));
}

// The rows mark the edges of the mapping: COM1 to COM10 count from one and the ttyS devices from
// zero, so COM8 becomes /dev/ttyS7. Anything else goes through as typed.
void SerialLinkTest::mapsPortNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("COM8") << "COM8"
                          << "/dev/ttyS7";
    QTest::newRow("COM10") << "COM10"
                           << "/dev/ttyS9";
    // COM11 is the first number past the mapped range, so it is handed on unchanged and not turned
    // into /dev/ttyS10.
    QTest::newRow("COM11 is a plain name") << "COM11"
                                           << "COM11";
    // The match is case-sensitive: com1 is taken for a device name, not for the first port.
    QTest::newRow("lowercase is a plain name") << "com1"
                                               << "com1";
    QTest::newRow("path") << "/dev/pts/7"
                          << "/dev/pts/7";
    QTest::newRow("device name") << "ttyUSB0"
                                 << "ttyUSB0";
}

void SerialLinkTest::mapsPortNames()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(SerialPortComponent::DevicePath(name), path);
}

void SerialLinkTest::opensFromRedLampWithDefaults()
{
    // Started before the click, so the time measured covers the whole open delay.
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    // The click must return with the open still pending; an open made inside the click handler
    // would fail here, before any event has run.
    QVERIFY(!Serial(*window).Connected());
    QVERIFY(Serial(*window).OpenPending());
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 2000);
    // Sets the least delay: an open that comes sooner than 190 ms after the click has not waited.
    // The upper bound is the two-second timeout above.
    QVERIFY(clock.elapsed() >= 190);
    QVERIFY(!Serial(*window).OpenPending());
    QCOMPARE(StatusText(*window), QString("Serial Port Connected"));
    // The lamps work as a pair, one shown and one hidden. Opening the serial port must leave the
    // red lamp of the TCP/IP page as it was.
    QVERIFY(!Find<QToolButton>(*window, "btnSerialConnected")->isHidden());
    QVERIFY(Find<QToolButton>(*window, "btnSerialNotConnected")->isHidden());
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());

    // Nothing but the port name was typed, so the values below are the window's own defaults,
    // which other tests count on, such as 19200 8N1.
    const SerialPortComponent::Settings& settings = SerialPort(*window).settings;
    QCOMPARE(settings.Port, line->SlavePath());
    QCOMPARE(settings.BaudRate, 19200);
    QCOMPARE(settings.DataBits, QSerialPort::Data8);
    QCOMPARE(settings.Parity, QSerialPort::NoParity);
    QCOMPARE(settings.StopBits, QSerialPort::OneStop);
    QCOMPARE(settings.ControlDTR, SerialPortComponent::DtrControl::Enable);
    QCOMPARE(settings.ControlRTS, SerialPortComponent::RtsControl::Disable);
    QVERIFY(!settings.OutCTSFlow);
    // A pseudo-terminal keeps the speed, the stop bits and the flow control.
    QCOMPARE(SerialPort(*window).Line().baudRate(), 19200);
    QCOMPARE(SerialPort(*window).Line().stopBits(), QSerialPort::OneStop);
    QCOMPARE(SerialPort(*window).Line().flowControl(), QSerialPort::NoFlowControl);
    QVERIFY(boxes->boxes.isEmpty());
}

void SerialLinkTest::appliesChangedSettingsAtOpen()
{
    // Each value differs from its default, so a box that is not read at open shows up as an
    // unchanged setting. The port is still closed, so typing here triggers no reopen.
    Find<QComboBox>(*window, "edtBaud")->setEditText("115200");
    Find<QComboBox>(*window, "edtDataBits")->setEditText("7");
    Find<QComboBox>(*window, "edtparity")->setEditText("Even");
    Find<QComboBox>(*window, "edtStopBits")->setEditText("2");
    Find<QComboBox>(*window, "edtDTR")->setEditText("Disabled");
    Find<QComboBox>(*window, "edtRTS")->setEditText("Enabled");
    Find<QCheckBox>(*window, "cbCTSFlow")->setChecked(true);
    OpenFromRedLamp();

    // A reference, not a copy: the last check of this test reads the rate through it after a
    // second open.
    const SerialPortComponent::Settings& settings = SerialPort(*window).settings;
    QCOMPARE(settings.BaudRate, 115200);
    QCOMPARE(settings.DataBits, QSerialPort::Data7);
    QCOMPARE(settings.Parity, QSerialPort::EvenParity);
    QCOMPARE(settings.StopBits, QSerialPort::TwoStop);
    QCOMPARE(settings.ControlDTR, SerialPortComponent::DtrControl::Disable);
    QCOMPARE(settings.ControlRTS, SerialPortComponent::RtsControl::Enable);
    QVERIFY(settings.OutCTSFlow);
    // The settings above are what was asked for; these are what the serial port object holds once
    // open.
    QCOMPARE(SerialPort(*window).Line().baudRate(), 115200);
    QCOMPARE(SerialPort(*window).Line().stopBits(), QSerialPort::TwoStop);
    QCOMPARE(SerialPort(*window).Line().flowControl(), QSerialPort::HardwareControl);

    // A baud text that matches nothing keeps the rate it had.
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    QVERIFY(!Serial(*window).Connected());
    // The text starts with a usable number on purpose: reading just the leading 1200 would be
    // wrong, since the whole text has to be a number.
    Find<QComboBox>(*window, "edtBaud")->setEditText("1200x");
    OpenFromRedLamp();
    QCOMPARE(settings.BaudRate, 115200);
}

// The noted column says whether the open panel has to explain that the text was not used. The
// speed is the one expected on the line after the second open.
void SerialLinkTest::usesAnyPositiveBaudRate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("noted");
    QTest::newRow("listed") << "115200" << 115200 << false;
    QTest::newRow("newly listed") << "921600" << 921600 << false;
    QTest::newRow("beyond the list") << "250000" << 250000 << false;
    QTest::newRow("odd rate") << "31250" << 31250 << false;
    // A dollar sign marks hexadecimal: $3D090 is 3 x 65536 + 53392 = 250000, the same rate as
    // typed in decimal above.
    QTest::newRow("hexadecimal") << "$3D090" << 250000 << false;
    // For this row and the next two, 19200 is the rate of the first open in the test, which is
    // what remains when the typed text is refused.
    QTest::newRow("zero keeps the rate before") << "0" << 19200 << true;
    QTest::newRow("negative keeps the rate before") << "-9600" << 19200 << true;
    QTest::newRow("text keeps the rate before") << "fast" << 19200 << true;
}

// The driver holds the rate typed, read back from the line itself; a text that is no rate leaves
// the rate before and says so in the open panel.
void SerialLinkTest::usesAnyPositiveBaudRate()
{
    QFETCH(QString, typed);
    QFETCH(int, speed);
    QFETCH(bool, noted);
    // A first open at a known rate gives the refused texts something definite to fall back on.
    Find<QComboBox>(*window, "edtBaud")->setEditText("19200");
    OpenFromRedLamp();
    // The port is closed before the new text is typed, so the rate is taken up by the next click
    // and not by a reopen for changed settings.
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    Find<QComboBox>(*window, "edtBaud")->setEditText(typed);
    OpenFromRedLamp();
    // Asks the terminal driver through the test's own descriptor, so a rate that was stored but
    // never set on the line is caught. The next check reads the port object's own idea of it.
    QCOMPARE(TerminalSpeed(line->Slave()), speed);
    QCOMPARE(SerialPort(*window).Line().baudRate(), speed);
    auto* panel = Find<QLabel>(*window, "sbOpenPanel");
    // The panel must appear for refused texts and stay hidden for good ones; a leftover note after
    // an accepted rate would fail here.
    QCOMPARE(panel->isVisibleTo(window.get()), noted);
    if (noted)
        QCOMPARE(panel->text(),
            QString("Baud rate \"%1\" is no positive integer and was not used; the line runs at "
                    "19200")
                .arg(typed));
    // The port did open, so the note about the rate belongs in the panel alone; the red lamp's
    // tooltip is kept for opens that failed.
    QVERIFY(Find<QToolButton>(*window, "btnSerialNotConnected")->toolTip().isEmpty());
}

// Two kinds of fallback are covered: an unknown parity keeps the setting before, here the default
// None, while unknown data bits become 8. Known words are accepted in any of the letter cases
// tried and are shown in the list's own spelling.
void SerialLinkTest::listBoxesShowTheSettingInUse_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("parity in lower case") << "edtparity"
                                          << "even"
                                          << "Even";
    QTest::newRow("parity unknown keeps the one before") << "edtparity"
                                                         << "mark"
                                                         << "None";
    QTest::newRow("stop bits 1.5 are 1") << "edtStopBits"
                                         << "1.5"
                                         << "1";
    QTest::newRow("RTS in lower case") << "edtRTS"
                                       << "toggle"
                                       << "Toggle";
    QTest::newRow("DTR in capitals") << "edtDTR"
                                     << "DISABLED"
                                     << "Disabled";
    QTest::newRow("data bits unknown are 8") << "edtDataBits"
                                             << "9"
                                             << "8";
}

// Whatever is typed, once the port opens each box shows the setting the line uses.
void SerialLinkTest::listBoxesShowTheSettingInUse()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Find<QComboBox>(*window, qPrintable(box))->setEditText(typed);
    OpenFromRedLamp();
    // The box itself is rewritten at open: typing "toggle" leaves "Toggle" in it, and "9" data
    // bits become "8".
    QCOMPARE(Find<QComboBox>(*window, qPrintable(box))->currentText(), shown);
    const SerialPortComponent::Settings& settings = SerialPort(*window).settings;
    // The shown text could be right while the setting is wrong, so for these boxes the value in
    // use is compared as well.
    if (box == "edtStopBits")
        QCOMPARE(SerialPort(*window).Line().stopBits(), QSerialPort::OneStop);
    if (box == "edtRTS")
        QCOMPARE(settings.ControlRTS, SerialPortComponent::RtsControl::Toggle);
    if (box == "edtDTR")
        QCOMPARE(settings.ControlDTR, SerialPortComponent::DtrControl::Disable);
    if (box == "edtparity")
        QCOMPARE(
            settings.Parity, shown == "Even" ? QSerialPort::EvenParity : QSerialPort::NoParity);
    QVERIFY(boxes->boxes.isEmpty());
}

// A changed setting on an open port closes it at once and opens it again after the usual delay;
// the new rate must then be on the line.
void SerialLinkTest::reopensAfterSettingChangeWhileOpen()
{
    OpenFromRedLamp();
    auto* baud = Find<QComboBox>(*window, "edtBaud");
    QElapsedTimer clock;
    clock.start();
    // Choosing a list entry, as a user does, instead of typing. The entry has to exist: findText
    // answers -1 for a text that is not in the list.
    baud->setCurrentIndex(baud->findText("9600"));
    // Checked before any event runs, so the close has to happen inside the change itself.
    QVERIFY(!Serial(*window).Connected());
    // The lamp stays green until the open timer ticks.
    QVERIFY(!Find<QToolButton>(*window, "btnSerialConnected")->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 2000);
    // The reopen waits out the same delay as a first open.
    QVERIFY(clock.elapsed() >= 190);
    QCOMPARE(SerialPort(*window).Line().baudRate(), 9600);
    QCOMPARE(StatusText(*window), QString("Serial Port Connected"));
}

// The two rows are the two ways a user closes the port; the record has to come out the same for
// both.
void SerialLinkTest::recordsOpenReopenAndClose_data()
{
    QTest::addColumn<bool>("byPage");
    QTest::newRow("green lamp") << false;
    QTest::newRow("page") << true;
}

// The port's opening, its reopening with new settings and its closing are each a line of the
// record; a line waiting for its end is shown before the port closes under it.
void SerialLinkTest::recordsOpenReopenAndClose()
{
    QFETCH(bool, byPage);
    const QString path = line->SlavePath();
    OpenFromRedLamp();
    // The rate is read from the open line, while 8N1 is written out, as data bits, parity and stop
    // bits stay at their defaults.
    const QString opened =
        QStringLiteral("%1 %2 8N1").arg(path).arg(SerialPort(*window).Line().baudRate());
    auto* baud = Find<QComboBox>(*window, "edtBaud");
    baud->setCurrentIndex(baud->findText("115200"));
    // Waits for the second event, the reopening. The close in between gets no line of its own, or
    // the count would pass 2 and the final list would not match.
    QTRY_COMPARE_WITH_TIMEOUT(LinkEvents(*window).size(), 2, 2000);
    QVERIFY(Serial(*window).Connected());
    // No carriage return at the end, so the seven bytes stay counted as received but not yet shown
    // as a line.
    QVERIFY(line->Write("partial"));
    // The close must find the bytes already received; without this wait it could overtake them and
    // "partial" would be missing from the view.
    QTRY_COMPARE_WITH_TIMEOUT(Record(*window).RxCount(), std::size_t(7), 2000);
    if (byPage)
        ShowPage("TabTCPIP");
    else
        QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    // The order matters as much as the texts: the unfinished line has to stand before the closing,
    // since it arrived while the port was open.
    QCOMPARE(AllViewLines(*window),
        (QStringList { "[link] " + opened + " opened",
            "[link] " + path + " 115200 8N1 reopened with new settings", "partial",
            "[link] " + path + " closed" }));
    QVERIFY(boxes->boxes.isEmpty());
}

// A negative number counts as valid and becomes 0, and $A is read as hexadecimal 10. A text that
// is no integer, the empty one included, stops the connect. For those rows the delay column is the
// value left unchanged.
void SerialLinkTest::byteDelayFieldFallsBackOrStopsConnect_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("delay");
    QTest::newRow("negative") << "-5" << true << 0;
    QTest::newRow("number") << "25" << true << 25;
    QTest::newRow("hexadecimal") << "$A" << true << 10;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void SerialLinkTest::byteDelayFieldFallsBackOrStopsConnect()
{
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(int, delay);
    auto* field = Find<QLineEdit>(*window, "edtByteDelayMs");
    field->setText(typed);
    // The field is read inside the click, before the open delay starts, so the checks on the delay
    // need no waiting.
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    if (valid) {
        QCOMPARE(Scheduler(*window).ByteDelayMs(), delay);
        // The field is rewritten with the value in use: "-5" turns into "0" and "$A" into "10".
        QCOMPARE(field->text(), QString::number(delay));
        QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 2000);
        QVERIFY(boxes->boxes.isEmpty());
        return;
    }
    QCOMPARE(
        boxes->Texts(), QStringList { QString("'%1' is not a valid integer value").arg(typed) });
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Critical);
    // A refused text stays in the field, so the user can correct it.
    QCOMPARE(field->text(), typed);
    QCOMPARE(Scheduler(*window).ByteDelayMs(), 0);
    QVERIFY(!Serial(*window).OpenPending());
    // Longer than the open delay, so an open started in spite of the error would have shown itself
    // by now.
    QTest::qWait(300);
    QVERIFY(!Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
}

void SerialLinkTest::showsReceivedBytesAsGreenLines()
{
    OpenFromRedLamp();
    // The carriage return ends the first line. READY has none and has to come out later without
    // one.
    QVERIFY(line->Write("OK\rREADY"));
    // The finished line must be seen alone first: the unfinished rest is held back for a while in
    // case more of it arrives. The next check waits until it is shown as a line of its own.
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), QStringList { "OK[cr]" }, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), (QStringList { "OK[cr]", "READY" }), 2000);
    QCOMPARE(TrafficLineColour(*window, 0), QColor(0, 128, 0));
}

// The link panel names the open port with the settings in use and counts the bytes both ways from
// the moment it opened.
void SerialLinkTest::linkPanelNamesPortAndCountsBytes()
{
    // Settings away from the defaults, so that the panel has to spell out each of them: 8 data
    // bits, even parity and 2 stop bits make 8E2, and CTS flow adds RTS/CTS.
    Find<QComboBox>(*window, "edtBaud")->setEditText("115200");
    Find<QComboBox>(*window, "edtparity")->setEditText("Even");
    Find<QComboBox>(*window, "edtStopBits")->setEditText("2");
    Find<QCheckBox>(*window, "cbCTSFlow")->setChecked(true);
    auto* panel = Find<QLabel>(*window, "sbLinkPanel");
    // With no port open there is nothing to name, so the panel starts out empty.
    QVERIFY(panel->text().isEmpty());
    OpenFromRedLamp();
    const QString link = line->SlavePath() + " 115200 8E2 RTS/CTS";
    QCOMPARE(panel->text(), link + "  ·  sent 0 B  ·  received 0 B");
    Find<QComboBox>(*window, "edtToData")->setEditText("abc");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QVERIFY(line->Write("hello\r"));
    // Sending "abc" counts 4 bytes because a carriage return goes out after it, as the read on the
    // far end confirms; "hello" with its own return makes 6.
    QTRY_COMPARE_WITH_TIMEOUT(panel->text(), link + "  ·  sent 4 B  ·  received 6 B", 2000);
    QCOMPARE(line->ReadAtLeast(4, 2000), QByteArray("abc\r"));

    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    QVERIFY(panel->text().isEmpty());
    // Opening again must start both counts at zero and not carry on from 4 and 6.
    OpenFromRedLamp();
    QCOMPARE(panel->text(), link + "  ·  sent 0 B  ·  received 0 B");
}

void SerialLinkTest::drainsBurstWholeAndInOrder()
{
    OpenFromRedLamp();
    // 2000 bytes in one write. Every fiftieth is a carriage return, at 49, 99 and so on up to
    // 1999, which makes 40 lines and leaves no unfinished rest.
    QByteArray burst;
    for (int index = 0; index < 2000; ++index)
        burst += (index % 50 == 49) ? '\r' : char('a' + index % 26);
    QVERIFY(line->Write(burst));
    // Waits for the full number of lines before comparing contents; a lost carriage return would
    // leave the count short and run into the timeout.
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 40, 5000);
    QString expected = QString::fromLatin1(burst);
    expected.replace("\r", "[cr]");
    // Joining the lines gives back the whole burst, so a byte lost, doubled or out of place
    // anywhere in it is noticed. Carriage returns are compared in their shown form.
    QCOMPARE(TrafficLines(*window).join(""), expected);
    // The last byte ended a line, so nothing may be left waiting in the record.
    QCOMPARE(Record(*window).RxCount(), std::size_t(0));
}

void SerialLinkTest::reportsFarEndClosingOnce()
{
    OpenFromRedLamp();
    // Closing the master hangs up the slave, which the open port sees as the device going away.
    line->CloseMaster();
    QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).Connected(), 3000);
    // Reconnect is off here, so the loss is told in a box. The count is checked again after the
    // idle wait, because a dead line that keeps raising errors would open more of them.
    QTRY_COMPARE_WITH_TIMEOUT(boxes->boxes.size(), 1, 3000);
    QCOMPARE(boxes->boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnSerialNotConnected")->isHidden());

    // No busy loop after the loss: the process stays almost idle for a while.
    const qint64 spent = CpuMsWhileWaiting(500);
    // A dead descriptor can stay permanently ready and spin the event loop. The bound of 250 ms in
    // 500 leaves room for a slow machine while still catching a loop that takes a full core.
    QVERIFY2(spent < 250, qPrintable(QString("%1 ms of CPU in half an idle second").arg(spent)));
    QCOMPARE(boxes->boxes.size(), 1);
}

void SerialLinkTest::greenLampAndPageSwitchCloseThePort()
{
    OpenFromRedLamp();
    // Resetting must not touch the connection: the port stays open and the status text stands.
    QTest::mouseClick(Find<QPushButton>(*window, "btnResetAll"), Qt::LeftButton);
    QVERIFY(Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("Serial Port Connected"));

    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    // No waiting: the close is done when the click returns.
    QVERIFY(!Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(Find<QToolButton>(*window, "btnSerialConnected")->isHidden());

    // Opened again so that leaving the page can be tried as the second way to close.
    OpenFromRedLamp();
    ShowPage("TabTCPIP");
    QVERIFY(!Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnSerialNotConnected")->isHidden());
}

// Opening the port only to close it again would pulse DTR, which resets many boards: the open
// is called off, never tried.
void SerialLinkTest::pageChangeDuringOpenDelayCancelsTheOpen()
{
    // Attached before the click, so that even a status change during the click would be counted.
    QSignalSpy statusChanges(&Serial(*window), &SerialController::StatusChanged);
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    QVERIFY(Serial(*window).OpenPending());
    ShowPage("TabTCPIP");
    QVERIFY(!Serial(*window).OpenPending());
    // Well past the delay: the open would have been tried by now.
    QTest::qWait(500);
    QVERIFY(!Serial(*window).Connected());
    // No change at all: neither an opening nor a failure may be announced for an open that was
    // called off.
    QCOMPARE(statusChanges.size(), 0);
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(boxes->boxes.isEmpty());
}

void SerialLinkTest::unknownPortStaysClosed()
{
    Find<QComboBox>(*window, "edtComPort")->setEditText("/dev/no-such-port");
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    // The pending mark drops once the open has been tried, so the checks below look at the result
    // of the attempt and not at the delay.
    QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).OpenPending(), 2000);
    QVERIFY(!Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(!Find<QToolButton>(*window, "btnSerialNotConnected")->isHidden());
    // A port that cannot be opened is explained without a box, which would have to be dismissed at
    // each try.
    QVERIFY(boxes->boxes.isEmpty());
}

// A link whose target is gone exists as a name but leads nowhere; it has to be explained just like
// a path that does not exist.
void SerialLinkTest::explainsMissingPortUntilAnOpenSucceeds_data()
{
    QTest::addColumn<bool>("danglingLink");
    QTest::newRow("no such path") << false;
    QTest::newRow("link to a device gone") << true;
}

// Without a box: the open panel and the red lamp's tooltip say why, until an open succeeds.
void SerialLinkTest::explainsMissingPortUntilAnOpenSucceeds()
{
    QFETCH(bool, danglingLink);
    QTemporaryDir devices;
    const QString path = devices.filePath("ttyUSB7");
    if (danglingLink)
        QVERIFY(QFile::link(devices.filePath("gone"), path));
    auto* box = Find<QComboBox>(*window, "edtComPort");
    box->setEditText(path);
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).OpenPending(), 2000);
    const QString explanation = path + " is not present";
    auto* panel = Find<QLabel>(*window, "sbOpenPanel");
    QVERIFY(panel->isVisibleTo(window.get()));
    // The port's own words come first; the explanation follows once the system has been asked.
    QTRY_COMPARE_WITH_TIMEOUT(panel->text(), explanation, 3000);
    // The panel and the tooltip carry the same sentence, so it can still be read from the lamp.
    QCOMPARE(Find<QToolButton>(*window, "btnSerialNotConnected")->toolTip(), explanation);
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    QVERIFY(boxes->boxes.isEmpty());

    // A working port takes the explanation away from both places; left standing, it would
    // contradict the green lamp.
    box->setEditText(line->SlavePath());
    OpenFromRedLamp();
    QVERIFY(!panel->isVisibleTo(window.get()));
    QVERIFY(Find<QToolButton>(*window, "btnSerialNotConnected")->toolTip().isEmpty());
}

void SerialLinkTest::namesTheProgramHoldingThePort()
{
    // The line has to be held by another process before the click, so that the window's open runs
    // into it.
    ExclusiveHolder holder(line->SlavePath());
    QVERIFY(holder.Holding());
    // The lookup is tried by itself first, so a failure here points at the search for the holder
    // and not at the window.
    const std::optional<OpenFailureFacts::Holder> found = FindPortHolder(line->SlavePath());
    QVERIFY(found);
    QCOMPARE(found->processId, long(holder.ProcessId()));
    // The holder runs under the test program's name, and Linux keeps at most 15 characters of a
    // process name, so the expected name is cut to match.
    QCOMPARE(QString::fromStdString(found->name), QCoreApplication::applicationName().left(15));

    {
        // The open runs on this thread: without the capability, root is kept out as anyone is.
        WithoutExclusiveOverride keptOut;
        if (!keptOut.Active())
            QSKIP("this thread may not drop CAP_SYS_ADMIN, which TIOCEXCL does not keep out");
        // Click and wait both stay inside this block: the open runs later, from the event loop,
        // and must still find the capability dropped when it does.
        QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).OpenPending(), 2000);
    }
    QVERIFY(!Serial(*window).Connected());
    const QString explanation = QString("%1 is in use by %2 (PID %3)")
                                    .arg(line->SlavePath(), QString::fromStdString(found->name))
                                    .arg(holder.ProcessId());
    // The holder is looked up after the open has failed, so the panel reaches its final text later
    // than the pending mark drops.
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(*window, "sbOpenPanel")->text(), explanation, 5000);
    QCOMPARE(Find<QToolButton>(*window, "btnSerialNotConnected")->toolTip(), explanation);
    QVERIFY(boxes->boxes.isEmpty());
}

void SerialLinkTest::explainsPermissionDenied()
{
    // Root opens a file whatever its mode, so the refusal this test needs would not happen.
    if (::geteuid() == 0)
        QSKIP("running as root, whom file permissions do not stop");
    QTemporaryDir devices;
    const QString path = devices.filePath("ttyLocked");
    // A plain file is enough: the open is refused for its mode before it matters that this is no
    // terminal.
    QFile node(path);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QVERIFY(::chmod(path.toLocal8Bit().constData(), 0) == 0);
    Find<QComboBox>(*window, "edtComPort")->setEditText(path);
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).OpenPending(), 2000);
    // The file is the user's own, in the user's own group: the group is not what is missing.
    auto* panel = Find<QLabel>(*window, "sbOpenPanel");
    QTRY_VERIFY2_WITH_TIMEOUT(
        panel->text().endsWith("is in the group but may not read and write it"),
        qPrintable(panel->text()), 3000);
}

// The link alone, without the window: a write on the closed port fails at once with EBADF and
// takes nothing; on the open port the bytes reach the line, and the write is answered as done.
void SerialLinkTest::writesBytesAndRaisesWriteErrorWhenClosed()
{
    // Separate from the window's own controller, whose port stays closed during this test, so the
    // line is free for it.
    SerialController link;
    QSignalSpy finished(&link, &MessageLink::WriteFinished);
    QSignalSpy failed(&link, &MessageLink::WriteFailed);
    // The array outlives both writes, so the bytes stay valid while the second write is still
    // pending.
    const std::uint8_t bytes[] = { 'h', 'i', 0x0D };
    // A closed port answers by exception, not through the signals: the count of failed writes at
    // the end is still zero. Error 9 is EBADF, and the text after it is the system's own wording.
    try {
        link.Write(bytes);
        QFAIL("a write on a closed port must fail");
    } catch (const std::exception& error) {
        QCOMPARE(QString(error.what()),
            QString("write function failed (error code: 9, Bad file descriptor)"));
    }
    SerialController::OpenRequest request;
    request.settings.Port = line->SlavePath();
    // Called directly, the controller opens at once; Connected is already true on the next line,
    // with no event loop run between.
    link.Open(request);
    QVERIFY(link.Connected());
    // Pending means accepted but not finished: the answer comes later as a WriteFinished signal,
    // which needs the event loop.
    QCOMPARE(link.Write(bytes), MessageLink::WriteStart::Pending);
    QCOMPARE(line->ReadAtLeast(3, 2000), QByteArray("hi\r"));
    // Exactly one signal for the two writes: the one that threw must not be reported as finished
    // as well.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 2000);
    QCOMPARE(failed.size(), 0);
}

// A port that appears after start-up is offered the next time the list drops down, with its
// stable name; looking at the list leaves the open port alone.
void SerialLinkTest::portListIsReadAgainWhenItDropsDown()
{
    QTemporaryDir byId;
    auto* box = qobject_cast<PortListBox*>(Find<QComboBox>(*window, "edtComPort"));
    QVERIFY(box);
    // Points the search for stable names at an empty directory of the test's own, so the devices
    // of the machine it runs on cannot get into the result.
    box->sources.byIdDirectory = byId.path();
    OpenFromRedLamp();
    PseudoTerminal later;
    QVERIFY(later.IsValid());
    const QString stableName = byId.filePath("usb-Test_Board_0042-if00-port0");
    QVERIFY(QFile::link(later.SlavePath(), stableName));
    // A link to a device that is gone, which the list must leave out.
    QVERIFY(QFile::link(byId.filePath("gone"), byId.filePath("usb-Unplugged-if00-port0")));
    // The new device is not known yet: making it does not refresh the list, so finding it later
    // proves that the drop-down did.
    QCOMPARE(box->findText(stableName), -1);

    // Opening the popup is what reads the ports again; it is closed at once, since only the
    // contents are of interest.
    box->showPopup();
    box->hidePopup();
    // COM1 to COM10 keep the places 0 to 9, which is why a port found on the system has to come at
    // 10 or later.
    QCOMPARE(box->itemText(0), QString("COM1"));
    QCOMPARE(box->itemText(9), QString("COM10"));
    const int path = box->findText(later.SlavePath());
    const int name = box->findText(stableName);
    QVERIFY(path >= 10);
    // A stable name follows directly after the path it leads to, so the two entries for one device
    // stand together.
    QCOMPARE(name, path + 1);
    QCOMPARE(
        box->itemData(path, PortListBox::DescriptionRole).toString(), QString("pseudo-terminal"));
    QCOMPARE(box->itemData(name, PortListBox::DescriptionRole).toString(),
        "pseudo-terminal · " + later.SlavePath());
    QVERIFY(box->findText(byId.filePath("usb-Unplugged-if00-port0")) < 0);
    // Refilling a list can change the current text, which would count as a new port and make the
    // open one close and reopen.
    QCOMPARE(box->currentText(), line->SlavePath());
    QVERIFY(Serial(*window).Connected());
    QVERIFY(!Serial(*window).OpenPending());

    // Choosing an entry puts its path alone into the box, and the port moves to it.
    box->showPopup();
    // Marks the row and presses Return, the way a user picks from the keyboard, so the box's own
    // selection code runs and not a shortcut through setCurrentIndex.
    box->view()->setCurrentIndex(box->model()->index(name, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QCOMPARE(box->currentText(), stableName);
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 2000);
    QCOMPARE(SerialPort(*window).Line().portName(), stableName);
}

// Gives an empty string when a step fails, because QVERIFY returns without a value and cannot be
// used here; callers check for that first. On success the port is lost, the watch is running, and
// the returned path is the one whose return is awaited.
QString SerialLinkTest::OpenThenLoseWithReconnect(const QTemporaryDir& devices, bool byId)
{
    // Opened by its stable name's target, the port is still known by the stable name.
    const QString path = devices.filePath(byId ? "usb-Board_0042-if00-port0" : "ttyBoard");
    if (!QFile::link(line->SlavePath(), path))
        return {};
    auto* reconnect = Find<QCheckBox>(*window, "chkReconnect");
    // Reconnect has to be off by default; found on, the helper gives up, and the calling test
    // fails.
    if (reconnect->isChecked())
        return {};
    reconnect->setChecked(true);
    // For the stable-name case, the list's directory is the one holding the link, while the box
    // gets the plain slave path. The link then has to be found from its target.
    auto* box = qobject_cast<PortListBox*>(Find<QComboBox>(*window, "edtComPort"));
    if (byId)
        box->sources.byIdDirectory = devices.path();
    box->setEditText(byId ? line->SlavePath() : path);
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return Serial(*window).Connected(); }, 2000))
        return {};
    // Unplugs the device. The line object keeps its slave open, so the dead terminal's path goes
    // on existing.
    line->CloseMaster();
    if (!QTest::qWaitFor(
            [&] {
                // Both are needed: the controller says it is waiting, and the timer must be
                // running, or the device's return would never be noticed.
                return Serial(*window).WaitingForPort() && WindowTimer("tmrReconnect")->isActive();
            },
            3000))
        return {};
    return path;
}

// The device comes back as a new pseudo-terminal behind the same path: the port reopens by
// itself, with a line in the traffic view each way and no box.
void SerialLinkTest::reconnectReopensWhenTheSameDeviceReturns_data()
{
    QTest::addColumn<bool>("byId");
    QTest::newRow("same path") << false;
    QTest::newRow("same stable name") << true;
}

void SerialLinkTest::reconnectReopensWhenTheSameDeviceReturns()
{
    QFETCH(bool, byId);
    QTemporaryDir devices;
    const QString path = OpenThenLoseWithReconnect(devices, byId);
    QVERIFY(!path.isEmpty());
    QVERIFY(!Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    // The opening and the loss; the reopening must become the third.
    QCOMPARE(LinkEvents(*window).size(), 2);
    QVERIFY2(LinkEvents(*window).last().endsWith("waiting for " + path + " to return"),
        qPrintable(LinkEvents(*window).last()));
    auto* panel = Find<QLabel>(*window, "sbOpenPanel");
    QVERIFY(panel->isVisibleTo(window.get()));
    QVERIFY(panel->text().startsWith("Waiting for " + path + " to return"));
    // The old line is still there but dead: no reopening it, and no busy loop trying.
    const qint64 spent = CpuMsWhileWaiting(600);
    QVERIFY(!Serial(*window).Connected());
    QVERIFY2(spent < 300, qPrintable(QString("%1 ms of CPU while waiting").arg(spent)));

    // Made while the old terminal still exists, so it gets a different slave path and cannot be
    // mistaken for the old one.
    PseudoTerminal returned;
    QVERIFY(returned.IsValid());
    // The link is replaced by one to the new terminal, so the path stays the same while the device
    // behind it changes, as when a board is plugged in again.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(returned.SlavePath(), path));
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 2000);
    QCOMPARE(StatusText(*window), QString("Serial Port Connected"));
    QVERIFY(!Serial(*window).WaitingForPort());
    // The watch has to stop once the port is open, or it would go on looking for a device already
    // in use.
    QVERIFY(!WindowTimer("tmrReconnect")->isActive());
    QVERIFY(!panel->isVisibleTo(window.get()));
    QCOMPARE(LinkEvents(*window).size(), 3);
    QVERIFY2(LinkEvents(*window).last().startsWith(path + " is back: reopened as "),
        qPrintable(LinkEvents(*window).last()));
    // The settings survive the loss: the rate is the one of the first open.
    QCOMPARE(SerialPort(*window).Line().baudRate(), 19200);
    // Bytes written to the new terminal prove that the port is on it and not on the dead one.
    QVERIFY(returned.Write("hi\r"));
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), QStringList { "hi[cr]" }, 2000);
    QCOMPARE(TrafficLines(*window).last(), QString("hi[cr]"));
    QVERIFY(boxes->boxes.isEmpty());
}

// A pseudo-terminal has no modem lines and no error counters: the indicators say unavailable,
// not off, and no error counts are shown.
void SerialLinkTest::modemLinesShowUnavailableOnALineWithoutThem()
{
    // The four indicators share one parent, and that row is shown only while a port is open, as
    // the checks before, during and after show.
    QWidget* row = Find<QLabel>(*window, "lblCTS")->parentWidget();
    QVERIFY(!row->isVisibleTo(window.get()));
    OpenFromRedLamp();
    QVERIFY(row->isVisibleTo(window.get()));
    for (const char* name : { "lblCTS", "lblDSR", "lblDCD", "lblRI" }) {
        auto* indicator = Find<QLabel>(*window, name);
        QVERIFY2(indicator, name);
        // The state is read from a property of the label, which keeps "unavailable" apart from a
        // line that exists and is off.
        QCOMPARE(indicator->property("lineState").toString(), QString("unavailable"));
        QVERIFY(!indicator->isEnabled());
        QVERIFY(indicator->toolTip().contains("unavailable"));
    }
    QVERIFY(!Find<QLabel>(*window, "sbLineErrorPanel")->isVisibleTo(window.get()));
    // With nothing to follow, nothing is polled.
    QVERIFY(!WindowTimer("tmrModemLines")->isActive());

    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    QVERIFY(!row->isVisibleTo(window.get()));
}

// Two ways to end the wait. Leaving the page leaves the port closed, while the red lamp also
// starts an open of its own.
void SerialLinkTest::reconnectStopsOnLampOrPage_data()
{
    QTest::addColumn<bool>("byPage");
    QTest::newRow("red lamp") << false;
    QTest::newRow("page") << true;
}

void SerialLinkTest::reconnectStopsOnLampOrPage()
{
    QFETCH(bool, byPage);
    QTemporaryDir devices;
    const QString path = OpenThenLoseWithReconnect(devices);
    QVERIFY(!path.isEmpty());
    if (byPage)
        ShowPage("TabTCPIP");
    else
        QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    // Checked right after the click or page change, so the wait has to end inside it and not at
    // the next tick of the timer.
    QVERIFY(!Serial(*window).WaitingForPort());
    QVERIFY(!WindowTimer("tmrReconnect")->isActive());

    // The device returning now is left alone; only the lamp's own open runs.
    PseudoTerminal returned;
    // No events have run since the click, so the link already leads to the new terminal when the
    // lamp's delayed open is made.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(returned.SlavePath(), path));
    // Time for the lamp's open to finish, and for at least two looks of a watch that had wrongly
    // been left running.
    QTest::qWait(600);
    if (byPage)
        QVERIFY(!Serial(*window).Connected());
    // Opened, lost, and the lamp's own open: no reconnect of its own.
    const QStringList events = LinkEvents(*window);
    // By page: opened and lost, 2 events. By lamp: one more for its own open, 3. A reconnect
    // slipping in would add another or change the last text.
    QCOMPARE(events.size(), byPage ? 2 : 3);
    // value gives an empty string when the entry is missing, so a short list fails the check
    // instead of crashing the test.
    QVERIFY2(events.value(1).startsWith(path + " lost: "), qPrintable(events.value(1)));
    if (!byPage)
        QVERIFY2(events.last().startsWith(path + " 19200 8N1") && events.last().endsWith(" opened"),
            qPrintable(events.last()));
    QVERIFY(TrafficLines(*window).isEmpty());
    QVERIFY(boxes->boxes.isEmpty());
}

// Another program's lock keeps the tester out, root or not: the open is refused at once and
// explained with the holder, without the line's settings being touched or anything of the port
// left open; once the lock is let go, the port opens.
void SerialLinkTest::refusesAPortAnotherProgramHasLocked()
{
    const QString path = line->SlavePath();
    LockingProcess holder(path);
    QVERIFY(holder.HasLine());
    // The other process holds its lock before the click, so the window's first try meets it.
    QVERIFY(holder.TryLock());
    // Started after the holder has opened the line, so that open is not counted and what is
    // counted belongs to the window.
    OpenWatch opens(path);
    QVERIFY(opens.IsWatching());
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).OpenPending(), 2000);
    QVERIFY(!Serial(*window).Connected());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    // The record says at once that the port is locked, without a name; the holder is found out
    // afterwards and named in the panel alone.
    QCOMPARE(LinkEvents(*window),
        QStringList { path + " could not be opened: " + path + " is locked by another program" });
    // The process's name as the system keeps it: at most 15 characters.
    const QString explanation = QString("%1 is locked by %2 (PID %3)")
                                    .arg(path, QCoreApplication::applicationName().left(15))
                                    .arg(holder.ProcessId());
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(*window, "sbOpenPanel")->text(), explanation, 5000);
    QCOMPARE(Find<QToolButton>(*window, "btnSerialNotConnected")->toolTip(), explanation);
    // One open to ask for the lock: the port itself, whose open makes the line raw, never opened.
    QCOMPARE(opens.Opens(), 1);
    // The test's own descriptor on the line is the only one left.
    QCOMPARE(DescriptorsOnDevice(path), 1);
    QVERIFY(boxes->boxes.isEmpty());

    // With the lock gone an ordinary click must work, which also shows that the refused attempt
    // left nothing behind that blocks the port.
    QVERIFY(holder.Unlock());
    OpenFromRedLamp();
    QVERIFY(Find<QLabel>(*window, "sbOpenPanel")->text().isEmpty());
}

// While the port is open no other program gets its lock, after a reopen with new settings too;
// closing the port, and closing the window, let it go.
void SerialLinkTest::holdsTheLockWhileOpenAndAfterEachReopen()
{
    // A real second process, asked again at each stage whether it can get the lock. Until it
    // succeeds it holds nothing, so the asking does not disturb the port.
    LockingProcess other(line->SlavePath());
    QVERIFY(other.HasLine());
    OpenFromRedLamp();
    QVERIFY(!other.TryLock());

    // Typing a rate while the port is open closes it, which drops the lock; the reopening has to
    // take it again.
    Find<QComboBox>(*window, "edtBaud")->setEditText("115200");
    QVERIFY(!Serial(*window).Connected());
    // Waits for the new rate as well as the connection, so that the port from before the change
    // cannot satisfy the check.
    QTRY_VERIFY_WITH_TIMEOUT(
        Serial(*window).Connected() && SerialPort(*window).Line().baudRate() == 115200, 2000);
    QVERIFY(!other.TryLock());

    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    QVERIFY(!Serial(*window).Connected());
    QVERIFY(other.TryLock());
    // The lock just gained has to be given back, or the next open would be refused.
    QVERIFY(other.Unlock());

    OpenFromRedLamp();
    QVERIFY(!other.TryLock());
    // Destroys the window with the port still open, which must release the lock too. The reset in
    // cleanup then finds an empty pointer.
    window.reset();
    QVERIFY(other.TryLock());
}

// Shared, the port opens beside a program that holds its lock, takes no lock of its own, leaves
// the other's alone, and is not kept exclusive: an open without root's override gets in too, as
// it does not when the port is not shared.
void SerialLinkTest::sharedPortIsNeitherLockedNorExclusive()
{
    const QString path = line->SlavePath();
    LockingProcess other(path);
    QVERIFY(other.HasLine());
    // Locked before the port is opened: unshared, this open would be refused, so its success comes
    // from the sharing.
    QVERIFY(other.TryLock());
    auto* share = Find<QCheckBox>(*window, "chkShareSerialPort");
    QVERIFY(!share->isChecked());
    QTest::mouseClick(share, Qt::LeftButton);
    QVERIFY(share->isChecked());
    OpenFromRedLamp();
    // The record marks the port as shared, after the settings.
    QCOMPARE(LinkEvents(*window).last(), path + " 19200 8N1 shared opened");
    // The port is closed before looking, so the lock still found on the line can only be the other
    // program's: neither the open nor the close has removed it.
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    QVERIFY(LockedElsewhere(line->Slave()));
    QVERIFY(other.Unlock());
    OpenFromRedLamp();
    // Now the other has let go and the port is open, so any lock found would be the port's own.
    QVERIFY(!LockedElsewhere(line->Slave()));

    // The first pass uses the shared port already open. The second closes it, clears the box and
    // opens again, so the same open is tried against both.
    for (const bool shared : { true, false }) {
        if (!shared) {
            QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
            QTest::mouseClick(share, Qt::LeftButton);
            OpenFromRedLamp();
        }
        // The open runs on this thread: without the capability, root is kept out as anyone is.
        WithoutExclusiveOverride keptOut;
        if (!keptOut.Active())
            QSKIP("this thread may not drop CAP_SYS_ADMIN, which TIOCEXCL does not keep out");
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, where a
        // hang-up could end the process.
        const int second = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        // Saved at once, before close or anything else can overwrite errno.
        const int error = errno;
        if (second >= 0)
            ::close(second);
        // EBUSY is the answer to opening a terminal that is set exclusive; any other error in the
        // unshared pass would mean the refusal had another cause.
        if (shared)
            QVERIFY2(second >= 0, std::strerror(error));
        else
            QVERIFY(second < 0 && error == EBUSY);
    }
}

void SerialLinkTest::dropsTheLockWhenThePortIsLost_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("lost") << false;
    QTest::newRow("lost, then back with Reconnect") << true;
}

// A lost port lets go of its lock; with Reconnect the device that comes back is locked again, and
// is not taken while another program holds it.
void SerialLinkTest::dropsTheLockWhenThePortIsLost()
{
    QFETCH(bool, reconnect);
    QTemporaryDir devices;
    QString path;
    // Both branches end with the port lost and the line's slave still open in the test, so that
    // the lock can be asked for on the old line.
    if (reconnect) {
        path = OpenThenLoseWithReconnect(devices);
        QVERIFY(!path.isEmpty());
    } else {
        OpenFromRedLamp();
        // The lock must be seen before the loss; otherwise finding none afterwards would prove
        // nothing.
        QVERIFY(LockedElsewhere(line->Slave()));
        line->CloseMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).Connected(), 3000);
    }
    QVERIFY(!LockedElsewhere(line->Slave()));
    if (!reconnect)
        return;

    PseudoTerminal returned;
    QVERIFY(returned.IsValid());
    LockingProcess other(returned.SlavePath());
    QVERIFY(other.HasLine());
    // The returning terminal is locked before the link leads to it, so there is no moment in which
    // the watch could find it free.
    QVERIFY(other.TryLock());
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(returned.SlavePath(), path));
    // The path stands in both places marked %1, so the text names it once for the wait and once
    // for the reason.
    const QString waiting = QString("Waiting for %1 to return: %1 is locked by %2 (PID %3)")
                                .arg(path, QCoreApplication::applicationName().left(15))
                                .arg(other.ProcessId());
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(*window, "sbOpenPanel")->text(), waiting, 5000);
    // The explanation stands while the watch tries again four times a second.
    QTest::qWait(600);
    QCOMPARE(Find<QLabel>(*window, "sbOpenPanel")->text(), waiting);
    QVERIFY(!Serial(*window).Connected());
    // A locked device does not end the wait; giving up here would need a click once the other
    // program is done.
    QVERIFY(Serial(*window).WaitingForPort());

    // Nothing is clicked after this: the watch itself has to notice that the lock is free and open
    // the port.
    QVERIFY(other.Unlock());
    QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 2000);
    // The reopened port must hold the lock on the new terminal, seen from both sides: the other
    // process cannot take it, and the test's own descriptor finds it taken.
    QVERIFY(!other.TryLock());
    QVERIFY(LockedElsewhere(returned.Slave()));
    QVERIFY(boxes->boxes.isEmpty());
}

// Makes the application object, runs the test slots and returns their result as the exit code. The
// moc file is included below because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(SerialLinkTest)
#include "tst_serial_link.moc"
