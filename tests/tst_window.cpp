/*
 * Checks the tester window from the outside: its controls, captions, sizes and tab order, the
 * status bar, and how settings typed into fields change the way received bytes are cut into lines.
 * Controls are found by object name, so renaming one in the window breaks the tests that look it
 * up. Bytes are mostly fed straight into the record without a link; it cuts them at the delimiter,
 * at the maximum length or after a pause run by tmrRead, and the view shows the lines a little
 * later. Tests therefore read the record's counters at once but wait before reading the view.
 */
#include "support/BoxCatcher.h"
#include "support/FullBacklogListener.h"
#include "support/LoopbackPeer.h"
#include "support/PseudoTerminal.h"
#include "support/RecordFeed.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

#include "links/SerialController.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"
#include "sending/SendScheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Colour of received lines; sent ones take the palette's text colour.
const QColor Green(0, 128, 0);

} // namespace

// Qt Test runs init() and cleanup() for each data row too, so a setting changed in one row never
// reaches the next.
class WindowTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsEveryControlWithItsCaption_data();
    void showsEveryControlWithItsCaption();
    void listsHoldTheirItems_data();
    void listsHoldTheirItems();
    void startsWithDefaultsAndState();
    void showsTooltipsOnlyWhereDesigned();
    void fitsEveryControlOfEveryPage_data();
    void fitsEveryControlOfEveryPage();
    void tabFollowsTheLayout_data();
    void tabFollowsTheLayout();
    void showsUsualStatusTextsWhole_data();
    void showsUsualStatusTextsWhole();
    void longStatusTextsDoNotWidenTheWindow();

    void showsLinesInModeAndColour_data();
    void showsLinesInModeAndColour();
    void stampsLinesWhenAsked();
    void addsNoLineForNoBytes();

    void showsLineAtDelimiterAndRestAfterPause();
    void takesThePauseFromItsFields_data();
    void takesThePauseFromItsFields();
    void countsPauseFromTheChosenByte_data();
    void countsPauseFromTheChosenByte();
    void splitsLongChunkAtMaximumLength();
    void clearDropsPartialLineAndEmptiesView();
    void appliesDelimiterSettingsWhenLeft_data();
    void appliesDelimiterSettingsWhenLeft();
    void maxLengthFieldFallsBackTo512_data();
    void maxLengthFieldFallsBackTo512();
    void leaveHandlersRunOnEveryFocusOut();
    void uncheckedDelimiterFramesByLengthAndTime();
    void followsEndUnlessScrolledUp();

private:
    // Every panel named shows its text whole, and the window keeps its width.
    void CheckPanelsWhole(const QStringList& panels);

    // The order matters for destruction, which runs backwards: the window goes before the box
    // catcher and the directory.
    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
};

void WindowTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    // In place before the window is shown, and kept until the window is gone.
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

void WindowTest::cleanup()
{
    window.reset();
    boxes.reset();
    directory.reset();
}

void WindowTest::showsEveryControlWithItsCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    // The object name doubles as the row's name, so a failure says at once which control is wrong.
    const auto row = [](const char* name, const char* className, const char* caption) {
        QTest::newRow(name) << QString(name) << QString(className) << QString(caption);
    };
    row("btnResetAll", "QPushButton", "Clear");
    row("chkTimeStamp", "QCheckBox", "Time Stamp");
    row("gbSend", "QGroupBox", "Data To Send");
    row("edtToData", "QComboBox", "This is a Test");
    row("btnSend", "QPushButton", "Send");
    row("GroupBox2", "QGroupBox", "Repeat");
    row("lblRepeatNum", "QLabel", "#");
    row("edtTimesToRepeat", "QLineEdit", "2");
    row("Label4", "QLabel", "MS Delay");
    row("edtRepeatDelay", "QLineEdit", "500");
    row("btnRepeat", "QPushButton", "Repeat");
    row("rdgSendType", "QGroupBox", "Data In Out ");
    row("rdbText", "QRadioButton", "Text");
    row("rdbHex", "QRadioButton", "Hex");
    row("rdbDecimal", "QRadioButton", "Decimal");
    row("gbDelimiter", "QGroupBox", "Delimiter");
    // The two trailing spaces belong to the caption and are compared like any other character.
    row("chkUseDelimiter", "QCheckBox", "Use Delimiter  ");
    row("Label1", "QLabel", "Delimiter");
    row("edtDelimiter", "QLineEdit", "0D");
    row("Label2", "QLabel", "Max Length");
    row("edtMaxLength", "QLineEdit", "255");
    row("gbComSettings", "QGroupBox", "Comm Settings");
    row("lblComPort", "QLabel", "COM");
    row("edtComPort", "PortListBox", "COM1");
    row("lblBaud", "QLabel", "Baud");
    row("edtBaud", "QComboBox", "19200");
    row("Label3", "QLabel", "Data Bits");
    row("edtDataBits", "QComboBox", "8");
    row("lblParity", "QLabel", "Parity");
    row("edtparity", "QComboBox", "None");
    row("lblStopBits", "QLabel", "Stop Bits");
    row("edtStopBits", "QComboBox", "1");
    row("Label5", "QLabel", "DTR");
    row("edtDTR", "QComboBox", "Enabled");
    row("lblRTS", "QLabel", "RTS");
    row("edtRTS", "QComboBox", "Disabled");
    row("cbCTSFlow", "QCheckBox", "CTS Flow");
    row("cbDSRFlow", "QCheckBox", "DSR Flow");
    row("cbByteDelayed", "QCheckBox", "Byte Delay");
    row("edtByteDelayMs", "QLineEdit", "1");
    row("Label6", "QLabel", "MS");
    row("lblTCPIPAddress", "QLabel", "IP Address / Name");
    row("edtIPAddress", "QLineEdit", "localhost");
    row("lblIPPort", "QLabel", "Port");
    row("edtIPPort", "QLineEdit", "3040");
    row("lblTcpProtocol", "QLabel", "Protocol");
    row("cbTcpProtocol", "QComboBox", "Raw TCP");
    row("GroupBox1", "QGroupBox", "Data In and Out");
    row("btnSerialNotConnected", "QToolButton", "");
    row("btnSerialConnected", "QToolButton", "");
    row("btnTCPIPNotConnected", "QToolButton", "");
    row("btnTCPIPConnected", "QToolButton", "");
    row("reDataInOut", "TrafficView", "");
    row("btnLog", "QPushButton", "Log");
    row("sbMain", "QStatusBar", "");
    row("sbMainPanel0", "QLabel", "No Active Connections");
}

