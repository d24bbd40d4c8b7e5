#include "app/ControlBuilders.h"
#include "app/FindBar.h"
#include "app/WindowUi.h"
#include "app/ShortTextDelegate.h"
#include "app/StatusPanel.h"
#include "conversions/Checksum.h"
#include "record/TrafficView.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

void BuildWindowUi(QMainWindow& window, WindowUi& ui, QWidget* settingsColumn)
{
    window.setObjectName(QStringLiteral("frmRS232Tester"));
    window.setWindowTitle(QStringLiteral("Plimtor Tester 1.5"));
    window.move(715, 181);
    window.resize(597, 734);
    const QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    // Top band: Clear and Time Stamp on the left, the message to send on the right.
    ui.btnResetAll = Named(new QPushButton(QStringLiteral("Clear")), "btnResetAll");
    ui.chkTimeStamp =
        CaptionLeft(Named(new QCheckBox(QStringLiteral("Time Stamp")), "chkTimeStamp"));
    ui.btnLog = Named(new QPushButton(QStringLiteral("Log")), "btnLog");
    ui.btnLog->setCheckable(true);
    ui.btnLog->setToolTip(QStringLiteral("Log every traffic line and note to a file"));
    auto* clearColumn = new QWidget;
    clearColumn->setFixedWidth(122);
    auto* clearLayout = new QVBoxLayout(clearColumn);
    clearLayout->setContentsMargins(6, 2, 6, 2);
    clearLayout->setSpacing(2);
    clearLayout->addWidget(ui.btnResetAll);
    clearLayout->addWidget(ui.chkTimeStamp);
    ui.btnSettings = Named(new QToolButton, "btnSettings");
    ui.btnSettings->setText(QStringLiteral("≡"));
    ui.btnSettings->setToolTip(QStringLiteral("Settings: profiles, and the defaults"));
    ui.btnSettings->setPopupMode(QToolButton::InstantPopup);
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
    logRow->addWidget(ui.btnLog, 1);
    logRow->addWidget(ui.btnSettings);
    clearLayout->addLayout(logRow);
    clearLayout->addStretch();

    ui.gbSend = Named(new QGroupBox(QStringLiteral("Data To Send")), "gbSend");
    ui.gbSend->setFont(fixedFont);
    ui.edtToData = EditableList("edtToData", {}, QStringLiteral("This is a Test"));
    ui.edtToData->setMaxVisibleItems(20);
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
    ui.edtToData->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui.btnSend = Named(new QPushButton(QStringLiteral("Send")), "btnSend");
    ui.btnSend->setDefault(true);
    ui.btnQuickSendPanel = Named(new QToolButton, "btnQuickSendPanel");
    ui.btnQuickSendPanel->setText(QStringLiteral("F1…"));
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
    ui.btnStopRepeat->setEnabled(false);
    ui.btnStopRepeat->setToolTip(QStringLiteral("Stop the repeat run (Esc)"));
    // Counts and delays are short: the message box, not these, takes a wider window's room.
    const int numberWidth =
        ui.edtTimesToRepeat->fontMetrics().horizontalAdvance(QLatin1String("0")) * 11 + 12;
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
    for (const ChecksumAlgorithm algorithm : ChecksumAlgorithms)
        ui.cbChecksum->addItem(QString::fromLatin1(ChecksumName(algorithm)));
    ui.cbChecksum->setToolTip(QStringLiteral(
        "A check over each message's bytes, appended before the send end: Send, Repeat and the "
        "quick-send buttons"));
    ui.btnChecksumSwapBytes = Named(new QToolButton, "btnChecksumSwapBytes");
    ui.btnChecksumSwapBytes->setText(QStringLiteral("\u21C4"));
    ui.btnChecksumSwapBytes->setCheckable(true);
    ui.btnChecksumSwapBytes->setToolTip(
        QStringLiteral("Swap the check's bytes: CRC-16/MODBUS puts its low byte first, the others "
                       "their high byte first"));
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
    topBand->setMinimumHeight(97);
    topBand->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* topLayout = new QHBoxLayout(topBand);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(clearColumn);
    topLayout->addWidget(ui.gbSend, 1);

    // The traffic view fills the rest.
    ui.GroupBox1 = Named(new QGroupBox(QStringLiteral("Data In and Out")), "GroupBox1");
    ui.reDataInOut = Named(new TrafficView, "reDataInOut");
    ui.reDataInOut->setFont(fixedFont);
    ui.edtNote = Named(new QLineEdit, "edtNote");
    ui.edtNote->setFont(fixedFont);
    ui.edtNote->setPlaceholderText(
        QStringLiteral("Note: Enter adds it to the traffic, Esc drops it"));
    ui.edtNote->hide();
    // Choices past the send box's own sit just under it, where they cost the settings column no
    // height: the check appended to each message.
    ui.lblChecksum = Named(new QLabel(QStringLiteral("Checksum")), "lblChecksum");
    ui.lblChecksum->setBuddy(ui.cbChecksum);
    ui.sendToolsRow = new QHBoxLayout;
    ui.sendToolsRow->setContentsMargins(0, 0, 0, 0);
    ui.sendToolsRow->setSpacing(2);
    ui.btnSendFile = Named(new QToolButton, "btnSendFile");
    ui.btnSendFile->setText(QStringLiteral("File\u2026"));
    ui.btnSendFile->setToolTip(QStringLiteral(
        "Send a file on the link: as it is, or line by line, each line after the device's reply"));
    ui.sendToolsRow->addWidget(ui.btnSendFile);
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
    trafficLayout->addWidget(BuildFindBar(ui, fixedFont));
    trafficLayout->addWidget(ui.edtNote);

    auto* middle = new QHBoxLayout;
    middle->addWidget(settingsColumn);
    middle->addWidget(ui.GroupBox1, 1);

    auto* central = new QWidget;
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(4, 4, 4, 0);
    centralLayout->addWidget(topBand);
    ui.gbQuickSend = Named(new QGroupBox(QStringLiteral("Quick Send")), "gbQuickSend");
    ui.gbQuickSend->hide();
    centralLayout->addWidget(ui.gbQuickSend);
    centralLayout->addLayout(middle, 1);
    window.setCentralWidget(central);

    ui.sbMain = Named(new QStatusBar, "sbMain");
    ui.sbMainPanel0 =
        Named(new StatusPanel(QStringLiteral("Connecting to: 192.168.100.200")), "sbMainPanel0");
    ui.sbMain->addWidget(ui.sbMainPanel0, 1);
    // The log's name, or why it stopped: both may name a long path.
    ui.sbLogPanel = Named(new StatusPanel, "sbLogPanel");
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
    ui.sbMain->addPermanentWidget(ui.sbLinkPanel);
    // The bar is as tall as its text panels: a taller one would take the height from the page.
    const int panelHeight = ui.sbMainPanel0->sizeHint().height();
    ui.pbSendFile = Named(new QProgressBar, "pbSendFile");
    ui.pbSendFile->setMaximumHeight(panelHeight);
    ui.pbSendFile->setRange(0, 1000);
    ui.pbSendFile->setTextVisible(true);
    ui.pbSendFile->hide();
    ui.sbMain->addWidget(ui.pbSendFile, 1);
    ui.btnStopSendFile = Named(new QToolButton, "btnStopSendFile");
    ui.btnStopSendFile->setText(QStringLiteral("Stop"));
    ui.btnStopSendFile->setMaximumHeight(panelHeight);
    ui.btnStopSendFile->setToolTip(QStringLiteral("Stop sending the file (Esc)"));
    ui.btnStopSendFile->hide();
    ui.sbMain->addWidget(ui.btnStopSendFile);
    window.setStatusBar(ui.sbMain);
}
