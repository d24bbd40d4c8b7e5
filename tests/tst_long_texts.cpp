#include "support/BoxCatcher.h"
#include "support/FullBacklogListener.h"
#include "support/LoopbackPeer.h"
#include "support/PseudoTerminal.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

#include "app/MessageBoxes.h"
#include "app/StatusPanel.h"
#include "links/SerialController.h"
#include "links/TcpController.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <functional>

namespace {

const QChar ShortenedMark(0x2026);

// The longest a path may be for the system to open it (PATH_MAX, less its final zero).
constexpr int LongestOpenablePath = 4095;

// root followed by directories named as long as a name may be (255 characters), for a path of
// exactly length characters.
QString NestedPath(const QString& root, int length)
{
    QString path = root;
    char letter = 'a';
    while (path.size() < length) {
        const qsizetype remaining = length - path.size();
        qsizetype name = std::min<qsizetype>(255, remaining - 1);
        // A name of its own needs a slash before it: no single character may be left over.
        if (remaining - 1 - name == 1)
            --name;
        path += u'/' + QString(name, QLatin1Char(letter));
        letter = letter == 'z' ? 'a' : char(letter + 1);
    }
    return path;
}

// The text a pointer resting on the widget is shown.
QString ToolTipShown(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
}

struct ShownBox
{
    QRect available;
    QRect frame;
    // The frame once the details are shown, when there are any.
    QRect frameWithDetails;
    QString text;
    QString detailedText;
    // What of the box's texts does not fit the room its label has.
    QStringList cut;
};

// Shows a box as the program does when no one catches boxes, opens its details when it has them,
// and clicks its OK.
ShownBox ShowAndAnswer(const std::function<void()>& show)
{
    ShownBox shown;
    QTimer answer;
    answer.setInterval(10);
    bool answered = false;
    QObject::connect(&answer, &QTimer::timeout, [&shown, &answered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (shown.frame.isNull()) {
            shown.available = box->screen()->availableGeometry();
            shown.frame = box->frameGeometry();
            shown.text = box->text();
            shown.detailedText = box->detailedText();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text().isEmpty())
                    continue;
                const int height = label->hasHeightForWidth()
                    ? label->heightForWidth(label->width())
                    : label->minimumSizeHint().height();
                if (label->minimumSizeHint().width() > label->width() || height > label->height())
                    shown.cut << QString("\"%1\" needs %2x%3 px and has %4x%5")
                                     .arg(label->text().left(40))
                                     .arg(label->minimumSizeHint().width())
                                     .arg(height)
                                     .arg(label->width())
                                     .arg(label->height());
            }
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::ActionRole) {
                    button->click();
                    return;
                }
            }
        } else if (!box->detailedText().isEmpty()) {
            shown.frameWithDetails = box->frameGeometry();
        }
        box->button(QMessageBox::Ok)->click();
        answered = true;
    });
    answer.start();
    show();
    // The box holds no event loop of its own: the program is back before anyone answered it.
    QTest::qWaitFor([&answered] { return answered; }, 10000);
    return shown;
}

QString Described(const QRect& rect)
{
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class LongTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shortensLongPanelTextsInTheMiddle_data();
    void shortensLongPanelTextsInTheMiddle();
    void everyPanelShortensAnyText_data();
    void everyPanelShortensAnyText();
    void drawsATextThatFitsWhole();
    void longHistoryEntryDoesNotWidenTheWindow();
    void boxesFitTheScreen_data();
    void boxesFitTheScreen();

private:
    // The panel the long text went to, the text it holds whole, and its tooltip.
    struct Placed
    {
        QLabel* panel = nullptr;
        QString whole;
        QString toolTip;
    };
    // Brings up the place; a test that cannot is failed there.
    void PlaceLongText(const QString& place, Placed& placed);
    void ShowSerialPage() const;
    // The window kept the width it opened with, and the least it asks for fits its screen.
    void CheckWindowKeepsItsWidth() const;
    // The panel draws the start and the end of its text with a mark between, within its width, and
    // does so afresh at another width.
    void CheckShortenedInTheMiddle(StatusPanel* panel);

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
    int openedWidth = 0;
    // What a case brought up, kept until the case ends.
    std::unique_ptr<PseudoTerminal> line;
    std::unique_ptr<LoopbackPeer> peer;
    std::unique_ptr<FullBacklogListener> unanswered;
};

void LongTextsTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
    openedWidth = window->width();
    QVERIFY(window->frameGeometry().width() <= window->screen()->availableGeometry().width());
}

void LongTextsTest::cleanup()
{
    window.reset();
    unanswered.reset();
    peer.reset();
    line.reset();
    boxes.reset();
    directory.reset();
}

void LongTextsTest::ShowSerialPage() const
{
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
}

void LongTextsTest::CheckWindowKeepsItsWidth() const
{
    // Sizes follow texts at the next turn of the event loop.
    QApplication::processEvents();
    QCOMPARE(window->width(), openedWidth);
    const int available = window->screen()->availableGeometry().width();
    QVERIFY2(window->minimumSizeHint().width() <= available,
        qPrintable(QString("the window asks for %1 px of %2")
                       .arg(window->minimumSizeHint().width())
                       .arg(available)));
    QVERIFY(window->frameGeometry().width() <= available);
}

void LongTextsTest::CheckShortenedInTheMiddle(StatusPanel* panel)
{
    QVERIFY(panel->isVisible());
    const auto check = [panel] {
        const QString whole = panel->text();
        const QString shown = panel->ShownText();
        const qsizetype mark = shown.indexOf(ShortenedMark);
        if (mark <= 0 || mark == shown.size() - 1)
            return QString("\"%1\" shows no start and end of \"%2\"").arg(shown, whole.left(80));
        if (!whole.startsWith(shown.left(mark)) || !whole.endsWith(shown.mid(mark + 1)))
            return QString("\"%1\" is not the start and the end of its text").arg(shown);
        const int needed = panel->fontMetrics().horizontalAdvance(shown);
        if (needed > panel->contentsRect().width())
            return QString("\"%1\" needs %2 px and has %3")
                .arg(shown)
                .arg(needed)
                .arg(panel->contentsRect().width());
        return QString();
    };
    const QString atOpenedWidth = check();
    QVERIFY2(atOpenedWidth.isEmpty(), qPrintable(atOpenedWidth));

    // Given more room, it shows more of the text.
    const QString narrower = panel->ShownText();
    const QRect available = window->screen()->availableGeometry();
    window->resize(
        available.width() - (window->frameGeometry().width() - window->width()), window->height());
    QTRY_VERIFY(panel->ShownText().size() > narrower.size());
    const QString atWiderWidth = check();
    QVERIFY2(atWiderWidth.isEmpty(), qPrintable(atWiderWidth));
}