void WindowTest::showsEveryControlWithItsCaption()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QWidget* control = window->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // Compares the exact class, not a base: a plain QComboBox in place of PortListBox fails here
    // although it would pass a cast.
    QCOMPARE(QString(control->metaObject()->className()), className);
    // Stays empty for a control that none of the casts below fits, such as the status bar, whose
    // row expects an empty caption.
    QString shown;
    // The base class covers push, tool, check and radio buttons together. The casts go by base
    // class as well, so edtComPort is read as a combo box.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        shown = button->text();
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        shown = group->title();
    else if (auto* label = qobject_cast<QLabel*>(control))
        shown = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        shown = edit->text();
    else if (auto* box = qobject_cast<QComboBox*>(control))
        shown = box->currentText();
    else if (auto* view = qobject_cast<QAbstractItemView*>(control))
        shown = TrafficLines(*window).join('\n');
    QCOMPARE(shown, caption);
}

void WindowTest::listsHoldTheirItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("edtComPort") << "edtComPort"
                                << QStringList { "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                       "COM7", "COM8", "COM9", "COM10" };
    QTest::newRow("edtBaud") << "edtBaud"
                             << QStringList { "300", "600", "1200", "2400", "4800", "9600", "19200",
                                    "38400", "57600", "115200", "230400", "460800", "921600",
                                    "1000000" };
    QTest::newRow("edtDataBits") << "edtDataBits" << QStringList { "8", "7", "6", "5" };
    QTest::newRow("edtparity") << "edtparity" << QStringList { "None", "Even", "Odd" };
    QTest::newRow("edtStopBits") << "edtStopBits" << QStringList { "1", "2" };
    QTest::newRow("edtDTR") << "edtDTR" << QStringList { "Enabled", "Disabled", "Handshake" };
    QTest::newRow("edtRTS") << "edtRTS"
                            << QStringList { "Disabled", "Enabled", "Toggle", "Handshake" };
    // An empty list is a real demand here: the size check makes the test fail if a new window
    // starts with any send history.
    QTest::newRow("edtToData") << "edtToData" << QStringList {};
}

void WindowTest::listsHoldTheirItems()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    auto* box = window->findChild<QComboBox*>(name);
    QVERIFY(box);
    QVERIFY(box->isEditable());
    QStringList shown;
    for (int index = 0; index < box->count(); ++index)
        shown << box->itemText(index);
    // The port list goes on with the serial ports found on this machine.
    QCOMPARE(shown.mid(0, items.size()), items);
    // For the other boxes the sizes must match as well, so an extra item at the end is a failure.
    if (name != "edtComPort")
        QCOMPARE(shown.size(), items.size());
}

