/*
 * Builds the main window's widgets and layouts in code and leaves pointers to them in WindowUi,
 * for other code to fill, read and connect; BuildWindowUi itself connects no signals. Small
 * helpers make the repeated kinds of widget, and BuildWindowUi puts them together from top to
 * bottom: the send band, the settings column beside the traffic view, then the status bar. Widgets
 * are made without a parent and get one when their layout is tied to a widget, so the whole tree
 * belongs to the window once the central widget and the status bar are set.
 */
#include "app/FindBar.h"
#include "app/LampGlyphs.h"
#include "app/WindowUi.h"
#include "app/PortListBox.h"
#include "app/ShortTextDelegate.h"
#include "app/StatusPanel.h"
#include "conversions/Checksum.h"
#include "app/TrafficView.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives back the pointer it was given, with its own type, so that making, naming and storing a
// widget fit in one expression. It serves the menu's actions as well, since all it needs is
// setObjectName.
template <typename Widget> Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Check boxes and radio buttons of this window carry their caption on the left.
template <typename Button> Button* CaptionLeft(Button* button)
{
    // The direction is set on the button alone: it swaps the caption and the box or dot inside it,
    // while the row the button stands in keeps its order from left to right.
    button->setLayoutDirection(Qt::RightToLeft);
    return button;
}

// Makes a combo box the user can also type into. Box is the class to make, so a subclass such as
// PortListBox comes back under its own type. The text need not be among the items: a baud rate
// outside the list can be typed, and the code reading the box must be ready for text that is not
// in it.
template <typename Box = QComboBox>
Box* EditableList(const char* name, const QStringList& items, const QString& text)
{
    auto* list = Named(new Box, name);
    list->setEditable(true);
    // Enter in the box does not add the typed text to the list; entries come from code alone.
    list->setInsertPolicy(QComboBox::NoInsert);
    // The settings column is narrow: the boxes may be narrower than their longest item.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width asked for is that of three characters and an icon, whatever the items hold, so
    // "1000000" among the baud rates does not widen the column.
    list->setMinimumContentsLength(3);
    list->addItems(items);
    // Where the text is an item, the item itself is chosen, so the current index agrees with the
    // text: "19200" is found at index 6 of the baud rates. In an empty list findText gives -1, and
    // the text is put in the edit line alone, as "COM1" is for the port.
    const int index = list->findText(text);
    if (index >= 0)
        list->setCurrentIndex(index);
    else
        list->setEditText(text);
    return list;
}

// A flat tool button that shows a coloured glyph. The connection pages use them in pairs, red for
// not connected and green for connected, with one of the two hidden at the start.
QToolButton* Lamp(const char* name, const QColor& colour)
{
    auto* lamp = Named(new QToolButton, name);
    lamp->setAutoRaise(true);
    lamp->setIcon(LampGlyph(colour));
    lamp->setIconSize(QSize(16, 16));
    return lamp;
}

// Fills page with contents that scroll up and down when the window is made too short to show
// them all, and are never cut at the side.
QScrollArea* ScrollingPage(QWidget* page, QWidget* contents)
{
    // The area is made the size of the page by the layout, and with setWidgetResizable the
    // contents follow the area's width. As the sideways scroll bar is off, contents whose minimum
    // is wider than the area would be cut, so a caller with wide contents must give the returned
    // area a minimum width, as the serial page does. The page owns the area, and the area owns the
    // contents.
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(contents);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(area);
    return area;
}

} // namespace