void LongTextsTest::PlaceLongText(const QString& place, Placed& placed)
{
    // An address written with 4,991 leading zeros is still 127.0.0.1 (0177 is octal), and needs
    // no name service.
    const QString address = QString(4991, '0') + "177.0.0.1";
    if (place == "log name") {
        // As deep as the system opens, in a file named as long as a name may be.
        const QString name = "traffic-" + QString(243, 'n') + ".log";
        const QString folder = NestedPath(directory->Path(), LongestOpenablePath - 256);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + '/' + name;
        QVERIFY(window->StartLog(path, false));
        placed = { Find<QLabel>(*window, "sbLogPanel"), "Log: " + name,
            QFileInfo(path).absoluteFilePath() };
    } else if (place == "log stopped") {
        const QString path = NestedPath(directory->Path(), 5000 - 12) + "/traffic.log";
        QVERIFY(!window->StartLog(path, false));
        auto* panel = Find<QLabel>(*window, "sbLogPanel");
        QVERIFY2(panel->text().startsWith("Cannot open the log file " + path + ": "),
            qPrintable(panel->text().left(80)));
        placed = { panel, panel->text(), panel->text() };
    } else if (place == "port open failure") {
        ShowSerialPage();
        const QString path = NestedPath(directory->Path(), 5000 - 11) + "/ttyUSB0-if";
        Find<QComboBox>(*window, "edtComPort")->setEditText(path);
        Click(*window, "btnSerialNotConnected");
        auto* panel = Find<QLabel>(*window, "sbOpenPanel");
        QTRY_VERIFY_WITH_TIMEOUT(panel->text().contains(path), 5000);
        // The red lamp says it too.
        QCOMPARE(Find<QToolButton>(*window, "btnSerialNotConnected")->toolTip(), panel->text());
        placed = { panel, panel->text(), panel->text() };
    } else if (place == "serial link") {
        // A link to the line, as long a path as the port's lock file can be named after (its name
        // is the path with "LCK.." before it).
        line = std::make_unique<PseudoTerminal>();
        const QString path = directory->FilePath(QString(250 - directory->Path().size() - 1, 'p'));
        QVERIFY(QFile::link(line->SlavePath(), path));
        ShowSerialPage();
        Find<QComboBox>(*window, "edtComPort")->setEditText(path);
        Click(*window, "btnSerialNotConnected");
        QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 5000);
        auto* panel = Find<QLabel>(*window, "sbLinkPanel");
        QTRY_VERIFY(panel->text().startsWith(path + " 19200 8N1  ·  sent 0 B"));
        placed = { panel, panel->text(), panel->text() };
    } else if (place == "tcp link") {
        peer = std::make_unique<LoopbackPeer>();
        TypeAndLeave(*window, "edtIPAddress", address);
        TypeAndLeave(*window, "edtIPPort", QString::number(peer->Port()));
        Click(*window, "btnTCPIPNotConnected");
        QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 5000);
        const QString whole =
            QString("%1:%2  ·  sent 0 B  ·  received 0 B").arg(address).arg(peer->Port());
        QTRY_COMPARE(Find<QLabel>(*window, "sbLinkPanel")->text(), whole);
        placed = { Find<QLabel>(*window, "sbLinkPanel"), whole, whole };
    } else if (place == "tcp connecting") {
        unanswered = std::make_unique<FullBacklogListener>();
        QVERIFY(unanswered->IsFull());
        TypeAndLeave(*window, "edtIPAddress", address);
        TypeAndLeave(*window, "edtIPPort", QString::number(unanswered->Port()));
        Click(*window, "btnTCPIPNotConnected");
        const QString whole = "Connecting to: " + address;
        QTRY_COMPARE(Find<QLabel>(*window, "sbMainPanel0")->text(), whole);
        placed = { Find<QLabel>(*window, "sbMainPanel0"), whole, whole };
    } else {
        QFAIL(qPrintable("no such place: " + place));
    }
}

// Every place that can name a long path or address: the panel keeps the whole text as its text and
// in its tooltip, draws its start and its end, and the window keeps its width.
void LongTextsTest::shortensLongPanelTextsInTheMiddle_data()
{
    QTest::addColumn<QString>("place");
    for (const char* place : { "log name", "log stopped", "port open failure", "serial link",
             "tcp link", "tcp connecting" })
        QTest::newRow(place) << QString(place);
}

void LongTextsTest::shortensLongPanelTextsInTheMiddle()
{
    QFETCH(QString, place);
    Placed placed;
    PlaceLongText(place, placed);
    if (QTest::currentTestFailed())
        return;
    CheckWindowKeepsItsWidth();
    if (QTest::currentTestFailed())
        return;
    auto* panel = dynamic_cast<StatusPanel*>(placed.panel);
    QVERIFY2(panel, "the panel is no status panel");
    QCOMPARE(panel->text(), placed.whole);
    QCOMPARE(ToolTipShown(panel), placed.toolTip);
    // The connection state stays whole beside it.
    if (panel->objectName() != "sbMainPanel0") {
        auto* main = Find<QLabel>(*window, "sbMainPanel0");
        QVERIFY(
            main->fontMetrics().horizontalAdvance(main->text()) <= main->contentsRect().width());
    }
    CheckShortenedInTheMiddle(panel);
}

// Whatever a panel of the bar is given, however long, it shortens rather than widen the window.
void LongTextsTest::everyPanelShortensAnyText_data()
{
    QTest::addColumn<QString>("panel");
    for (const char* panel : { "sbMainPanel0", "sbLogPanel", "sbActivityPanel", "sbOpenPanel",
             "sbLineErrorPanel", "sbLinkPanel" })
        QTest::newRow(panel) << QString(panel);
}

void LongTextsTest::everyPanelShortensAnyText()
{
    QFETCH(QString, panel);
    auto* label = Find<QLabel>(*window, panel.toLatin1().constData());
    const QString text = "From here " + QString(5000, 'x') + " to there";
    label->setText(text);
    label->setToolTip(QString());
    label->show();
    CheckWindowKeepsItsWidth();
    if (QTest::currentTestFailed())
        return;
    auto* shown = dynamic_cast<StatusPanel*>(label);
    QVERIFY2(shown, "the panel is no status panel");
    QCOMPARE(shown->text(), text);
    QVERIFY(shown->ShownText().startsWith("From here x"));
    QVERIFY(shown->ShownText().endsWith("x to there"));
    QCOMPARE(ToolTipShown(shown), text);
    CheckShortenedInTheMiddle(shown);
}