void WindowTest::startsWithDefaultsAndState()
{
    QCOMPARE(window->windowTitle(), QString("Plimtor Tester 1.5"));
    QCOMPARE(window->size(), QSize(597, 734));
    QCOMPARE(window->pos(), QPoint(715, 181));

    QCOMPARE(Find<QTabWidget>(*window, "pgcConnection")->currentWidget(),
        Find<QWidget>(*window, "TabTCPIP"));
    QCOMPARE(Find<QTabWidget>(*window, "pgcConnection")->tabText(0), QString("Serial"));
    QCOMPARE(Find<QTabWidget>(*window, "pgcConnection")->tabText(1), QString("TCPIP"));
    // isHidden() tells whether the button itself was hidden. isVisible() would be false for both
    // serial buttons, as their page is not the current one.
    QVERIFY(!Find<QToolButton>(*window, "btnSerialNotConnected")->isHidden());
    QVERIFY(Find<QToolButton>(*window, "btnSerialConnected")->isHidden());
    QVERIFY(!Find<QToolButton>(*window, "btnTCPIPNotConnected")->isHidden());
    QVERIFY(Find<QToolButton>(*window, "btnTCPIPConnected")->isHidden());
    QCOMPARE(StatusText(*window), QString("No Active Connections"));
    // An icon without an image gives a null pixmap of width 0, so this also proves that the
    // picture was found.
    QVERIFY(Find<QToolButton>(*window, "btnTCPIPNotConnected")->icon().pixmap(16).width() == 16);

    QVERIFY(Find<QRadioButton>(*window, "rdbText")->isChecked());
    QVERIFY(!Find<QRadioButton>(*window, "rdbHex")->isChecked());
    QVERIFY(Find<QCheckBox>(*window, "chkUseDelimiter")->isChecked());
    for (const char* unchecked :
        { "chkTimeStamp", "cbCTSFlow", "cbDSRFlow", "cbByteDelayed", "chkShareSerialPort" })
        QVERIFY2(!Find<QCheckBox>(*window, unchecked)->isChecked(), unchecked);
    QVERIFY(Find<QPushButton>(*window, "btnSend")->isDefault());
    QCOMPARE(Find<QComboBox>(*window, "edtToData")->maxVisibleItems(), 20);
    QVERIFY(TrafficLines(*window).isEmpty());

    QCOMPARE(Record(*window).RxCount(), std::size_t(0));
    // With cbByteDelayed unchecked the delay in effect is 0, although its field shows 1.
    QCOMPARE(Scheduler(*window).ByteDelayMs(), 0);
    QVERIFY(Record(*window).Framing().useDelimiter);
    // The delimiter and length in use must agree with the fields, which show 0D and 255 from the
    // start.
    QCOMPARE(int(Record(*window).Framing().delimiter), 0x0D);
    QCOMPARE(Record(*window).Framing().maxLength, 255);
    QCOMPARE(Scheduler(*window).RepeatCount(), 0);
    // The repeat boxes are in effect from the start, and show the values in use.
    QCOMPARE(Find<QLineEdit>(*window, "edtTimesToRepeat")->text(), QString("2"));
    QCOMPARE(Scheduler(*window).RepeatInterval(), 500u);
    QVERIFY(!Find<QTimer>(*window, "tmrRepeat")->isActive());

    // The timers are looked up by name so that their intervals can be checked without waiting.
    // Later tests count on the 300 ms of tmrRead when they judge how long a pause lasted.
    auto* portOpen = Find<QTimer>(*window, "tmrPortOpen");
    QCOMPARE(portOpen->interval(), 200);
    QVERIFY(!portOpen->isActive());
    auto* read = Find<QTimer>(*window, "tmrRead");
    QCOMPARE(read->interval(), 300);
    QVERIFY(!read->isActive());
    // Find() is asked for a plain QObject, so these two lines demand that objects of these names
    // exist and say nothing of their class.
    QVERIFY(Find<QObject>(*window, "ComPort1"));
    QVERIFY(Find<QObject>(*window, "csClient"));
}

void WindowTest::showsTooltipsOnlyWhereDesigned()
{
    QCOMPARE(Find<QComboBox>(*window, "edtToData")->toolTip(),
        QString("Type Text, Hex, or Decimal .  Example Hex {F3 E2 ...} or {5A}  Decimal [243 24]  "
                "Text: ZON 1"));
    QCOMPARE(Find<QRadioButton>(*window, "rdbHex")->toolTip(),
        QString("Select Hex to see the Data In and Out as Hex"));
    // The loop passes the control's name as the failure message, so the one with an unexpected
    // tooltip is named.
    for (const char* silent : { "edtDelimiter", "edtMaxLength", "edtRepeatDelay",
             "btnSerialConnected", "btnTCPIPNotConnected", "btnSend" })
        QVERIFY2(Find<QWidget>(*window, silent)->toolTip().isEmpty(), silent);
}

namespace {

// What a control shows that must be readable whole, and the room it has for it; none when the
// control shows the user's own text or traffic, or when it may be cut.
std::optional<std::pair<int, int>> NeededAndRoom(QWidget* control)
{
    // Widths are taken with the control's own font, which may differ from the window's.
    const QFontMetrics metrics = control->fontMetrics();
    // The size hint is used instead of the text width because it also covers the icon, the check
    // mark and the margins.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return std::pair { button->sizeHint().width(), button->width() };
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // Labels whose names start with "sb" are left out, since status panels may be cut;
        // CheckPanelsWhole() measures the ones that must not be.
        if (label->text().isEmpty() || label->objectName().startsWith("sb"))
            return std::nullopt;
        return std::pair { metrics.horizontalAdvance(label->text()),
            label->contentsRect().width() };
    }
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        if (list->objectName() == "edtToData" || list->objectName() == "edtComPort")
            return std::nullopt;
        // The widest item counts, not the current one: a baud box showing 300 must still have room
        // for 1000000.
        int widest = 0;
        for (int index = 0; index < list->count(); ++index)
            widest = std::max(widest, metrics.horizontalAdvance(list->itemText(index)));
        // An editable box shows its text in the inner line edit, whose width already leaves out
        // the arrow. For the others 20 px are set aside for it.
        const int room = list->isEditable() ? list->lineEdit()->width() : list->width() - 20;
        return std::pair { widest, room };
    }
    // 16 px are added for the space around the title in the frame.
    if (auto* box = qobject_cast<QGroupBox*>(control))
        return std::pair { metrics.horizontalAdvance(box->title()) + 16, box->width() };
    if (auto* field = qobject_cast<QLineEdit*>(control)) {
        // The line edit inside a combo box is skipped because the box has already been judged as a
        // whole; judging it again would also bring back the boxes exempted above.
        if (qobject_cast<QComboBox*>(field->parentWidget()) || field->objectName() == "edtNote")
            return std::nullopt;
        // The 4 px allow for the space between the field's edge and its text: a text 30 px wide
        // needs a field of at least 34.
        return std::pair { metrics.horizontalAdvance(field->text()) + 4, field->width() };
    }
    return std::nullopt;
}

} // namespace

