#include "app/LampGlyphs.h"
#include "app/PlimtorTesterForm.h"
#include "app/PortListBox.h"
#include "app/ShortTextDelegate.h"
#include "app/TrafficView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

template <typename Widget> Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Check boxes and radio buttons of this window carry their caption on the left.
template <typename Button> Button* CaptionLeft(Button* button)
{
    button->setLayoutDirection(Qt::RightToLeft);
    return button;
}

template <typename Box = QComboBox>
Box* EditableList(const char* name, const QStringList& items, const QString& text)
{
    auto* list = Named(new Box, name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    // The settings column is narrow: the boxes may be narrower than their longest item.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(3);
    list->addItems(items);
    const int index = list->findText(text);
    if (index >= 0)
        list->setCurrentIndex(index);
    else
        list->setEditText(text);
    return list;
}

QToolButton* Lamp(const char* name, const QColor& colour)
{
    auto* lamp = Named(new QToolButton, name);
    lamp->setAutoRaise(true);
    lamp->setIcon(LampGlyph(colour));
    lamp->setIconSize(QSize(16, 16));
    return lamp;
}

} // namespace

void TfrmRS232Tester::BuildLayout()
{
    setObjectName(QStringLiteral("frmRS232Tester"));
    setWindowTitle(QStringLiteral("Plimtor Tester 1.5"));
    move(715, 181);
    resize(597, 734);
    const QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    // Top band: Clear and Time Stamp on the left, the message to send on the right.
    btnResetAll = Named(new QPushButton(QStringLiteral("Clear")), "btnResetAll");
    chkTimeStamp = CaptionLeft(Named(new QCheckBox(QStringLiteral("Time Stamp")), "chkTimeStamp"));
    btnLog = Named(new QPushButton(QStringLiteral("Log")), "btnLog");
    btnLog->setCheckable(true);
    btnLog->setToolTip(QStringLiteral("Log every traffic line and note to a file"));
    auto* clearColumn = new QWidget;
    clearColumn->setFixedWidth(122);
    auto* clearLayout = new QVBoxLayout(clearColumn);
    clearLayout->setContentsMargins(6, 2, 6, 2);
    clearLayout->setSpacing(2);
    clearLayout->addWidget(btnResetAll);
    clearLayout->addWidget(chkTimeStamp);
    clearLayout->addWidget(btnLog);
    clearLayout->addStretch();

    gbSend = Named(new QGroupBox(QStringLiteral("Data To Send")), "gbSend");
    gbSend->setFont(fixedFont);
    edtToData = EditableList("edtToData", {}, QStringLiteral("This is a Test"));
    edtToData->setMaxVisibleItems(20);
    edtToData->lineEdit()->setMaxLength(SendTextLimit);
    edtToData->setItemDelegate(new ShortTextDelegate(edtToData));
    edtToData->setToolTip(QStringLiteral("Type Text, Hex, or Decimal .  Example Hex {F3 E2 ...} or "
                                         "{5A}  Decimal [243 24]  Text: ZON 1"));
    edtToData->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnSend = Named(new QPushButton(QStringLiteral("Send")), "btnSend");
    btnSend->setDefault(true);
    lblSendPreview = Named(new QLabel, "lblSendPreview");
    // A long message must not widen the window: the line is cut at its edge.
    lblSendPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    GroupBox2 = Named(new QGroupBox(QStringLiteral("Repeat")), "GroupBox2");
    lblRepeatNum = Named(new QLabel(QStringLiteral("#")), "lblRepeatNum");
    edtTimesToRepeat = Named(new QLineEdit(QStringLiteral("2")), "edtTimesToRepeat");
    Label4 = Named(new QLabel(QStringLiteral("MS Delay")), "Label4");
    edtRepeatDelay = Named(new QLineEdit(QStringLiteral("500")), "edtRepeatDelay");
    btnRepeat = Named(new QPushButton(QStringLiteral("Repeat")), "btnRepeat");
    btnRepeat->setDefault(true);
    btnStopRepeat = Named(new QPushButton(QStringLiteral("Stop")), "btnStopRepeat");
    btnStopRepeat->setEnabled(false);
    btnStopRepeat->setToolTip(QStringLiteral("Stop the repeat run (Esc)"));
    // Counts and delays are short: the message box, not these, takes a wider window's room.
    const int numberWidth =
        edtTimesToRepeat->fontMetrics().horizontalAdvance(QLatin1String("0")) * 11 + 12;
    edtTimesToRepeat->setMaximumWidth(numberWidth);
    edtRepeatDelay->setMaximumWidth(numberWidth);
    auto* repeatLayout = new QHBoxLayout(GroupBox2);
    repeatLayout->setContentsMargins(6, 0, 6, 2);
    repeatLayout->addWidget(lblRepeatNum);
    repeatLayout->addWidget(edtTimesToRepeat);
    repeatLayout->addWidget(Label4);
    repeatLayout->addWidget(edtRepeatDelay);
    repeatLayout->addWidget(btnRepeat);
    repeatLayout->addWidget(btnStopRepeat);
    repeatLayout->addStretch();

    auto* sendLayout = new QGridLayout(gbSend);
    sendLayout->setContentsMargins(6, 2, 6, 2);
    sendLayout->setVerticalSpacing(2);
    sendLayout->addWidget(edtToData, 0, 0);
    sendLayout->addWidget(btnSend, 0, 1);
    sendLayout->addWidget(lblSendPreview, 1, 0, 1, 2);
    sendLayout->addWidget(GroupBox2, 2, 0, 1, 2);

    // 97 pixels high, or as high as the desktop's fonts need.
    auto* topBand = new QWidget;
    topBand->setMinimumHeight(97);
    topBand->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* topLayout = new QHBoxLayout(topBand);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(clearColumn);
    topLayout->addWidget(gbSend, 1);

    // Left column: display mode, delimiter, connection pages.
    rdgSendType = Named(new QGroupBox(QStringLiteral("Data In Out ")), "rdgSendType");
    rdbText = CaptionLeft(Named(new QRadioButton(QStringLiteral("Text")), "rdbText"));
    rdbText->setChecked(true);
    rdbText->setToolTip(QStringLiteral("Select Text to see the Data In and Out as Text"));
    rdbHex = CaptionLeft(Named(new QRadioButton(QStringLiteral("Hex")), "rdbHex"));
    rdbHex->setToolTip(QStringLiteral("Select Hex to see the Data In and Out as Hex"));
    rdbDecimal = CaptionLeft(Named(new QRadioButton(QStringLiteral("Decimal")), "rdbDecimal"));
    rdbDecimal->setToolTip(QStringLiteral("Select Decimal to see the Data In and Out as Decimal"));
    // The column holds the serial settings whole at the default size: its groups keep their rows
    // close.
    auto* modeLayout = new QVBoxLayout(rdgSendType);
    modeLayout->setContentsMargins(6, 2, 6, 2);
    modeLayout->setSpacing(0);
    modeLayout->addWidget(rdbText);
    modeLayout->addWidget(rdbHex);
    modeLayout->addWidget(rdbDecimal);

    gbDelimiter = Named(new QGroupBox(QStringLiteral("Delimiter")), "gbDelimiter");
    chkUseDelimiter =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Use Delimiter  ")), "chkUseDelimiter"));
    chkUseDelimiter->setChecked(true);
    Label1 = Named(new QLabel(QStringLiteral("Delimiter")), "Label1");
    edtDelimiter = Named(new QLineEdit(QStringLiteral("0D")), "edtDelimiter");
    Label2 = Named(new QLabel(QStringLiteral("Max Length")), "Label2");
    edtMaxLength = Named(new QLineEdit(QStringLiteral("255")), "edtMaxLength");
    lblPauseFrom = Named(new QLabel(QStringLiteral("Pause from")), "lblPauseFrom");
    cbPauseFrom = Named(new QComboBox, "cbPauseFrom");
    cbPauseFrom->addItems({ QStringLiteral("First byte"), QStringLiteral("Last byte") });
    cbPauseFrom->setToolTip(QStringLiteral(
        "A line without its end is shown 300 ms after its first byte, or after its last byte"));
    auto* delimiterLayout = new QFormLayout(gbDelimiter);
    delimiterLayout->setContentsMargins(6, 2, 6, 2);
    delimiterLayout->setVerticalSpacing(2);
    delimiterLayout->addRow(chkUseDelimiter);
    delimiterLayout->addRow(Label1, edtDelimiter);
    delimiterLayout->addRow(Label2, edtMaxLength);
    delimiterLayout->addRow(lblPauseFrom, cbPauseFrom);

    pgcConnection = Named(new QTabWidget, "pgcConnection");

    tabSerial = Named(new QWidget, "tabSerial");
    gbComSettings = Named(new QGroupBox(QStringLiteral("Comm Settings")), "gbComSettings");
    lblComPort = Named(new QLabel(QStringLiteral("COM")), "lblComPort");
    edtComPort = EditableList<PortListBox>("edtComPort", {}, QStringLiteral("COM1"));
    lblBaud = Named(new QLabel(QStringLiteral("Baud")), "lblBaud");
    edtBaud = EditableList("edtBaud",
        { "300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200",
            "230400", "460800", "921600", "1000000" },
        QStringLiteral("19200"));
    Label3 = Named(new QLabel(QStringLiteral("Data Bits")), "Label3");
    edtDataBits = EditableList("edtDataBits", { "8", "7", "6", "5" }, QStringLiteral("8"));
    lblParity = Named(new QLabel(QStringLiteral("Parity")), "lblParity");
    edtparity = EditableList("edtparity", { "None", "Even", "Odd" }, QStringLiteral("None"));
    lblStopBits = Named(new QLabel(QStringLiteral("Stop Bits")), "lblStopBits");
    edtStopBits = EditableList("edtStopBits", { "1", "2" }, QStringLiteral("1"));
    Label5 = Named(new QLabel(QStringLiteral("DTR")), "Label5");
    edtDTR =
        EditableList("edtDTR", { "Enabled", "Disabled", "Handshake" }, QStringLiteral("Enabled"));
    lblRTS = Named(new QLabel(QStringLiteral("RTS")), "lblRTS");
    edtRTS = EditableList(
        "edtRTS", { "Disabled", "Enabled", "Toggle", "Handshake" }, QStringLiteral("Disabled"));
    cbCTSFlow = CaptionLeft(Named(new QCheckBox(QStringLiteral("CTS Flow")), "cbCTSFlow"));
    cbDSRFlow = CaptionLeft(Named(new QCheckBox(QStringLiteral("DSR Flow")), "cbDSRFlow"));
    chkReconnect = CaptionLeft(Named(new QCheckBox(QStringLiteral("Reconnect")), "chkReconnect"));
    chkReconnect->setToolTip(
        QStringLiteral("Reopen a port that was lost while open as soon as its device is back"));
    cbByteDelayed =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Byte Delay")), "cbByteDelayed"));
    edtByteDelayMs = Named(new QLineEdit(QStringLiteral("1")), "edtByteDelayMs");
    Label6 = Named(new QLabel(QStringLiteral("MS")), "Label6");
    btnSerialNotConnected = Lamp("btnSerialNotConnected", QColor(255, 0, 0));
    btnSerialConnected = Lamp("btnSerialConnected", QColor(0, 255, 0));
    btnSerialConnected->setVisible(false);

    auto* settingsLayout = new QFormLayout(gbComSettings);
    settingsLayout->setContentsMargins(4, 2, 4, 2);
    settingsLayout->setVerticalSpacing(2);
    settingsLayout->setHorizontalSpacing(4);
    settingsLayout->addRow(lblComPort, edtComPort);
    settingsLayout->addRow(lblBaud, edtBaud);
    settingsLayout->addRow(Label3, edtDataBits);
    settingsLayout->addRow(lblParity, edtparity);
    settingsLayout->addRow(lblStopBits, edtStopBits);
    settingsLayout->addRow(Label5, edtDTR);
    settingsLayout->addRow(lblRTS, edtRTS);
    auto* flowRow = new QHBoxLayout;
    flowRow->setSpacing(2);
    flowRow->addWidget(cbCTSFlow);
    flowRow->addWidget(cbDSRFlow);
    settingsLayout->addRow(flowRow);
    edtByteDelayMs->setMaximumWidth(40);
    auto* byteDelayRow = new QHBoxLayout;
    byteDelayRow->setSpacing(2);
    byteDelayRow->addWidget(cbByteDelayed);
    byteDelayRow->addWidget(edtByteDelayMs);
    byteDelayRow->addWidget(Label6);
    settingsLayout->addRow(byteDelayRow);
    settingsLayout->addRow(chkReconnect);
    modemLinesRow = new QWidget;
    auto* modemLinesLayout = new QHBoxLayout(modemLinesRow);
    modemLinesLayout->setContentsMargins(0, 0, 0, 0);
    modemLinesLayout->setSpacing(2);
    for (auto [indicator, name] : { std::pair { &lblCTS, "CTS" }, std::pair { &lblDSR, "DSR" },
             std::pair { &lblDCD, "DCD" }, std::pair { &lblRI, "RI" } }) {
        *indicator = new QLabel(QLatin1String(name));
        (*indicator)->setObjectName(QStringLiteral("lbl") + QLatin1String(name));
        (*indicator)->setAlignment(Qt::AlignCenter);
        (*indicator)->setFrameShape(QFrame::StyledPanel);
        modemLinesLayout->addWidget(*indicator);
    }
    modemLinesRow->hide();
    // The modem lines show beside the lamp while the port is open: no row of their own to scroll
    // to.
    auto* serialLampRow = new QHBoxLayout;
    serialLampRow->addWidget(btnSerialNotConnected);
    serialLampRow->addWidget(btnSerialConnected);
    serialLampRow->addWidget(modemLinesRow);
    serialLampRow->addStretch();
    settingsLayout->addRow(serialLampRow);
    // The settings scroll when the window is made too short to show them all.
    auto* settingsArea = new QScrollArea;
    settingsArea->setFrameShape(QFrame::NoFrame);
    settingsArea->setWidgetResizable(true);
    settingsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    settingsArea->setWidget(gbComSettings);
    // The settings are never cut at the side: the column grows to fit them.
    settingsArea->setMinimumWidth(gbComSettings->minimumSizeHint().width()
        + settingsArea->verticalScrollBar()->sizeHint().width());
    auto* serialPageLayout = new QVBoxLayout(tabSerial);
    serialPageLayout->setContentsMargins(0, 0, 0, 0);
    serialPageLayout->addWidget(settingsArea);

    TabTCPIP = Named(new QWidget, "TabTCPIP");
    lblTCPIPAddress = Named(new QLabel(QStringLiteral("IP Address / Name")), "lblTCPIPAddress");
    edtIPAddress = Named(new QLineEdit(QStringLiteral("localhost")), "edtIPAddress");
    lblIPPort = Named(new QLabel(QStringLiteral("Port")), "lblIPPort");
    edtIPPort = Named(new QLineEdit(QStringLiteral("3040")), "edtIPPort");
    btnTCPIPNotConnected = Lamp("btnTCPIPNotConnected", QColor(255, 0, 0));
    btnTCPIPConnected = Lamp("btnTCPIPConnected", QColor(0, 255, 0));
    btnTCPIPConnected->setVisible(false);
    auto* tcpipLayout = new QVBoxLayout(TabTCPIP);
    tcpipLayout->addWidget(lblTCPIPAddress);
    tcpipLayout->addWidget(edtIPAddress);
    tcpipLayout->addWidget(lblIPPort);
    tcpipLayout->addWidget(edtIPPort);
    auto* tcpipLampRow = new QHBoxLayout;
    tcpipLampRow->addWidget(btnTCPIPNotConnected);
    tcpipLampRow->addWidget(btnTCPIPConnected);
    tcpipLampRow->addStretch();
    tcpipLayout->addLayout(tcpipLampRow);
    tcpipLayout->addStretch();

    pgcConnection->addTab(tabSerial, QStringLiteral("Serial"));
    pgcConnection->addTab(TabTCPIP, QStringLiteral("TCPIP"));
    pgcConnection->setCurrentWidget(TabTCPIP);

    auto* leftColumn = new QWidget;
    leftColumn->setMinimumWidth(169);
    leftColumn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* leftLayout = new QVBoxLayout(leftColumn);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(rdgSendType);
    leftLayout->addWidget(gbDelimiter);
    leftLayout->addWidget(pgcConnection, 1);

    // The traffic view fills the rest.
    GroupBox1 = Named(new QGroupBox(QStringLiteral("Data In and Out")), "GroupBox1");
    reDataInOut = Named(new TrafficView, "reDataInOut");
    reDataInOut->setFont(fixedFont);
    edtNote = Named(new QLineEdit, "edtNote");
    edtNote->setFont(fixedFont);
    edtNote->setPlaceholderText(QStringLiteral("Note: Enter adds it to the traffic, Esc drops it"));
    edtNote->hide();
    auto* trafficLayout = new QVBoxLayout(GroupBox1);
    trafficLayout->addWidget(reDataInOut);
    trafficLayout->addWidget(edtNote);

    auto* middle = new QHBoxLayout;
    middle->addWidget(leftColumn);
    middle->addWidget(GroupBox1, 1);

    auto* central = new QWidget;
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(4, 4, 4, 0);
    centralLayout->addWidget(topBand);
    centralLayout->addLayout(middle, 1);
    setCentralWidget(central);

    sbMain = Named(new QStatusBar, "sbMain");
    sbMainPanel0 = Named(new QLabel, "sbMainPanel0");
    sbMainPanel0->setMinimumWidth(50);
    sbMain->addWidget(sbMainPanel0, 1);
    sbLogPanel = Named(new QLabel, "sbLogPanel");
    sbLogPanel->hide();
    sbMain->addWidget(sbLogPanel);
    sbActivityPanel = Named(new QLabel, "sbActivityPanel");
    sbMain->addWidget(sbActivityPanel);
    sbOpenPanel = Named(new QLabel, "sbOpenPanel");
    sbOpenPanel->hide();
    // The reason may be long: it takes the room it can get, and its tooltip holds it whole.
    sbMain->addWidget(sbOpenPanel, 2);
    sbLineErrorPanel = Named(new QLabel, "sbLineErrorPanel");
    sbLineErrorPanel->hide();
    sbMain->addWidget(sbLineErrorPanel);
    sbLinkPanel = Named(new QLabel, "sbLinkPanel");
    // Long panel texts are cut rather than widening the window; short ones are shown whole.
    for (QLabel* panel : { sbActivityPanel, sbOpenPanel, sbLinkPanel })
        panel->setMinimumWidth(1);
    sbMain->addPermanentWidget(sbLinkPanel);
    setStatusBar(sbMain);
}