// A text that fits is drawn as it is, with no tooltip repeating it.
void LongTextsTest::drawsATextThatFitsWhole()
{
    auto* panel = dynamic_cast<StatusPanel*>(Find<QLabel>(*window, "sbLineErrorPanel"));
    QVERIFY2(panel, "the panel is no status panel");
    panel->setText("Parity errors: 3");
    panel->show();
    CheckWindowKeepsItsWidth();
    QCOMPARE(panel->ShownText(), QString("Parity errors: 3"));
    QCOMPARE(ToolTipShown(panel), QString());
}

void LongTextsTest::longHistoryEntryDoesNotWidenTheWindow()
{
    window.reset();
    const QString entry = "{02}LOAD " + NestedPath("/media/usb", 5000 - 14) + "{03}";
    QVERIFY(WriteFile("PLT_Hist.txt", entry.toLatin1() + "\r\nshort\r\n"));
    window = ShowTesterWindow();
    QCOMPARE(HistoryItems(*window).first(), entry);
    CheckWindowKeepsItsWidth();

    // Chosen from the list, the entry fills the box: the box and the line under it stay as wide.
    auto* box = Find<QComboBox>(*window, "edtToData");
    const int boxWidth = box->width();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(box->view()->isVisible());
    QTest::keyClick(box->view(), Qt::Key_Home);
    const QRect available = window->screen()->availableGeometry();
    QVERIFY2(box->view()->window()->frameGeometry().width() <= available.width(),
        qPrintable(QString("the list is %1 px wide").arg(box->view()->window()->width())));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentText(), entry);
    CheckWindowKeepsItsWidth();
    QCOMPARE(box->width(), boxWidth);
}

// A box lies within the screen, frame and all, and shows its text in lines that fit it. A text
// too long for that is shown shortened in the middle, and whole in the box's details.
void LongTextsTest::boxesFitTheScreen_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortened");
    const QString path = NestedPath("/home/user", 5000 - 12) + "/traffic.log";
    QTest::newRow("error, path of 5,000 characters")
        << true << "Cannot create file \"" + path + "\". File name too long" << true;
    QTest::newRow("notice, path of 5,000 characters")
        << false << "The history file \"" + path + "\" is not a regular file." << true;
    QTest::newRow("error, one word of 5,000 characters") << true << QString(5000, 'w') << true;
    QString words;
    while (words.size() < 5000)
        words += QString("message %1 of the run; ").arg(words.size());
    QTest::newRow("error, 5,000 characters in words") << true << words << true;
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K3XQ2B-if00-port0";
    QTest::newRow("error, a usual long path")
        << true << "Cannot open " + byId + ": No such file or directory" << false;
    QTest::newRow("error, short") << true << QString("Serial Port is not Open") << false;
}

void LongTextsTest::boxesFitTheScreen()
{
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(bool, shortened);
    boxes.reset();
    const ShownBox shown = ShowAndAnswer([this, error, &text] {
        if (error)
            ShowErrorBox(window.get(), text);
        else
            ShowNoticeBox(window.get(), text);
    });
    QVERIFY2(shown.frame.isValid(), "no box came up");
    QVERIFY2(shown.available.contains(shown.frame),
        qPrintable(QString("the box's frame %1 leaves the screen's %2")
                       .arg(Described(shown.frame), Described(shown.available))));
    QVERIFY2(shown.cut.isEmpty(), qPrintable(shown.cut.join("; ")));
    if (shortened) {
        QCOMPARE(shown.detailedText, text);
        QVERIFY(shown.text.size() < text.size());
        QVERIFY(shown.text.startsWith(text.left(8)));
        QVERIFY(shown.text.endsWith(text.right(8)));
        QVERIFY2(shown.available.contains(shown.frameWithDetails),
            qPrintable(QString("with its details, the box's frame %1 leaves the screen's %2")
                           .arg(Described(shown.frameWithDetails), Described(shown.available))));
    } else {
        QCOMPARE(shown.text, text);
        QCOMPARE(shown.detailedText, QString());
    }
    CheckWindowKeepsItsWidth();
}

QTEST_MAIN(LongTextsTest)
#include "tst_long_texts.moc"