// At the default size and font, every control of every page shows its text whole and lies inside
// its parent. TESTER_SCREENSHOTS names a directory to keep a picture of each page in.
void WindowTest::fitsEveryControlOfEveryPage_data()
{
    QTest::addColumn<QString>("page");
    // An open port changes what the serial page and the status bar show, so that state is measured
    // on its own.
    QTest::addColumn<bool>("portOpen");
    QTest::newRow("Serial") << "tabSerial" << false;
    QTest::newRow("Serial, port open") << "tabSerial" << true;
    QTest::newRow("TCPIP") << "TabTCPIP" << false;
}

void WindowTest::fitsEveryControlOfEveryPage()
{
    QFETCH(QString, page);
    QFETCH(bool, portOpen);
    // A run for one set of desktop fonts names them, so that a machine lacking one fails rather
    // than passing on another font.
    const QStringList families = QString::fromLocal8Bit(qgetenv("TESTER_FONT_FAMILIES")).split('|');
    if (families.size() == 2) {
        QCOMPARE(QFontInfo(QApplication::font()).family(), families[0]);
        QCOMPARE(
            QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(), families[1]);
    }
    auto* pages = Find<QTabWidget>(*window, "pgcConnection");
    pages->setCurrentWidget(window->findChild<QWidget*>(page));
    PseudoTerminal line;
    if (portOpen) {
        Find<QComboBox>(*window, "edtComPort")->setEditText(line.SlavePath());
        QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 3000);
    }
    // Lets the event loop lay out the page just chosen before anything is measured or pictured.
    QTest::qWait(50);
    const QByteArray screenshots = qgetenv("TESTER_SCREENSHOTS");
    // The page and the port state make up the name, for example window-tabSerial-open.png, so the
    // three rows do not overwrite each other's pictures.
    if (!screenshots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(screenshots) + "/window-" + page
            + (portOpen ? "-open" : "") + ".png");
    // Faults are gathered and reported together, so one run names every control that does not fit.
    QStringList faults;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // isVisibleTo() leaves out what is hidden within the window, such as controls of the page
        // not chosen. Unnamed widgets are skipped because a fault could not say which one it
        // meant.
        if (!control->isVisibleTo(window.get()) || control->objectName().isEmpty())
            continue;
        QWidget* parent = control->parentWidget();
        // geometry() is in the parent's coordinates, so it is compared with the parent's own
        // rectangle. This looks one level up only; a control scrolled out of view further up is
        // not noticed here.
        if (!parent->rect().contains(control->geometry()))
            faults << QString("%1 lies outside its parent").arg(control->objectName());
        const auto neededAndRoom = NeededAndRoom(control);
        if (neededAndRoom && neededAndRoom->first > neededAndRoom->second)
            faults << QString("%1 needs %2 px and has %3")
                          .arg(control->objectName())
                          .arg(neededAndRoom->first)
                          .arg(neededAndRoom->second);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    // The page's lamp is in view whole, without scrolling to it.
    const QString lampPrefix = page == "tabSerial" ? "btnSerial" : "btnTCPIP";
    for (const char* state : { "NotConnected", "Connected" }) {
        auto* lamp = Find<QToolButton>(*window, (lampPrefix + state).toLatin1().constData());
        // Only the button of the present state is shown, so the other is passed over. A visible
        // region smaller than the button means that some ancestor or sibling covers or clips it.
        if (lamp->isVisibleTo(window.get()))
            QVERIFY2(lamp->visibleRegion() == QRegion(lamp->rect()),
                qPrintable(lamp->objectName() + " is not whole in view"));
    }
    // The loop above skips status labels, so the link panel is measured here, when there is a link
    // to describe.
    if (portOpen) {
        auto* link = Find<QLabel>(*window, "sbLinkPanel");
        QVERIFY(!link->text().isEmpty());
        QVERIFY(link->width() >= link->fontMetrics().horizontalAdvance(link->text()));
    }

    // A port path longer than its box is shown whole in the box's tooltip.
    if (page == "tabSerial" && !portOpen) {
        auto* port = Find<QComboBox>(*window, "edtComPort");
        const QString path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K3XQ2B-if00-port0";
        port->setEditText(path);
        QVERIFY(port->fontMetrics().horizontalAdvance(path) > port->lineEdit()->width()
            || port->lineEdit()->width() >= port->fontMetrics().averageCharWidth() * 32);
        QCOMPARE(port->toolTip(), path);
    }
}

// Tab goes from control to control in the order they are laid out, whichever page built them.
void WindowTest::tabFollowsTheLayout_data()
{
    // Each row lists neighbouring stops: a control that gets in between makes the row fail, while
    // what follows the last one is free.
    QTest::addColumn<QStringList>("run");
    QTest::newRow("send box, its row, then repeat") << QStringList { "edtToData", "btnSend",
        "btnQuickSendPanel", "edtTimesToRepeat", "edtRepeatDelay", "btnRepeat" };
    QTest::newRow("send tools over the traffic, then the stamps and the view")
        << QStringList { "btnSendFile", "cbChecksum", "btnChecksumSwapBytes", "cbStampMode",
               "reDataInOut" };
}

void WindowTest::tabFollowsTheLayout()
{
    QFETCH(QStringList, run);
    QStringList order;
    QWidget* start = Find<QWidget>(*window, run.first().toLatin1().constData());
    QWidget* widget = start;
    // The focus chain is a ring, so the walk ends when it is back at its start. The first name of
    // a run has to be a stop itself, or the list would begin with another control.
    do {
        // Keeps only what Tab would really stop at; the chain also holds disabled and hidden
        // widgets and ones that take no focus.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
            && widget->isVisibleTo(window.get()) && !widget->objectName().isEmpty())
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(order.mid(0, run.size()), run);
}