// Meant to run once for a window and its ui: it makes new widgets each time and overwrites the
// pointers. Some widgets are made in one section and placed in a later one, such as the checksum
// choice, made with the send group and laid out above the traffic view. Until its layout is tied
// to a widget, a new widget has no parent, and showing it then would open it as a window of its
// own.
void BuildWindowUi(QMainWindow& window, WindowUi& ui)
{
    window.setObjectName(QStringLiteral("frmRS232Tester"));
    window.setWindowTitle(QStringLiteral("Plimtor Tester 1.5"));
    // The place is the frame's and the size is the inside's, the same pair that WindowSettings
    // reads and puts.
    window.move(715, 181);
    window.resize(597, 734);
    const QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    // Top band: Clear and Time Stamp on the left, the message to send on the right.
    ui.btnResetAll = Named(new QPushButton(QStringLiteral("Clear")), "btnResetAll");
    ui.chkTimeStamp =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Time Stamp")), "chkTimeStamp"));
    ui.btnLog = Named(new QPushButton(QStringLiteral("Log")), "btnLog");
    // Checkable, so the button stays down and its state can be read back, unlike a plain click.
    ui.btnLog->setCheckable(true);
    ui.btnLog->setToolTip(QStringLiteral("Log every traffic line and note to a file"));
    auto* clearColumn = new QWidget;
    // The column keeps this width whatever the window's; the send group beside it has the stretch
    // and takes the rest.
    clearColumn->setFixedWidth(122);
    auto* clearLayout = new QVBoxLayout(clearColumn);
    clearLayout->setContentsMargins(6, 2, 6, 2);
    clearLayout->setSpacing(2);
    clearLayout->addWidget(ui.btnResetAll);
    clearLayout->addWidget(ui.chkTimeStamp);
    ui.btnSettings = Named(new QToolButton, "btnSettings");
    ui.btnSettings->setText(QStringLiteral("≡"));
    ui.btnSettings->setToolTip(QStringLiteral("Settings: profiles, and the defaults"));
    // A press opens the menu at once, so the button needs no click handler; the choices arrive
    // through the three actions kept in ui.
    ui.btnSettings->setPopupMode(QToolButton::InstantPopup);
    // The button is made the menu's parent because setMenu does not take ownership: without a
    // parent the menu would outlive the window.
    auto* settingsMenu = new QMenu(ui.btnSettings);
    ui.actSaveProfile =
        Named(settingsMenu->addAction(QStringLiteral("Save profile as…")), "actSaveProfile");
    ui.actOpenProfile =
        Named(settingsMenu->addAction(QStringLiteral("Open profile…")), "actOpenProfile");
    settingsMenu->addSeparator();
    ui.actResetSettings =
        Named(settingsMenu->addAction(QStringLiteral("Reset settings")), "actResetSettings");
    ui.btnSettings->setMenu(settingsMenu);
    auto* logRow = new QHBoxLayout;
    logRow->setSpacing(2);
    // Log has the stretch and fills the row, and the settings button keeps its own small width.
    logRow->addWidget(ui.btnLog, 1);
    logRow->addWidget(ui.btnSettings);
    clearLayout->addLayout(logRow);
    clearLayout->addStretch();

    ui.gbSend = Named(new QGroupBox(QStringLiteral("Data To Send")), "gbSend");
    // A group's font passes down to the widgets inside it, so the message box, the preview and the
    // Repeat group get the fixed font too, unless one of them sets its own.
    ui.gbSend->setFont(fixedFont);
    ui.edtToData = EditableList("edtToData", {}, QStringLiteral("This is a Test"));
    ui.edtToData->setMaxVisibleItems(20);
    // lineEdit() is null for a combo box that cannot be edited; EditableList has made this one
    // editable, so the call must come after it. The limit holds for pasted text as well as typed:
    // what goes past it is dropped.
    ui.edtToData->lineEdit()->setMaxLength(WindowUi::SendTextLimit);
    ui.edtToData->setItemDelegate(new ShortTextDelegate(ui.edtToData));
    // The text sent is the text typed: earlier messages are in the list, never completed into
    // the box, and Enter does not swap the text for an entry that differs only in case (the
    // history keeps its own list free of duplicates).
    ui.edtToData->setCompleter(nullptr);
    ui.edtToData->setDuplicatesEnabled(true);
    ui.edtToData->setToolTip(
        QStringLiteral("Type Text, Hex, or Decimal .  Example Hex {F3 E2 ...} or "
                       "{5A}  Decimal [243 24]  Text: ZON 1"));
    // The box takes the width the buttons beside it leave, and keeps the height of one line.
    ui.edtToData->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui.btnSend = Named(new QPushButton(QStringLiteral("Send")), "btnSend");
    ui.btnSend->setDefault(true);
    ui.btnQuickSendPanel = Named(new QToolButton, "btnQuickSendPanel");
    ui.btnQuickSendPanel->setText(QStringLiteral("F1…"));
    // Starts unchecked, which matches the quick-send group, hidden when it is made further down.
    // Change both together, or the button and the panel start out of step.
    ui.btnQuickSendPanel->setCheckable(true);
    ui.btnQuickSendPanel->setToolTip(
        QStringLiteral("Show the quick-send buttons; F1 to F12 send them, shown or not"));
    ui.lblSendPreview = Named(new QLabel, "lblSendPreview");
    // A long message must not widen the window: the line is cut at its edge.
    ui.lblSendPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    ui.GroupBox2 = Named(new QGroupBox(QStringLiteral("Repeat")), "GroupBox2");
    ui.lblRepeatNum = Named(new QLabel(QStringLiteral("#")), "lblRepeatNum");
    ui.edtTimesToRepeat = Named(new QLineEdit(QStringLiteral("2")), "edtTimesToRepeat");
    ui.Label4 = Named(new QLabel(QStringLiteral("MS Delay")), "Label4");
    ui.edtRepeatDelay = Named(new QLineEdit(QStringLiteral("500")), "edtRepeatDelay");
    ui.btnRepeat = Named(new QPushButton(QStringLiteral("Repeat")), "btnRepeat");
    ui.btnRepeat->setDefault(true);
    ui.btnStopRepeat = Named(new QPushButton(QStringLiteral("Stop")), "btnStopRepeat");
    // No run is on when the window opens, so there is nothing to stop yet.
    ui.btnStopRepeat->setEnabled(false);
    ui.btnStopRepeat->setToolTip(QStringLiteral("Stop the repeat run (Esc)"));
    // Counts and delays are short: the message box, not these, takes a wider window's room.
    const int numberWidth =
        ui.edtTimesToRepeat->fontMetrics().horizontalAdvance(QLatin1String("0")) * 11 + 12;
    // The limit is eleven digits' width and 12 pixels for the frame and margins: with a zero 7
    // pixels wide, 11 * 7 + 12 = 89. It is a maximum, so a narrow window may still press the boxes
    // closer.
    ui.edtTimesToRepeat->setMaximumWidth(numberWidth);
    ui.edtRepeatDelay->setMaximumWidth(numberWidth);
    auto* repeatLayout = new QHBoxLayout(ui.GroupBox2);
    repeatLayout->setContentsMargins(6, 0, 6, 2);
    repeatLayout->addWidget(ui.lblRepeatNum);
    repeatLayout->addWidget(ui.edtTimesToRepeat);
    repeatLayout->addWidget(ui.Label4);
    repeatLayout->addWidget(ui.edtRepeatDelay);
    repeatLayout->addWidget(ui.btnRepeat);
    repeatLayout->addWidget(ui.btnStopRepeat);
    repeatLayout->addStretch();

    ui.cbChecksum = Named(new QComboBox, "cbChecksum");
    // The entries follow the order of ChecksumAlgorithms, so an entry's index is also its
    // algorithm's place there. Sorting the list, or putting an entry of another kind before these,
    // would break that match. The first algorithm is the one chosen at the start.
    for (const ChecksumAlgorithm algorithm : ChecksumAlgorithms)
        ui.cbChecksum->addItem(QString::fromLatin1(ChecksumName(algorithm)));
    ui.cbChecksum->setToolTip(QStringLiteral(
        "A check over each message's bytes, appended before the send end: Send, Repeat and the "
        "quick-send buttons"));
    ui.btnChecksumSwapBytes = Named(new QToolButton, "btnChecksumSwapBytes");
    ui.btnChecksumSwapBytes->setText(QStringLiteral("\u21C4"));
    // The button stays down while the bytes are to be swapped, so its checked state is the
    // setting.
    ui.btnChecksumSwapBytes->setCheckable(true);
    ui.btnChecksumSwapBytes->setToolTip(
        QStringLiteral("Swap the check's bytes: CRC-16/MODBUS puts its low byte first, the others "
                       "their high byte first"));
    // The first row has three columns: the message box, Send and the quick-send button. The
    // preview and the Repeat group span all three, as the last argument of their addWidget calls
    // says, so they line up with the whole row and not with the message box alone.
    auto* sendLayout = new QGridLayout(ui.gbSend);
    sendLayout->setContentsMargins(6, 2, 6, 2);
    sendLayout->setVerticalSpacing(2);
    sendLayout->addWidget(ui.edtToData, 0, 0);
    sendLayout->addWidget(ui.btnSend, 0, 1);
    sendLayout->addWidget(ui.btnQuickSendPanel, 0, 2);
    sendLayout->addWidget(ui.lblSendPreview, 1, 0, 1, 3);
    sendLayout->addWidget(ui.GroupBox2, 2, 0, 1, 3);

    // 97 pixels high, or as high as the desktop's fonts need.
    auto* topBand = new QWidget;
    // With the Fixed policy the band is as high as its contents ask, but never under this minimum:
    // contents that ask for 90 pixels get 97, and those that ask for 110 get 110. The rest of the
    // height is left to the middle part.
    topBand->setMinimumHeight(97);
    topBand->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* topLayout = new QHBoxLayout(topBand);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(clearColumn);
    topLayout->addWidget(ui.gbSend, 1);

    // Left column: display mode, delimiter, connection pages.
    ui.rdgSendType = Named(new QGroupBox(QStringLiteral("Data In Out ")), "rdgSendType");
    ui.rdbText = CaptionLeft(Named(new QRadioButton(QStringLiteral("Text")), "rdbText"));
    ui.rdbText->setChecked(true);
    ui.rdbText->setToolTip(QStringLiteral("Select Text to see the Data In and Out as Text"));
    ui.rdbHex = CaptionLeft(Named(new QRadioButton(QStringLiteral("Hex")), "rdbHex"));
    ui.rdbHex->setToolTip(QStringLiteral("Select Hex to see the Data In and Out as Hex"));
    ui.rdbDecimal = CaptionLeft(Named(new QRadioButton(QStringLiteral("Decimal")), "rdbDecimal"));
    ui.rdbDecimal->setToolTip(
        QStringLiteral("Select Decimal to see the Data In and Out as Decimal"));
    // The column holds the serial settings whole at the default size: its groups keep their rows
    // close.
    auto* modeLayout = new QVBoxLayout(ui.rdgSendType);
    modeLayout->setContentsMargins(6, 2, 6, 2);
    modeLayout->setSpacing(0);
    // The three buttons exclude one another because this layout gives them the same parent, the
    // group box. A button placed in a widget of its own would no longer be cleared when another is
    // checked.
    modeLayout->addWidget(ui.rdbText);
    modeLayout->addWidget(ui.rdbHex);
    modeLayout->addWidget(ui.rdbDecimal);

    ui.gbDelimiter = Named(new QGroupBox(QStringLiteral("Delimiter")), "gbDelimiter");
    ui.chkUseDelimiter =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Use Delimiter  ")), "chkUseDelimiter"));
    ui.chkUseDelimiter->setChecked(true);
    ui.Label1 = Named(new QLabel(QStringLiteral("Delimiter")), "Label1");
    // This box and the number boxes below are plain line edits, given no validator here, so code
    // that reads them can meet empty text or text that is no number.
    ui.edtDelimiter = Named(new QLineEdit(QStringLiteral("0D")), "edtDelimiter");
    ui.Label2 = Named(new QLabel(QStringLiteral("Max Length")), "Label2");
    ui.edtMaxLength = Named(new QLineEdit(QStringLiteral("255")), "edtMaxLength");
    ui.lblPauseMs = Named(new QLabel(QStringLiteral("Pause ms")), "lblPauseMs");
    ui.edtPauseMs = Named(new QLineEdit(QStringLiteral("300")), "edtPauseMs");
    ui.edtPauseMs->setToolTip(
        QStringLiteral("How long a line without its end waits before it is shown: 1 to 60000 ms"));
    ui.lblSendEnd = Named(new QLabel(QStringLiteral("Send end")), "lblSendEnd");
    ui.cbSendEnd = Named(new QComboBox, "cbSendEnd");
    // The first item added to an empty combo box becomes the current one, so the order also sets
    // the starting choice: "Delimiter" here, and likewise "First byte", "Client", "Raw TCP" and
    // "Time of day" in the lists below. A new choice put first would change what the window starts
    // with.
    ui.cbSendEnd->addItems({ QStringLiteral("Delimiter"), QStringLiteral("None"),
        QStringLiteral("CR"), QStringLiteral("LF"), QStringLiteral("CR LF") });
    ui.cbSendEnd->setToolTip(
        QStringLiteral("What ends each message sent: the delimiter byte while Use "
                       "Delimiter is on, or an end of its own"));
    ui.lblPauseFrom = Named(new QLabel(QStringLiteral("Pause from")), "lblPauseFrom");
    ui.cbPauseFrom = Named(new QComboBox, "cbPauseFrom");
    ui.cbPauseFrom->addItems({ QStringLiteral("First byte"), QStringLiteral("Last byte") });
    ui.cbPauseFrom->setToolTip(QStringLiteral(
        "A line without its end is shown a pause after its first byte, or after its last byte"));
    auto* delimiterLayout = new QFormLayout(ui.gbDelimiter);
    delimiterLayout->setContentsMargins(6, 2, 6, 2);
    delimiterLayout->setVerticalSpacing(0);
    // A row given a single widget spans the label and field columns; the rows after it have a
    // label on the left and its field on the right.
    delimiterLayout->addRow(ui.chkUseDelimiter);
    delimiterLayout->addRow(ui.Label1, ui.edtDelimiter);
    delimiterLayout->addRow(ui.Label2, ui.edtMaxLength);
    delimiterLayout->addRow(ui.lblPauseMs, ui.edtPauseMs);
    delimiterLayout->addRow(ui.lblPauseFrom, ui.cbPauseFrom);
    delimiterLayout->addRow(ui.lblSendEnd, ui.cbSendEnd);

    ui.pgcConnection = Named(new QTabWidget, "pgcConnection");

    ui.tabSerial = Named(new QWidget, "tabSerial");
    ui.gbComSettings = Named(new QGroupBox(QStringLiteral("Comm Settings")), "gbComSettings");
    ui.lblComPort = Named(new QLabel(QStringLiteral("COM")), "lblComPort");
    // The list is empty at this point, so "COM1" is edit text with no entry behind it, and the
    // current index is -1.
    ui.edtComPort = EditableList<PortListBox>("edtComPort", {}, QStringLiteral("COM1"));
    ui.lblBaud = Named(new QLabel(QStringLiteral("Baud")), "lblBaud");
    ui.edtBaud = EditableList("edtBaud",
        { "300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200",
            "230400", "460800", "921600", "1000000" },
        QStringLiteral("19200"));
    ui.Label3 = Named(new QLabel(QStringLiteral("Data Bits")), "Label3");
    ui.edtDataBits = EditableList("edtDataBits", { "8", "7", "6", "5" }, QStringLiteral("8"));
    ui.lblParity = Named(new QLabel(QStringLiteral("Parity")), "lblParity");
    ui.edtparity = EditableList("edtparity", { "None", "Even", "Odd" }, QStringLiteral("None"));
    ui.lblStopBits = Named(new QLabel(QStringLiteral("Stop Bits")), "lblStopBits");
    ui.edtStopBits = EditableList("edtStopBits", { "1", "2" }, QStringLiteral("1"));
    ui.Label5 = Named(new QLabel(QStringLiteral("DTR")), "Label5");
    ui.edtDTR =
        EditableList("edtDTR", { "Enabled", "Disabled", "Handshake" }, QStringLiteral("Enabled"));
    ui.lblRTS = Named(new QLabel(QStringLiteral("RTS")), "lblRTS");
    ui.edtRTS = EditableList(
        "edtRTS", { "Disabled", "Enabled", "Toggle", "Handshake" }, QStringLiteral("Disabled"));
    ui.cbCTSFlow = CaptionLeft(Named(new QCheckBox(QStringLiteral("CTS Flow")), "cbCTSFlow"));
    ui.cbDSRFlow = CaptionLeft(Named(new QCheckBox(QStringLiteral("DSR Flow")), "cbDSRFlow"));
    ui.chkReconnect =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Reconnect")), "chkReconnect"));
    ui.chkReconnect->setToolTip(
        QStringLiteral("Reopen a port that was lost while open as soon as its device is back"));
    ui.chkShareSerialPort =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Share port")), "chkShareSerialPort"));
    ui.chkShareSerialPort->setToolTip(
        QStringLiteral("Let other programs open the port too: it is neither locked nor kept "
                       "exclusive. Each program then gets only part of what arrives. Takes "
                       "effect at the next open"));
    ui.cbByteDelayed =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Byte Delay")), "cbByteDelayed"));
    ui.edtByteDelayMs = Named(new QLineEdit(QStringLiteral("1")), "edtByteDelayMs");
    ui.Label6 = Named(new QLabel(QStringLiteral("MS")), "Label6");
    ui.btnSerialNotConnected = Lamp("btnSerialNotConnected", QColor(255, 0, 0));
    ui.btnSerialConnected = Lamp("btnSerialConnected", QColor(0, 255, 0));
    // The two lamps stand side by side in one row, and a hidden widget takes no room there, so
    // showing one and hiding the other looks like a single lamp changing colour. A widget hidden
    // by a call of its own stays hidden when the window is first shown.
    ui.btnSerialConnected->setVisible(false);

    auto* settingsLayout = new QFormLayout(ui.gbComSettings);
    settingsLayout->setContentsMargins(4, 2, 4, 2);
    settingsLayout->setVerticalSpacing(2);
    settingsLayout->setHorizontalSpacing(4);
    settingsLayout->addRow(ui.lblComPort, ui.edtComPort);
    settingsLayout->addRow(ui.lblBaud, ui.edtBaud);
    settingsLayout->addRow(ui.Label3, ui.edtDataBits);
    settingsLayout->addRow(ui.lblParity, ui.edtparity);
    settingsLayout->addRow(ui.lblStopBits, ui.edtStopBits);
    settingsLayout->addRow(ui.Label5, ui.edtDTR);
    settingsLayout->addRow(ui.lblRTS, ui.edtRTS);
    // The check boxes go in pairs on rows that span the form's two columns, which saves the height
    // that a row for each would take.
    auto* flowRow = new QHBoxLayout;
    flowRow->setSpacing(2);
    flowRow->addWidget(ui.cbCTSFlow);
    flowRow->addWidget(ui.cbDSRFlow);
    settingsLayout->addRow(flowRow);
    ui.edtByteDelayMs->setMaximumWidth(40);
    auto* byteDelayRow = new QHBoxLayout;
    byteDelayRow->setSpacing(2);
    byteDelayRow->addWidget(ui.cbByteDelayed);
    byteDelayRow->addWidget(ui.edtByteDelayMs);
    byteDelayRow->addWidget(ui.Label6);
    settingsLayout->addRow(byteDelayRow);
    auto* portUseRow = new QHBoxLayout;
    portUseRow->setSpacing(2);
    portUseRow->addWidget(ui.chkReconnect);
    portUseRow->addWidget(ui.chkShareSerialPort);
    settingsLayout->addRow(portUseRow);
    // A widget and not a bare layout, so that the four indicators can be hidden and shown by one
    // call.
    ui.modemLinesRow = new QWidget;
    auto* modemLinesLayout = new QHBoxLayout(ui.modemLinesRow);
    modemLinesLayout->setContentsMargins(0, 0, 0, 0);
    modemLinesLayout->setSpacing(2);
    // Each pair holds the address of a pointer in ui and the line's name, so the loop can store
    // the label it makes through that address. The name serves twice: "CTS" is the caption, and
    // with "lbl" before it the object name, "lblCTS". A further line needs its pointer in ui and
    // one more pair here.
    for (auto [indicator, name] :
        { std::pair { &ui.lblCTS, "CTS" }, std::pair { &ui.lblDSR, "DSR" },
            std::pair { &ui.lblDCD, "DCD" }, std::pair { &ui.lblRI, "RI" } }) {
        *indicator = new QLabel(QLatin1String(name));
        (*indicator)->setObjectName(QStringLiteral("lbl") + QLatin1String(name));
        (*indicator)->setAlignment(Qt::AlignCenter);
        (*indicator)->setFrameShape(QFrame::StyledPanel);
        modemLinesLayout->addWidget(*indicator);
    }
    ui.modemLinesRow->hide();
    // The modem lines show beside the lamp while the port is open: no row of their own to scroll
    // to.
    auto* serialLampRow = new QHBoxLayout;
    // The row is kept in ui so that code elsewhere can add to it. It ends in a stretch: a widget
    // simply appended lands after that, at the right edge, and one meant to stand by the lamp must
    // be inserted before it.
    ui.serialLampRow = serialLampRow;
    serialLampRow->addWidget(ui.btnSerialNotConnected);
    serialLampRow->addWidget(ui.btnSerialConnected);
    serialLampRow->addWidget(ui.modemLinesRow);
    serialLampRow->addStretch();
    settingsLayout->addRow(serialLampRow);
    // The width is measured here, once the form's rows are in; a row added later would not be
    // counted. The scroll bar's width is added even while the bar is hidden, so that the settings
    // still fit when it appears: a form of 150 pixels and a bar of 16 make a minimum of 166.
    QScrollArea* settingsArea = ScrollingPage(ui.tabSerial, ui.gbComSettings);
    // The settings are never cut at the side: the column grows to fit them.
    settingsArea->setMinimumWidth(ui.gbComSettings->minimumSizeHint().width()
        + settingsArea->verticalScrollBar()->sizeHint().width());

    ui.TabTCPIP = Named(new QWidget, "TabTCPIP");
    ui.lblTcpRole = Named(new QLabel(QStringLiteral("Role")), "lblTcpRole");
    ui.cbTcpRole = Named(new QComboBox, "cbTcpRole");
    ui.cbTcpRole->addItems({ QStringLiteral("Client"), QStringLiteral("Server") });
    ui.cbTcpRole->setToolTip(QStringLiteral(
        "Client connects to the address and port; Server listens on them for a device to call in"));
    ui.chkTcpReplacePeer =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("New peer replaces")), "chkTcpReplacePeer"));
    ui.chkTcpReplacePeer->setToolTip(
        QStringLiteral("As a server, one peer is served at a time: a second one takes the first "
                       "one's place when this is on, and is closed at once when it is off"));
    ui.lblTCPIPAddress = Named(new QLabel(QStringLiteral("IP Address / Name")), "lblTCPIPAddress");
    ui.edtIPAddress = Named(new QLineEdit(QStringLiteral("localhost")), "edtIPAddress");
    ui.lblIPPort = Named(new QLabel(QStringLiteral("Port")), "lblIPPort");
    ui.edtIPPort = Named(new QLineEdit(QStringLiteral("3040")), "edtIPPort");
    ui.btnTCPIPNotConnected = Lamp("btnTCPIPNotConnected", QColor(255, 0, 0));
    ui.btnTCPIPConnected = Lamp("btnTCPIPConnected", QColor(0, 255, 0));
    // Starts as the serial page does, with the red lamp shown and the green one hidden in the same
    // row.
    ui.btnTCPIPConnected->setVisible(false);
    auto* tcpipSettings = new QWidget;
    auto* tcpipLayout = new QVBoxLayout(tcpipSettings);
    auto* tcpRoleRow = new QHBoxLayout;
    tcpRoleRow->addWidget(ui.lblTcpRole);
    tcpRoleRow->addWidget(ui.cbTcpRole, 1);
    tcpipLayout->addLayout(tcpRoleRow);
    tcpipLayout->addWidget(ui.chkTcpReplacePeer);
    tcpipLayout->addWidget(ui.lblTCPIPAddress);
    tcpipLayout->addWidget(ui.edtIPAddress);
    tcpipLayout->addWidget(ui.lblIPPort);
    tcpipLayout->addWidget(ui.edtIPPort);
    ui.lblTcpProtocol = Named(new QLabel(QStringLiteral("Protocol")), "lblTcpProtocol");
    ui.cbTcpProtocol = Named(new QComboBox, "cbTcpProtocol");
    ui.cbTcpProtocol->addItems({ QStringLiteral("Raw TCP"), QStringLiteral("RFC 2217") });
    ui.cbTcpProtocol->setToolTip(
        QStringLiteral("Raw TCP carries the bytes as they are. RFC 2217 speaks Telnet with a "
                       "serial-over-network server and sets its port as the Serial page says"));
    auto* tcpProtocolRow = new QHBoxLayout;
    tcpProtocolRow->addWidget(ui.lblTcpProtocol);
    tcpProtocolRow->addWidget(ui.cbTcpProtocol, 1);
    tcpipLayout->addLayout(tcpProtocolRow);
    auto* tcpipLampRow = new QHBoxLayout;
    // Kept in ui like the serial page's lamp row, and it ends in a stretch in the same way.
    ui.tcpipLampRow = tcpipLampRow;
    tcpipLampRow->addWidget(ui.btnTCPIPNotConnected);
    tcpipLampRow->addWidget(ui.btnTCPIPConnected);
    tcpipLampRow->addStretch();
    tcpipLayout->addLayout(tcpipLampRow);
    // Takes the height left over, so the rows stay together at the top of a tall page.
    tcpipLayout->addStretch();
    // A click on the lamp must not hand the focus to the area: the port box would be left, and
    // its port taken, before the lamp acts.
    ScrollingPage(ui.TabTCPIP, tcpipSettings)->setFocusPolicy(Qt::NoFocus);

    ui.pgcConnection->addTab(ui.tabSerial, QStringLiteral("Serial"));
    ui.pgcConnection->addTab(ui.TabTCPIP, QStringLiteral("TCPIP"));
    // The tab widget would otherwise open on Serial, the first page added.
    ui.pgcConnection->setCurrentWidget(ui.TabTCPIP);

    auto* leftColumn = new QWidget;
    // The column is never narrower than this, and grows when the serial page's minimum asks for
    // more. With the Fixed policy it takes no share of a wider window: that goes to the traffic
    // group, which has the stretch in the row they share.
    leftColumn->setMinimumWidth(169);
    leftColumn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* leftLayout = new QVBoxLayout(leftColumn);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(ui.rdgSendType);
    leftLayout->addWidget(ui.gbDelimiter);
    // The connection pages get the height the two groups above leave; when that is too little,
    // they scroll.
    leftLayout->addWidget(ui.pgcConnection, 1);

    // The traffic view fills the rest.
    ui.GroupBox1 = Named(new QGroupBox(QStringLiteral("Data In and Out")), "GroupBox1");
    ui.reDataInOut = Named(new TrafficView, "reDataInOut");
    ui.reDataInOut->setFont(fixedFont);
    ui.edtNote = Named(new QLineEdit, "edtNote");
    ui.edtNote->setFont(fixedFont);
    ui.edtNote->setPlaceholderText(
        QStringLiteral("Note: Enter adds it to the traffic, Esc drops it"));
    // Hidden, the note line takes no height below the traffic view until it is shown.
    ui.edtNote->hide();
    // Choices past the send box's own sit just under it, where they cost the settings column no
    // height: the check appended to each message.
    ui.lblChecksum = Named(new QLabel(QStringLiteral("Checksum")), "lblChecksum");
    ui.lblChecksum->setBuddy(ui.cbChecksum);
    // The row has no parent widget until trafficLayout takes it in, and its widgets get theirs at
    // that moment. It is kept in ui, so more tools can be put in later.
    ui.sendToolsRow = new QHBoxLayout;
    ui.sendToolsRow->setContentsMargins(0, 0, 0, 0);
    ui.sendToolsRow->setSpacing(2);
    ui.btnSendFile = Named(new QToolButton, "btnSendFile");
    ui.btnSendFile->setText(QStringLiteral("File\u2026"));
    ui.btnSendFile->setToolTip(QStringLiteral(
        "Send a file on the link: as it is, or line by line, each line after the device's reply"));
    ui.sendToolsRow->addWidget(ui.btnSendFile);
    // The stretch keeps the file button at the left and the checksum's three widgets together at
    // the right; its place in the row decides on which side a further tool stands.
    ui.sendToolsRow->addStretch(1);
    ui.sendToolsRow->addWidget(ui.lblChecksum);
    ui.sendToolsRow->addWidget(ui.cbChecksum);
    ui.sendToolsRow->addWidget(ui.btnChecksumSwapBytes);
    // The stamps' choice heads the view whose left column it sets.
    ui.cbStampMode = Named(new QComboBox, "cbStampMode");
    ui.cbStampMode->addItems({ QStringLiteral("Time of day"), QStringLiteral("Since previous line"),
        QStringLiteral("Since last sent line") });
    ui.cbStampMode->setToolTip(
        QStringLiteral("What Time Stamp shows on every line: the time of day, the time since the "
                       "line before, or for received lines the time since the first byte of the "
                       "last message sent (the reply time)"));
    ui.lblStampMode = Named(new QLabel(QStringLiteral("Stamps")), "lblStampMode");
    ui.lblStampMode->setBuddy(ui.cbStampMode);
    auto* stampRow = new QHBoxLayout;
    stampRow->setContentsMargins(0, 0, 0, 0);
    stampRow->setSpacing(2);
    stampRow->addWidget(ui.lblStampMode);
    stampRow->addWidget(ui.cbStampMode);
    stampRow->addStretch(1);
    auto* trafficLayout = new QVBoxLayout(ui.GroupBox1);
    trafficLayout->addLayout(ui.sendToolsRow);
    trafficLayout->addLayout(stampRow);
    trafficLayout->addWidget(ui.reDataInOut);
    // The find bar gets the same fixed font as the view it stands under.
    trafficLayout->addWidget(BuildFindBar(ui, fixedFont));
    trafficLayout->addWidget(ui.edtNote);

    auto* middle = new QHBoxLayout;
    middle->addWidget(leftColumn);
    middle->addWidget(ui.GroupBox1, 1);

    auto* central = new QWidget;
    auto* centralLayout = new QVBoxLayout(central);
    // No margin at the bottom: the status bar follows right below the page.
    centralLayout->setContentsMargins(4, 4, 4, 0);
    centralLayout->addWidget(topBand);
    ui.gbQuickSend = Named(new QGroupBox(QStringLiteral("Quick Send")), "gbQuickSend");
    // The group gets no contents in this function. It stands between the top band and the middle
    // part, and as the middle has the stretch, the height it needs when shown comes from there.
    ui.gbQuickSend->hide();
    centralLayout->addWidget(ui.gbQuickSend);
    centralLayout->addLayout(middle, 1);
    // The window takes ownership of the page and, through it, of everything laid out above.
    window.setCentralWidget(central);

    ui.sbMain = Named(new QStatusBar, "sbMain");
    ui.sbMainPanel0 =
        Named(new StatusPanel(QStringLiteral("Connecting to: 192.168.100.200")), "sbMainPanel0");
    // The stretch of 1 is weighed against the open panel's 2: when those two share 450 pixels,
    // they get about 150 and 300, as far as their smallest widths allow.
    ui.sbMain->addWidget(ui.sbMainPanel0, 1);
    // The log's name, or why it stopped: both may name a long path.
    ui.sbLogPanel = Named(new StatusPanel, "sbLogPanel");
    // The panels that come and go are hidden before they are added, as the bar would otherwise
    // show them with the rest and they would take room while empty.
    ui.sbLogPanel->hide();
    ui.sbMain->addWidget(ui.sbLogPanel);
    ui.sbActivityPanel =
        Named(new StatusPanel(QStringLiteral("Repeat 1000 of 1000  ·  Sending byte 100 of 100")),
            "sbActivityPanel");
    ui.sbActivityPanel->hide();
    ui.sbMain->addWidget(ui.sbActivityPanel);
    ui.sbOpenPanel = Named(new StatusPanel, "sbOpenPanel");
    ui.sbOpenPanel->hide();
    // The reason may be long: it takes the room it can get, and its tooltip holds it whole.
    ui.sbMain->addWidget(ui.sbOpenPanel, 2);
    ui.sbLineErrorPanel = Named(new StatusPanel, "sbLineErrorPanel");
    ui.sbLineErrorPanel->hide();
    ui.sbMain->addWidget(ui.sbLineErrorPanel);
    ui.sbReplyPanel =
        Named(new StatusPanel(QStringLiteral("Reply 40 ms  ·  run of 20: 38 / 40 / 45 ms")),
            "sbReplyPanel");
    ui.sbReplyPanel->setToolTip(QStringLiteral(
        "The time from the first byte of the last message sent to the first line received after "
        "it, and the least, median and most of those of the repeat run"));
    ui.sbReplyPanel->hide();
    ui.sbMain->addWidget(ui.sbReplyPanel);
    // Where the bar is short of room, the connection state and the run's progress stay whole, and
    // the others give way.
    ui.sbLinkPanel = Named(new StatusPanel, "sbLinkPanel");
    // Permanent widgets stand at the right end, and a temporary message of QStatusBar leaves them
    // in view, while it covers those added with addWidget.
    ui.sbMain->addPermanentWidget(ui.sbLinkPanel);
    // The bar is as tall as its text panels: a taller one would take the height from the page.
    const int panelHeight = ui.sbMainPanel0->sizeHint().height();
    ui.pbSendFile = Named(new QProgressBar, "pbSendFile");
    ui.pbSendFile->setMaximumHeight(panelHeight);
    // The bar has 1000 steps whatever the file's size, so a value of 500 reads 50%. QProgressBar
    // counts in int, which a range in bytes could overflow with a very large file.
    ui.pbSendFile->setRange(0, 1000);
    ui.pbSendFile->setTextVisible(true);
    ui.pbSendFile->hide();
    ui.sbMain->addWidget(ui.pbSendFile, 1);
    ui.btnStopSendFile = Named(new QToolButton, "btnStopSendFile");
    ui.btnStopSendFile->setText(QStringLiteral("Stop"));
    // Held to the same height as the progress bar, for a tool button may ask for more than a text
    // panel does.
    ui.btnStopSendFile->setMaximumHeight(panelHeight);
    ui.btnStopSendFile->setToolTip(QStringLiteral("Stop sending the file (Esc)"));
    // The bar and its Stop button both start hidden, as no file is being sent; show and hide them
    // together.
    ui.btnStopSendFile->hide();
    ui.sbMain->addWidget(ui.btnStopSendFile);
    // The window takes ownership of the bar here, and of the panels in it.
    window.setStatusBar(ui.sbMain);
}