void WindowTest::CheckPanelsWhole(const QStringList& panels)
{
    // The panels' sizes follow their texts at the next turn of the event loop.
    QApplication::processEvents();
    // The starting width of the window. Checked before the panels, because a status bar that
    // widened the window would give every text its room and hide the fault.
    QCOMPARE(window->width(), 597);
    for (const QString& name : panels) {
        auto* panel = Find<QLabel>(*window, name.toLatin1().constData());
        // A hidden or empty panel would pass the width check without showing anything, so it
        // counts as a failure.
        QVERIFY2(panel->isVisible() && !panel->text().isEmpty(), qPrintable(name));
        const int needed = panel->fontMetrics().horizontalAdvance(panel->text());
        QVERIFY2(needed <= panel->contentsRect().width(),
            qPrintable(QString("%1 needs %2 px for \"%3\" and has %4")
                           .arg(name)
                           .arg(needed)
                           .arg(panel->text())
                           .arg(panel->contentsRect().width())));
    }
}

void WindowTest::showsUsualStatusTextsWhole_data()
{
    // The link is "serial", "tcp", "connecting" or empty for none, and picks the branch of the
    // test that sets it up.
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("log");
    // Lists only the panels that must not be cut in that state; others may be shortened without
    // failing the row.
    QTest::addColumn<QStringList>("whole");
    const QString main = "sbMainPanel0";
    const QString activity = "sbActivityPanel";
    const QString linkPanel = "sbLinkPanel";
    const QString logPanel = "sbLogPanel";
    QTest::newRow("no link") << "" << false << false << QStringList { main };
    QTest::newRow("no link, repeat run") << "" << true << false << QStringList { main };
    QTest::newRow("TCP connecting") << "connecting" << false << false << QStringList { main };
    QTest::newRow("TCP, repeat run")
        << "tcp" << true << false << QStringList { main, activity, linkPanel };
    QTest::newRow("serial, repeat run")
        << "serial" << true << false << QStringList { main, activity, linkPanel };
    QTest::newRow("serial, log") << "serial" << false << true
                                 << QStringList { main, logPanel, linkPanel };
    // Short of room, the link and log panels give way.
    QTest::newRow("serial, log, repeat run")
        << "serial" << true << true << QStringList { main, activity };
}

void WindowTest::showsUsualStatusTextsWhole()
{
    QFETCH(QString, link);
    QFETCH(bool, repeat);
    QFETCH(bool, log);
    QFETCH(QStringList, whole);
    PseudoTerminal line;
    LoopbackPeer peer;
    FullBacklogListener unanswered;
    auto* status = Find<QLabel>(*window, "sbMainPanel0");
    if (link == "serial") {
        Find<QTabWidget>(*window, "pgcConnection")
            ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
        Find<QComboBox>(*window, "edtComPort")->setEditText(line.SlavePath());
        Click(*window, "btnSerialNotConnected");
        QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 3000);
        QCOMPARE(status->text(), QString("Serial Port Connected"));
    } else if (link == "tcp") {
        ConnectTcp(*window, peer.Port());
        QCOMPARE(status->text(), QString("TCPIP Connected"));
    } else if (link == "connecting") {
        // Only a full backlog leaves the connection attempt unanswered. With room in it the link
        // would be made at once and the text to be measured would be gone.
        QVERIFY(unanswered.IsFull());
        StartTcpConnect(*window, unanswered.Port());
        QTRY_COMPARE(status->text(), QString("Connecting to: 127.0.0.1"));
    } else {
        QCOMPARE(status->text(), QString("No Active Connections"));
    }
    if (log)
        QVERIFY(window->StartLog(directory->FilePath("traffic.log"), false));
    if (repeat) {
        // 100 sends at 100 ms take about 10 s, so the run is still going when the panels are
        // measured.
        TypeAndLeave(*window, "edtTimesToRepeat", "100");
        TypeAndLeave(*window, "edtRepeatDelay", "100");
        Click(*window, "btnRepeat");
        auto* activity = Find<QLabel>(*window, "sbActivityPanel");
        if (link.isEmpty()) {
            // Without a link the run ends at its first send, and the empty panel takes no room.
            QTRY_VERIFY(!boxes->boxes.isEmpty());
            QTRY_VERIFY(activity->isHidden());
        } else {
            // Waits for a two-digit count, so the text is measured at nearly its full width:
            // "Repeat 9 of 100" does not match, "Repeat 10 of 100" does.
            const QRegularExpression progress("^Repeat \\d\\d of 100$");
            QTRY_VERIFY_WITH_TIMEOUT(progress.match(activity->text()).hasMatch(), 10000);
        }
    }
    CheckPanelsWhole(whole);
}

void WindowTest::longStatusTextsDoNotWidenTheWindow()
{
    // A log file and a port whose names are longer than the window is wide.
    const QString longName = QString(200, 'x');
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    // No such file exists, so the open fails and the open panel has to name the long path.
    Find<QComboBox>(*window, "edtComPort")->setEditText(directory->FilePath(longName));
    Click(*window, "btnSerialNotConnected");
    auto* open = Find<QLabel>(*window, "sbOpenPanel");
    QTRY_VERIFY_WITH_TIMEOUT(open->isVisible() && open->text().contains(longName), 3000);
    QVERIFY(window->StartLog(directory->FilePath(longName + ".log"), false));
    QVERIFY(Find<QLabel>(*window, "sbLogPanel")->text().contains(longName));
    // The long texts may be cut, but the window's width and the main panel must not suffer from
    // them.
    CheckPanelsWhole({ "sbMainPanel0" });
    // What the panel cuts off can still be read in its tooltip.
    QCOMPARE(open->toolTip(), open->text());
}

void WindowTest::showsLinesInModeAndColour_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("received");
    QTest::addColumn<QString>("line");
    // The carriage return is shown as [cr] and stays at the end of its line. The same name appears
    // in hex mode below, where the other bytes become numbers.
    QTest::newRow("sent text") << "rdbText" << QByteArray("This is a Test\r") << false
                               << "This is a Test[cr]";
    QTest::newRow("received hex") << "rdbHex" << QByteArray("Te\r") << true << "{54}{65}[cr]";
    // Without the delimiter 0D this line appears only after the pause. 0x41 becomes [65] and 0xFF
    // becomes [255], but 0x0A goes by its name, [lf].
    QTest::newRow("received decimal")
        << "rdbDecimal" << QByteArray("\x41\x0A\xFF") << true << "[65][lf][255]";
    // In text mode an opening brace is itself written as {7B}, so it cannot be taken for the start
    // of an escape; z stays as it is, and 0x1B and 0xE9 become hex.
    QTest::newRow("sent text escapes")
        << "rdbText" << QByteArray("\x7B\x7A\x1B\xE9") << false << "{7B}z{1B}{E9}";
}

void WindowTest::showsLinesInModeAndColour()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, received);
    QFETCH(QString, line);
    window->findChild<QRadioButton*>(mode)->setChecked(true);
    // Gives the view a received line at index 0, so the line under test is at index 1 and the last
    // check can show that it left the older one's colour alone.
    FeedRecord(Record(*window), "first\r");
    if (received)
        FeedRecord(Record(*window), bytes);
    else
        Record(*window).ShowSent(Span(bytes));
    // Received bytes without the delimiter are shown after the pause.
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 2, 2000);
    QCOMPARE(TrafficLines(*window).last(), line);
    // Taken from the palette, not fixed, because the text colour depends on the desktop's theme.
    const QColor expected = received ? Green : QApplication::palette().color(QPalette::WindowText);
    QCOMPARE(TrafficLineColour(*window, 1), expected);
    QCOMPARE(TrafficLineColour(*window, 0), Green);
}

void WindowTest::stampsLinesWhenAsked()
{
    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(true);
    const QTime before = QTime::currentTime();
    FeedRecord(Record(*window), "OK\r");
    QVERIFY(WaitUntilShown(Record(*window)));
    const QString line = TrafficLines(*window).value(0);
    // The anchors make the stamp and the text the whole line, with exactly one space between them.
    static const QRegularExpression stamp("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d) OK\\[cr\\]$");
    const QRegularExpressionMatch match = stamp.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    // The stamp is 12 characters long: 8 for the time, the point and 3 digits of milliseconds.
    const QTime shown = QTime::fromString(line.left(12), "HH:mm:ss.zzz");
    QVERIFY(shown.isValid());
    QVERIFY(qAbs(before.msecsTo(shown)) < 2000);
}

void WindowTest::addsNoLineForNoBytes()
{
    // With stamps on, a line added for no bytes would at least show a time, so it could not be
    // overlooked.
    Find<QCheckBox>(*window, "chkTimeStamp")->setChecked(true);
    Record(*window).ShowSent({});
    Record(*window).ShowSent({}, true);
    FeedRecord(Record(*window), {});
    QVERIFY(TrafficLines(*window).isEmpty());
    // Nor is one waited for.
    QVERIFY(!Find<QTimer>(*window, "tmrRead")->isActive());
}

void WindowTest::showsLineAtDelimiterAndRestAfterPause()
{
    // Started before the first bytes are fed, so the time measured can only be longer than the
    // pause itself, not shorter.
    QElapsedTimer clock;
    clock.start();
    FeedRecord(Record(*window), "OK\rR");
    // Counted at once: the delimiter ends "OK" within the call, and the R behind it is held back
    // for the next bytes.
    QCOMPARE(Record(*window).ReceivedLinesShown(), std::uint64_t(1));
    FeedRecord(Record(*window), "EADY");
    // Never sooner than the pause; later only by what a busy machine adds.
    while (TrafficLines(*window).size() < 2 && clock.elapsed() < 3000)
        QTest::qWait(5);
    // The pause is 300 ms; 5 ms are allowed for a timer that fires slightly early.
    QVERIFY2(clock.elapsed() >= 295, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(TrafficLines(*window), (QStringList { "OK[cr]", "READY" }));
    QCOMPARE(TrafficLineColour(*window, 1), Green);
    // Once the pause has shown the rest, nothing is held back and the timer has no reason to run.
    QCOMPARE(Record(*window).RxCount(), std::size_t(0));
    QVERIFY(!Find<QTimer>(*window, "tmrRead")->isActive());
}

void WindowTest::takesThePauseFromItsFields_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("50") << "50"
                        << "50";
    // What is no number falls back to the default, while a number out of range goes to the nearer
    // limit, as the next two rows show: -5 becomes 1 and 70000 becomes 60000.
    QTest::newRow("no number is the default") << "no number"
                                              << "300";
    QTest::newRow("below 1 ms is 1 ms") << "-5"
                                        << "1";
    QTest::newRow("a minute at most") << "70000"
                                      << "60000";
}

void WindowTest::takesThePauseFromItsFields()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    auto* field = Find<QLineEdit>(*window, "edtPauseMs");
    TypeAndLeave(field, typed);
    // The field is rewritten with the value in use, so text and timer cannot disagree after it is
    // left.
    QCOMPARE(field->text(), shown);
    QCOMPARE(Find<QTimer>(*window, "tmrRead")->interval(), shown.toInt());
}

void WindowTest::countsPauseFromTheChosenByte_data()
{
    // The pause after "RE", when the second chunk came 300 ms later.
    QTest::addColumn<QString>("pauseFrom");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("pause");
    QTest::newRow("first byte: more of the line keeps it")
        << "First byte" << QByteArray("AD") << "kept";
    QTest::newRow("last byte: every byte restarts it")
        << "Last byte" << QByteArray("AD") << "restarted";
    // The carriage return ends "RE" and takes its pause along; D then begins a new line with a
    // pause of its own.
    QTest::newRow("first byte: a line begun after another ended starts its own")
        << "First byte" << QByteArray("\rD") << "restarted";
    // After the delimiter nothing is held back, so there is nothing left to wait for.
    QTest::newRow("last byte: the delimiter ends the line and the pause")
        << "Last byte" << QByteArray("D\r") << "stopped";
}

// The choice reaches the record. The pause is a minute long, so it runs all through: that a pause
// restarted has more time left than one kept for 300 ms holds however late the second chunk
// comes. When the pause ends is the framer's and the timer's concern, tested on their own.
void WindowTest::countsPauseFromTheChosenByte()
{
    QFETCH(QString, pauseFrom);
    QFETCH(QByteArray, second);
    QFETCH(QString, pause);
    constexpr int pauseMs = 60000;
    TypeAndLeave(Find<QLineEdit>(*window, "edtPauseMs"), QString::number(pauseMs));
    Find<QComboBox>(*window, "cbPauseFrom")->setCurrentText(pauseFrom);
    auto* timer = Find<QTimer>(*window, "tmrRead");
    FeedRecord(Record(*window), "RE");
    // Without a running pause after the first chunk, the comparison below would have nothing to
    // compare.
    QVERIFY(timer->isActive());
    QTest::qWait(300);
    FeedRecord(Record(*window), second);
    // Read straight after the second chunk, before the event loop can run again.
    const int left = timer->remainingTime();
    QCOMPARE(timer->isActive(), pause != "stopped");
    // A stopped timer has no remaining time to judge. Otherwise 59700 ms is the dividing line: a
    // pause kept since "RE" has lost at least 300 ms and has no more than that left, while a
    // restarted one is still close to 60000.
    if (pause != "stopped")
        QVERIFY2(
            (left > pauseMs - 300) == (pause == "restarted"), qPrintable(QString::number(left)));
}

void WindowTest::splitsLongChunkAtMaximumLength()
{
    // 600 bytes without a delimiter make two full lines of 255, and 600 - 510 = 90 bytes stay held
    // back until the pause ends.
    FeedRecord(Record(*window), QByteArray(600, 'x'));
    QCOMPARE(Record(*window).ReceivedLinesShown(), std::uint64_t(2));
    QCOMPARE(Record(*window).RxCount(), std::size_t(90));
    const QString full(255, 'x');
    QTRY_COMPARE_WITH_TIMEOUT(
        TrafficLines(*window), (QStringList { full, full, QString(90, 'x') }), 2000);
}

void WindowTest::clearDropsPartialLineAndEmptiesView()
{
    // Leaves "abc" held back with the pause running, so Clear has an unfinished line and an active
    // timer to deal with, not just the view.
    FeedRecord(Record(*window), "line\rabc");
    QTest::mouseClick(Find<QPushButton>(*window, "btnResetAll"), Qt::LeftButton);
    QVERIFY(TrafficLines(*window).isEmpty());
    QCOMPARE(Record(*window).RxCount(), std::size_t(0));
    QVERIFY(!Find<QTimer>(*window, "tmrRead")->isActive());
    FeedRecord(Record(*window), "d\r");
    QVERIFY(WaitUntilShown(Record(*window)));
    // Had "abc" survived the clear, this line would read "abcd[cr]".
    QCOMPARE(TrafficLines(*window), QStringList { "d[cr]" });
    // Longer than the 300 ms pause, so a timer that had outlived the clear would have added its
    // line by now.
    QTest::qWait(400);
    QCOMPARE(TrafficLines(*window), QStringList { "d[cr]" });
}

void WindowTest::appliesDelimiterSettingsWhenLeft_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("delimiter");
    QTest::newRow("lowercase") << "0d"
                               << "0D" << 0x0D;
    // Only the first two characters count; the 0A behind them is dropped, not kept as a second
    // delimiter.
    QTest::newRow("two bytes typed") << "0D0A"
                                     << "0D" << 0x0D;
    // C is a hex digit and keeps its place, while R is none and counts as 0, which gives C0.
    QTest::newRow("letters") << "CR"
                             << "C0" << 0xC0;
    QTest::newRow("line feed") << "0a"
                               << "0A" << 0x0A;
    QTest::newRow("empty") << ""
                           << "00" << 0x00;
    // A single digit is the low one: "A" means 0A, not A0.
    QTest::newRow("one digit") << "A"
                               << "0A" << 0x0A;
    QTest::newRow("FF") << "ff"
                        << "FF" << 0xFF;
}

void WindowTest::appliesDelimiterSettingsWhenLeft()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, delimiter);
    auto* field = Find<QLineEdit>(*window, "edtDelimiter");
    TypeAndLeave(field, typed);
    QCOMPARE(field->text(), shown);
    QCOMPARE(int(Record(*window).Framing().delimiter), delimiter);
    // Sent with an explicit length, because the row with delimiter 00 would end a plain C string
    // after the first character.
    const char line[] = { 'a', char(delimiter), 'b' };
    FeedRecord(Record(*window), QByteArray(line, 3));
    // The first two bytes make one line, and only "b" is held back. A wrong delimiter would leave
    // all three waiting.
    QCOMPARE(Record(*window).ReceivedLinesShown(), std::uint64_t(1));
    QCOMPARE(Record(*window).RxCount(), std::size_t(1));
}

void WindowTest::maxLengthFieldFallsBackTo512_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("maxLength");
    QTest::newRow("letters") << "abc" << 512;
    QTest::newRow("zero") << "0" << 512;
    QTest::newRow("negative") << "-3" << 512;
    // Too large a number is replaced by 512, the same as any other unusable entry. Zero and
    // negative numbers go there too, not to the lowest allowed value of 1.
    QTest::newRow("too long") << "999" << 512;
    // Spaces are accepted in front of a number but not behind it; compare the row with leading
    // spaces, which gives 10.
    QTest::newRow("trailing space") << "10 " << 512;
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("largest") << "512" << 512;
    QTest::newRow("leading spaces") << "  10" << 10;
    // A dollar sign marks hexadecimal, so "$10" is 16.
    QTest::newRow("hexadecimal") << "$10" << 16;
}

void WindowTest::maxLengthFieldFallsBackTo512()
{
    QFETCH(QString, typed);
    QFETCH(int, maxLength);
    auto* field = Find<QLineEdit>(*window, "edtMaxLength");
    TypeAndLeave(field, typed);
    QCOMPARE(Record(*window).Framing().maxLength, maxLength);
    // An entry that was replaced must not stay in the field, and "$10" is rewritten in decimal.
    QCOMPARE(field->text(), QString::number(maxLength));
}

void WindowTest::leaveHandlersRunOnEveryFocusOut()
{
    // The field changes without any signal, then is left without being edited.
    auto* field = Find<QLineEdit>(*window, "edtMaxLength");
    // With signals blocked the window hears nothing of the new text, so only the handler for
    // leaving the field can pick up the 7.
    field->blockSignals(true);
    field->setText("7");
    field->blockSignals(false);
    LeaveField(field);
    QCOMPARE(Record(*window).Framing().maxLength, 7);
    // Leaving it again unchanged still applies it.
    FramingSettings framing = Record(*window).Framing();
    // Changes the record behind the field's back. A handler that acted only on edited text would
    // leave the 1 in place; the field's 7 has to win again.
    framing.maxLength = 1;
    Record(*window).SetFraming(framing);
    LeaveField(field);
    QCOMPARE(Record(*window).Framing().maxLength, 7);
    QVERIFY(boxes->boxes.isEmpty());
}

void WindowTest::uncheckedDelimiterFramesByLengthAndTime()
{
    // A real click, so that the window's own handler runs; the change is in effect without leaving
    // a field or pressing Clear.
    QTest::mouseClick(Find<QCheckBox>(*window, "chkUseDelimiter"), Qt::LeftButton);
    QVERIFY(!Record(*window).Framing().useDelimiter);
    TypeAndLeave(Find<QLineEdit>(*window, "edtMaxLength"), "4");
    // Seven bytes at a maximum of four: "ab", the carriage return and "c" fill the first line, and
    // "def" waits for the pause. The carriage return no longer ends a line but is still shown as
    // [cr].
    FeedRecord(Record(*window), "ab\rcdef");
    QCOMPARE(Record(*window).ReceivedLinesShown(), std::uint64_t(1));
    QCOMPARE(Record(*window).RxCount(), std::size_t(3));
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), (QStringList { "ab[cr]c", "def" }), 2000);
    // Clear reads the check box again, even one changed without a signal.
    auto* useDelimiter = Find<QCheckBox>(*window, "chkUseDelimiter");
    useDelimiter->blockSignals(true);
    useDelimiter->setChecked(true);
    useDelimiter->blockSignals(false);
    // The blocked signal kept the change from the record, so what follows can only be the work of
    // Clear.
    QVERIFY(!Record(*window).Framing().useDelimiter);
    QTest::mouseClick(Find<QPushButton>(*window, "btnResetAll"), Qt::LeftButton);
    QVERIFY(Record(*window).Framing().useDelimiter);
}

void WindowTest::followsEndUnlessScrolledUp()
{
    QScrollBar* scrollBar = Find<TrafficView>(*window, "reDataInOut")->verticalScrollBar();
    // 300 lines are more than the view can show at once; without a scroll range the checks on its
    // position would prove nothing.
    for (int index = 0; index < 300; ++index)
        FeedRecord(Record(*window), QByteArray::number(index) + '\r');
    // Lines reach the view after they reach the record, so the scroll bar is read only once all of
    // them are shown.
    QVERIFY(WaitUntilShown(Record(*window)));
    QVERIFY(scrollBar->maximum() > 0);
    QCOMPARE(scrollBar->value(), scrollBar->maximum());

    // Away from the end, as if the user had scrolled up to read. The new line must be added below
    // without moving the view.
    scrollBar->setValue(10);
    FeedRecord(Record(*window), "more\r");
    QVERIFY(WaitUntilShown(Record(*window)));
    QCOMPARE(scrollBar->value(), 10);
    // Shows that the line did arrive, so the unmoved position is not due to a line still on its
    // way.
    QCOMPARE(TrafficLines(*window).last(), QString("more[cr]"));
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
