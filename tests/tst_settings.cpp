/*
 * Drives the tester window through its own controls to find out which settings outlive it: a
 * control is changed as a user would change it, the window is closed and built anew in the same
 * temporary folder, and the text the controls show is compared with a snapshot taken before.
 * Tables of controls feed both the tests of one setting and those that change everything at once.
 * The same snapshots judge the reset action, named profiles, damaged or foreign settings files and
 * command line options. Each test gets a new folder, box catcher and window, in that order, and
 * lets them go in reverse.
 */
#include "support/BoxCatcher.h"
#include "support/PseudoTerminal.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

#include "app/CommandLine.h"
#include "app/ProfileDialog.h"
#include "app/QuickSendFileDialog.h"
#include "app/QuickSendButton.h"
#include "app/WindowPlacement.h"
#include "links/SerialController.h"
#include "links/TcpController.h"
#include "record/TrafficRecord.h"
#include "rules/SettingsText.h"
#include "sending/SendHistory.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTime>
#include <QToolButton>
#include <sys/stat.h>

namespace {

// How each setting is changed in the window, as a user changes it.
enum class Change { Type, Click, Choose, Page };

// One step on one widget. Rows are written as plain brace lists, in the tables and straight in
// calls to Make, so the order of the fields is part of the format.
struct Control
{
    // The widget's object name. It also names the test row and starts the "name=value" line in a
    // snapshot, so it has to be unique within its window.
    const char* name;
    // Decides which widget class Make casts to: Page needs a QTabWidget, Click a button and Choose
    // a combo box. Type suits anything that takes keys, an editable combo box included.
    Change change;
    // What is typed or chosen; for a click, nothing.
    const char* value;
};

// Every setting the window keeps, each changed away from its default.
const Control Controls[] = {
    { "pgcConnection", Change::Page, "Serial" },
    { "edtComPort", Change::Type, "/dev/ttyUSB3" },
    { "edtBaud", Change::Type, "115200" },
    { "edtDataBits", Change::Type, "7" },
    { "edtparity", Change::Type, "Even" },
    { "edtStopBits", Change::Type, "2" },
    { "edtDTR", Change::Type, "Disabled" },
    { "edtRTS", Change::Type, "Toggle" },
    { "cbCTSFlow", Change::Click, nullptr },
    { "cbDSRFlow", Change::Click, nullptr },
    { "chkReconnect", Change::Click, nullptr },
    { "chkShareSerialPort", Change::Click, nullptr },
    { "cbByteDelayed", Change::Click, nullptr },
    { "edtByteDelayMs", Change::Type, "7" },
    { "edtIPAddress", Change::Type, "192.0.2.7" },
    { "edtIPPort", Change::Type, "5021" },
    { "cbTcpRole", Change::Choose, "Server" },
    { "chkTcpReplacePeer", Change::Click, nullptr },
    { "cbTcpProtocol", Change::Choose, "RFC 2217" },
    { "chkUseDelimiter", Change::Click, nullptr },
    { "edtDelimiter", Change::Type, "0A" },
    { "edtMaxLength", Change::Type, "64" },
    { "edtPauseMs", Change::Type, "25" },
    { "cbPauseFrom", Change::Choose, "Last byte" },
    { "cbSendEnd", Change::Choose, "CR LF" },
    { "cbChecksum", Change::Choose, "CRC-16/MODBUS" },
    { "btnChecksumSwapBytes", Change::Click, nullptr },
    { "rdbHex", Change::Click, nullptr },
    { "chkTimeStamp", Change::Click, nullptr },
    { "cbStampMode", Change::Choose, "Since last sent line" },
    { "edtTimesToRepeat", Change::Type, "9" },
    { "edtRepeatDelay", Change::Type, "1250" },
};

// The file's options, each changed away from its default in the Send file dialog; those of a line
// by line send need that mode chosen first.
const Control FileControls[] = {
    { "edtSendFileByteDelay", Change::Type, "25" },
    { "edtSendFileLineDelay", Change::Type, "40" },
    { "rdbSendFileLines", Change::Click, nullptr },
    { "edtSendFilePattern", Change::Type, "ok>" },
    { "cbSendFilePatternKind", Change::Choose, "Bytes" },
    { "edtSendFileTimeout", Change::Type, "1500" },
    { "chkSendFileGoOn", Change::Click, nullptr },
    { "chkSendFileChecksum", Change::Click, nullptr },
};

// What a control shows, as text to compare.
QString Shown(const QWidget& window, const char* name)
{
    // The search covers all descendants by object name. A name that is not found gives null, which
    // fails each qobject_cast below and so ends at qFatal.
    QObject* control = window.findChild<QObject*>(QLatin1String(name));
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        return spin->cleanText();
    // A page is known by its tab's title, not its index, so the result can be compared with the
    // "Serial" of the table.
    if (auto* pages = qobject_cast<QTabWidget*>(control))
        return pages->tabText(pages->currentIndex());
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    // For an editable combo box currentText is what stands in its edit field, so typed and chosen
    // values are read the same way.
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentText();
    // Check boxes, radio buttons and checkable tool buttons all come here. Their caption plays no
    // part, only whether they are checked.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    // qFatal does not return, which is why no value follows it. A misspelt name stops the run
    // instead of reading as a setting that stayed the same.
    qFatal("no control %s", name);
}

// Sends the text one key at a time to whatever has the focus, so the caller must put the focus on
// the right field first. The focus widget is asked for again at each character, in case a key
// moves it.
void TypeKeys(const QString& text)
{
    for (const QChar character : text)
        QTest::keyClicks(QApplication::focusWidget(), QString(character));
}

// Carries out one step on a window or dialog. It does not check that anything changed: a test that
// needs to know compares Shown before and after. The static casts trust the row, so its kind of
// change must suit the widget of that name.
void Make(QWidget& window, const Control& control)
{
    QWidget* widget = Find<QWidget>(window, control.name);
    switch (control.change) {
    case Change::Page: {
        auto* pages = static_cast<QTabWidget*>(widget);
        // The page is looked for by title. If no tab has it, the current page stays, and a test
        // comparing the value shown with the one asked for fails.
        for (int index = 0; index < pages->count(); ++index)
            if (pages->tabText(index) == QLatin1String(control.value))
                pages->setCurrentIndex(index);
        break;
    }
    case Change::Type: {
        QWidget* field = widget;
        // An editable combo box takes its text in an inner line edit, so the keys must go there.
        // One that is not editable has no line edit and belongs under Choose.
        if (auto* box = qobject_cast<QComboBox*>(widget))
            field = box->lineEdit();
        // TypeKeys follows the focus, so the field must have it before the typing starts.
        field->setFocus(Qt::MouseFocusReason);
        // Selecting everything and deleting it makes the new text replace the old. Without this,
        // typing 115200 into a field showing 19200 would mix the two. With an empty value the
        // field is simply left empty.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        TypeKeys(QLatin1String(control.value));
        LeaveField(widget);
        break;
    }
    case Change::Click:
        // A click toggles, so doing the same check box twice brings it back to where it was, and
        // clicking a radio button that is already checked changes nothing. A disabled button
        // ignores it.
        static_cast<QAbstractButton*>(widget)->click();
        break;
    case Change::Choose: {
        auto* box = static_cast<QComboBox*>(widget);
        // findText gives -1 for an entry the list lacks, and index -1 clears the choice. A wrong
        // value therefore shows as an empty text and fails the comparison, instead of leaving the
        // old entry in place.
        box->setCurrentIndex(box->findText(QLatin1String(control.value)));
        break;
    }
    }
}

} // namespace

// Qt Test runs init and cleanup round each test function and again round each of its data rows, so
// no row finds files or windows of the one before. The helpers are plain private methods, not
// slots, and so are not run as tests.
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // A slot whose name ends in _data is not a test: it fills the rows for the slot of the same
    // name without that ending, so the two must be renamed together.
    void init();
    void cleanup();

    void eachSettingComesBack_data();
    void eachSettingComesBack();
    void everySettingComesBackTogether();
    void restoredFramingAndEndTakeEffect();
    void eachTcpRoleKeepsItsOwnAddress();
    void quickSendButtonsComeBack();
    void theLongestButtonsComeBackFromEveryFile_data();
    void theLongestButtonsComeBackFromEveryFile();
    void windowPlaceAndSizeComeBack();
    void eachFileOptionComesBack_data();
    void eachFileOptionComesBack();
    void aFreshInstallStartsWithTheDefaultsAndWritesNothing();
    void aDeletedFileMeansTheDefaults();
    void aBadFileGivesDefaultsAndOneBoxAndIsLeftAlone_data();
    void aBadFileGivesDefaultsAndOneBoxAndIsLeftAlone();
    void aBadFileIsReplacedOnceASettingChanges();
    void aFileThatIsNoRegularFileIsNeverWritten();
    void aFileNotTheWindowsIsLeftByteForByteUntilASettingChanges_data();
    void aFileNotTheWindowsIsLeftByteForByteUntilASettingChanges();
    void aLinkedSettingsFileStaysALinkAndItsTargetIsWritten();
    void theFileIsReadWithoutATemporaryFolder();
    void resetReturnsTheDefaultsAndKeepsTrafficAndHistory();
    void resetClosesTheLinkAndConnectsNothing();
    void theCommandLineWinsOverSavedSettings();
    void restoringTheLinkSettingsConnectsNothing();
    void aSavedProfileBringsEverySettingBack();
    void aProfileLacksNothingOfTheWindowBefore();
    void aBadProfileGivesDefaultsAndOneBox();
    void aProfileBringsBackTheMaximizedWindowAndItsNormalPlace();
    void profileNamesAreRefusedOutsideTheSafeSet_data();
    void profileNamesAreRefusedOutsideTheSafeSet();
    void profileNamesAreMeasuredInBytes_data();
    void profileNamesAreMeasuredInBytes();
    void openingAProfileClosesTheLinkAndConnectsNothing();
    void theProfileOnTheCommandLineStartsTheWindow();
    void theCommandLineHoldsForItsRunOnly_data();
    void theCommandLineHoldsForItsRunOnly();
    void aSettingChangedAfterTheCommandLineIsSaved();
    void aProfileOnTheCommandLineLeavesTheSettingsFileItsOwn();

private:
    // Opens the Send file dialog from its button.
    QWidget* OpenFileDialog();
    // Closes the window as the user does, and opens the next one in the same settings folder.
    void Reopen();
    // Every control of the table as the window shows it.
    QStringList AllShown() const;
    void EditQuickButton(int index, const QString& name, const QString& message);
    QPair<QString, QString> QuickButtonContents(int index);
    void PickFromMenu(int index, const QString& entry);
    void SaveProfile(const QString& name);
    // Opens name from the menu; gives the names it offered.
    QStringList OpenProfile(const QString& name);
    QString ProfileFile(const QString& name) const;
    // Starts the window as the command line asks, and waits until it has.
    void ApplyCommandLine(const QStringList& arguments);

    // These three are declared in the order they are built, so that plain destruction of the
    // object would also take the window first and the folder last.
    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
};

// The order matters. The folder must be in place before the window reads its settings, and the box
// catcher before the window is made, because a bad settings file raises its box while the window
// starts.
void SettingsTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
}

// The answerers are set through free functions, not on the window, so they would outlast it.
// Clearing them keeps one test's answers out of the next test's dialogs.
void SettingsTest::cleanup()
{
    SetProfileNameAnswerer({});
    SetProfileChoiceAnswerer({});
    SetQuickSendFileAnswerer({});
    // The window goes while the box catcher and the folder still exist, so whatever it does on its
    // way out still meets both.
    window.reset();
    boxes.reset();
    directory.reset();
}

// The old window is closed and destroyed before the next is built, so the two are never alive
// together and the new one can know only what reached the disk.
void SettingsTest::Reopen()
{
    window->close();
    window.reset();
    window = ShowTesterWindow();
}

// Gives the state of the window as "name=value" lines in a fixed order: 32 rows of Controls, 2
// more display modes and 12 quick send buttons, 46 lines in all. Since the order does not change,
// two snapshots can be compared line by line.
QStringList SettingsTest::AllShown() const
{
    QStringList shown;
    for (const Control& control : Controls)
        shown << QStringLiteral("%1=%2").arg(control.name, Shown(*window, control.name));
    // The table holds only rdbHex of the three display modes. With the other two added, going from
    // text to hex changes two lines: rdbText to off and rdbHex to on.
    for (const char* mode : { "rdbText", "rdbDecimal" })
        shown << QStringLiteral("%1=%2").arg(mode, Shown(*window, mode));
    for (int index = 1; index <= 12; ++index) {
        const auto* button =
            Find<QuickSendButton>(*window, qPrintable(QStringLiteral("btnQuickSend%1").arg(index)));
        // This takes what the button shows on its face and in its tool tip. Tests that need the
        // exact name and message use QuickButtonContents, which reads them in the editor.
        shown << button->Label() + QLatin1Char('=') + button->toolTip();
    }
    return shown;
}

// Opens the context menu of a quick send button and clicks the entry whose text equals the one
// given. It returns only once the menu has gone and the main window is active again, so the caller
// can go on with the keyboard at once.
void SettingsTest::PickFromMenu(int index, const QString& entry)
{
    // The panel button is a toggle: a click while the panel is open would close it, so it is
    // clicked only when unchecked.
    auto* toggle = Find<QToolButton>(*window, "btnQuickSendPanel");
    if (!toggle->isChecked())
        QTest::mouseClick(toggle, Qt::LeftButton);
    auto* button =
        Find<QuickSendButton>(*window, qPrintable(QStringLiteral("btnQuickSend%1").arg(index)));
    const QPoint at = button->rect().center();
    // QTest::mouseClick sends a press and a release but no context menu event, so the event is
    // built by hand. It carries the place in both button and screen coordinates, as a real one
    // does.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &event);
    QMenu* menu = nullptr;
    // The assignment is inside the checked expression, so each retry looks for the popup again.
    // This works because sendEvent returns while the menu is up: a handler that ran the menu in
    // its own event loop would not get here.
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QTest::qWait(50);
    QAction* picked = nullptr;
    // The text must match to the character: "Edit…" ends in one ellipsis character, not three
    // dots. Without a match picked stays null and the check below names the entry that was sought.
    for (QAction* action : menu->actions())
        if (action->text() == entry)
            picked = action;
    QVERIFY2(picked, qPrintable(entry));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picked).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_COMPARE(QApplication::activeWindow(), window.get());
}

// Fills in the editor of a quick send button with the keyboard alone, from opening it to accepting
// it with Return. It leans on the tab order of the editor: name first, then message.
void SettingsTest::EditQuickButton(int index, const QString& name, const QString& message)
{
    PickFromMenu(index, QStringLiteral("Edit…"));
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("edtQuickName"));
    // One Backspace empties the name only if the field opens with its text selected, or holds at
    // most one character. The message further down is selected explicitly before it is deleted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    TypeKeys(name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    TypeKeys(message);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Reads name and message from the editor's fields. The texts are copied before Escape, while the
// editor is still open, and Escape leaves it without accepting anything, so looking at a button
// does not count as changing it.
QPair<QString, QString> SettingsTest::QuickButtonContents(int index)
{
    PickFromMenu(index, QStringLiteral("Edit…"));
    const QPair<QString, QString> contents { Find<QLineEdit>(*window, "edtQuickName")->text(),
        Find<QLineEdit>(*window, "edtQuickMessage")->text() };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    return contents;
}

// Gives null when no dialog came up, so callers check the result. The dialog is a child of the
// window and goes with it: after Reopen the pointer is stale and this must be called again.
QWidget* SettingsTest::OpenFileDialog()
{
    QTest::mouseClick(Find<QToolButton>(*window, "btnSendFile"), Qt::LeftButton);
    return window->findChild<QDialog*>(QStringLiteral("dlgSendFile"));
}

// A row carries its index into FileControls, because the test needs the position too: it tells
// which options depend on the line by line mode.
void SettingsTest::eachFileOptionComesBack_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(FileControls)); ++row)
        QTest::newRow(FileControls[row].name) << row;
}

// Changes one option, takes it over with Send, and looks for it in the dialog of the next window.
// The values are read back through Shown on both sides, so a spin box, a list and a check box are
// all compared as text.
void SettingsTest::eachFileOptionComesBack()
{
    QFETCH(int, row);
    const Control& control = FileControls[row];
    QWidget* dialog = OpenFileDialog();
    QVERIFY(dialog);
    // Indexes 0 to 2 are the two delays and the mode itself. From index 3, edtSendFilePattern, the
    // options need line by line mode. Row 2 must not be clicked here, or its value would already
    // be changed when "before" is read, so a new row has to go on the right side of this limit.
    if (row > 2)
        Find<QRadioButton>(*dialog, "rdbSendFileLines")->click();
    const QString before = Shown(*dialog, control.name);
    QWidget* widget = Find<QWidget>(*dialog, control.name);
    QVERIFY(widget->isEnabled());
    if (control.change == Change::Type) {
        // A window-modal dialog offscreen need not be the active window: keys go to the field.
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(widget, Qt::Key_Backspace);
        QTest::keyClicks(widget, QLatin1String(control.value));
    } else {
        Make(*dialog, control);
    }
    const QString changed = Shown(*dialog, control.name);
    QVERIFY(changed != before);
    // To differ from before is not enough: a field that took only part of the typed text would
    // pass that. A click has no text to compare with.
    if (control.value)
        QCOMPARE(changed, QLatin1String(control.value));
    auto* path = Find<QLineEdit>(*dialog, "edtSendFilePath");
    // The box expected below is about the link, so the path only has to be filled in; no file of
    // that name is made in the folder.
    QTest::keyClicks(path, QStringLiteral("script.txt"));
    // Taken when Send is clicked, even when the link then says it is not open.
    QTest::mouseClick(Find<QPushButton>(*dialog, "btnSendFileOk"), Qt::LeftButton);
    QCOMPARE(boxes->Texts(), QStringList { "TCPIP Socket is not Open" });

    Reopen();
    dialog = OpenFileDialog();
    QVERIFY(dialog);
    QCOMPARE(Shown(*dialog, control.name), changed);
}

// Each row is an index into Controls, and -1 stands for the one control that is tried outside the
// table.
void SettingsTest::eachSettingComesBack_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(Controls)); ++row)
        QTest::newRow(Controls[row].name) << row;
    // The third display mode, beside Hex in the table.
    QTest::newRow("rdbDecimal") << -1;
}

// Takes a snapshot of the defaults, changes one control, reopens, and then counts the lines that
// differ from the defaults. The count catches a setting that is saved under another's key as well
// as one that is lost.
void SettingsTest::eachSettingComesBack()
{
    QFETCH(int, row);
    // rdbDecimal is not in the table because the tests that apply all rows in turn would then undo
    // rdbHex. The row is copied, so the table's entry and the one made here are used alike.
    const Control control =
        row >= 0 ? Controls[row] : Control { "rdbDecimal", Change::Click, nullptr };
    const QStringList defaults = AllShown();
    const QString before = Shown(*window, control.name);
    Make(*window, control);
    const QString changed = Shown(*window, control.name);
    QVERIFY(changed != before);
    if (control.value)
        QCOMPARE(changed, QLatin1String(control.value));

    Reopen();
    QCOMPARE(Shown(*window, control.name), changed);
    // Only that one setting came back changed.
    QStringList others = AllShown();
    const QStringList now = others;
    int differing = 0;
    for (int index = 0; index < now.size(); ++index)
        differing += now[index] != defaults[index];
    // A radio button changed changes its group's other buttons too; the TCP role changes which
    // address the address box shows.
    QCOMPARE(differing,
        (control.change == Change::Click && QByteArray(control.name).startsWith("rdb"))
                || QByteArray(control.name) == "cbTcpRole"
            ? 2
            : 1);
    QVERIFY(boxes->boxes.isEmpty());
}

void SettingsTest::everySettingComesBackTogether()
{
    for (const Control& control : Controls)
        Make(*window, control);
    const QStringList changed = AllShown();
    Reopen();
    QCOMPARE(AllShown(), changed);
    // And once more: a window that changed nothing leaves them as they are.
    Reopen();
    QCOMPARE(AllShown(), changed);
    QVERIFY(boxes->boxes.isEmpty());
}

// A control that shows the right text could still have no effect after a start. The preview label
// is worked out from the settings in force, so its last bytes prove that the restored delimiter
// and send end are used.
void SettingsTest::restoredFramingAndEndTakeEffect()
{
    TypeAndLeave(*window, "edtDelimiter", QStringLiteral("0A"));
    Reopen();
    // The default message with the restored delimiter: the line under the box says what Send
    // would put on the wire.
    QVERIFY2(Find<QLabel>(*window, "lblSendPreview")->text().endsWith(QLatin1String(" 0A")),
        qPrintable(Find<QLabel>(*window, "lblSendPreview")->text()));
    Make(*window, { "cbSendEnd", Change::Choose, "CR LF" });
    Reopen();
    QVERIFY2(Find<QLabel>(*window, "lblSendPreview")->text().endsWith(QLatin1String(" 0D 0A")),
        qPrintable(Find<QLabel>(*window, "lblSendPreview")->text()));
}

void SettingsTest::eachTcpRoleKeepsItsOwnAddress()
{
    Make(*window, { "edtIPAddress", Change::Type, "192.0.2.7" });
    Make(*window, { "cbTcpRole", Change::Choose, "Server" });
    QCOMPARE(Shown(*window, "edtIPAddress"), QString("0.0.0.0"));
    Make(*window, { "edtIPAddress", Change::Type, "127.0.0.1" });
    Reopen();
    QCOMPARE(Shown(*window, "cbTcpRole"), QString("Server"));
    QCOMPARE(Shown(*window, "edtIPAddress"), QString("127.0.0.1"));
    // A server restored listens only when the lamp says so.
    QVERIFY(!Tcp(*window).Listening());
    Make(*window, { "cbTcpRole", Change::Choose, "Client" });
    QCOMPARE(Shown(*window, "edtIPAddress"), QString("192.0.2.7"));
    Reopen();
    QCOMPARE(Shown(*window, "cbTcpRole"), QString("Client"));
    QCOMPARE(Shown(*window, "edtIPAddress"), QString("192.0.2.7"));
    Make(*window, { "cbTcpRole", Change::Choose, "Server" });
    QCOMPARE(Shown(*window, "edtIPAddress"), QString("127.0.0.1"));
    // The box can show one address at a time, so the file is read directly to see that both are
    // kept, each under its own key.
    QSettings file(directory->SettingsFile(), QSettings::IniFormat);
    QCOMPARE(file.value("tcp/address").toString(), QString("192.0.2.7"));
    QCOMPARE(file.value("tcp/listenAddress").toString(), QString("127.0.0.1"));
    QVERIFY(boxes->boxes.isEmpty());
}

// Uses the first and the last button, the ends of the numbering, with texts full of characters
// that have a meaning in an INI file or in a message.
void SettingsTest::quickSendButtonsComeBack()
{
    EditQuickButton(1, QStringLiteral("reset"), QStringLiteral("RST{0D}"));
    // Commas, equals signs, quotes and a semicolon are all parts of an INI line.
    EditQuickButton(12, QStringLiteral("a=b; \"c\""), QStringLiteral("A,B [13] \\x"));
    Reopen();
    QCOMPARE(QuickButtonContents(1), qMakePair(QString("reset"), QString("RST{0D}")));
    QCOMPARE(QuickButtonContents(12), qMakePair(QString("a=b; \"c\""), QString("A,B [13] \\x")));
    // A button that was not edited must still be empty. Contents saved under a neighbouring number
    // would show here.
    QCOMPARE(QuickButtonContents(2), qMakePair(QString(), QString()));
    QVERIFY(boxes->boxes.isEmpty());
}

void SettingsTest::theLongestButtonsComeBackFromEveryFile_data()
{
    // The piece of text that is repeated to fill a message. It has to be two UTF-16 units long, or
    // another divisor of 65536, for the message to come out at its full length.
    QTest::addColumn<QString>("unit");
    // Each the costliest a character can be in one of the files: a control character followed by a
    // hex digit takes 4 bytes in the settings file, a character of U+0800 and above 3 in an export.
    QTest::newRow("control and hex digit") << QStringLiteral("\x01"
                                                             "a");
    QTest::newRow("CJK") << QStringLiteral("\u6F22\u5B57");
    QTest::newRow("escapes") << QStringLiteral("\t\\");
}

// Fills all twelve buttons to the limit and brings them back in three ways: from the settings file
// after a restart, from a profile, and from an exported file. A size limit set too low in any of
// the three would lose some of them.
void SettingsTest::theLongestButtonsComeBackFromEveryFile()
{
    QFETCH(QString, unit);
    // With a unit of 2, this is 32768 repeats and 65536 characters. A unit of 3 would stop at
    // 65535, and the check on the length would fail.
    const QString message = unit.repeated(64 * 1024 / unit.size());
    const QString name = QStringLiteral("longest ") + unit;
    QCOMPARE(message.size(), 64 * 1024);
    // Pasted whole into the editor: typing this much key by key is not what is tested here.
    for (int index = 1; index <= 12; ++index) {
        PickFromMenu(index, QStringLiteral("Edit…"));
        Find<QLineEdit>(*window, "edtQuickName")->setText(name);
        Find<QLineEdit>(*window, "edtQuickMessage")->setText(message);
        QTest::mouseClick(Find<QPushButton>(*window, "btnQuickEditOk"), Qt::LeftButton);
    }
    // With the CJK unit the twelve messages alone take 12 × 65536 × 3 = 2359296 bytes in this
    // file, well over the 1048576 asked for after the restart.
    const QString exported = directory->FilePath("buttons.txt");
    // The answer is the same path whichever use is asked for, so the import at the end reads the
    // very file that the export writes here.
    SetQuickSendFileAnswerer([&exported](QuickSendFileUse) { return exported; });
    QTest::mouseClick(Find<QPushButton>(*window, "btnQuickExport"), Qt::LeftButton);
    SaveProfile(QStringLiteral("longest"));
    QVERIFY(boxes->boxes.isEmpty());
    Reopen();
    // Beyond what the files once took: the test holds only where the limits have room for it.
    QVERIFY(QFileInfo(directory->SettingsFile()).size() > 1024 * 1024
        || QFileInfo(exported).size() > 1024 * 1024);
    // Gives a bool instead of checking inside, so that the same comparison can follow each of the
    // three ways back.
    const auto allComeBack = [&] {
        for (int index = 1; index <= 12; ++index)
            if (QuickButtonContents(index) != qMakePair(name, message))
                return false;
        return true;
    };
    QVERIFY(allComeBack());

    // Without a reset in between, the buttons would still be full and opening the profile would
    // prove nothing. One empty button is checked as a sign that the reset took place.
    Find<QAction>(*window, "actResetSettings")->trigger();
    QCOMPARE(QuickButtonContents(1), qMakePair(QString(), QString()));
    OpenProfile(QStringLiteral("longest"));
    QVERIFY(allComeBack());

    Find<QAction>(*window, "actResetSettings")->trigger();
    QTest::mouseClick(Find<QPushButton>(*window, "btnQuickImport"), Qt::LeftButton);
    QVERIFY(allComeBack());
    // value(0) gives a default box when the list is empty, where boxes[0] would reach past its
    // end. The message may be put together even when the check passes.
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->boxes.value(0).text));
}

void SettingsTest::windowPlaceAndSizeComeBack()
{
    // Within the offscreen screen, and no smaller than the window's least size.
    const QSize size = window->minimumSizeHint().expandedTo(QSize(640, 560));
    window->resize(size);
    window->move(40, 30);
    // A move can take effect only after events have been handled, so it is awaited. Closing the
    // window earlier could save the place it had before.
    QTRY_COMPARE(window->pos(), QPoint(40, 30));
    QCOMPARE(window->size(), size);
    Reopen();
    QCOMPARE(window->size(), size);
    QCOMPARE(window->pos(), QPoint(40, 30));
}

// Opening and closing a window in which nothing was changed must leave no settings file behind.
// The second window has to show the same as the first, this time after a full close.
void SettingsTest::aFreshInstallStartsWithTheDefaultsAndWritesNothing()
{
    const QStringList shown = AllShown();
    QCOMPARE(window->pos(), QPoint(715, 181));
    QCOMPARE(window->size(), QSize(597, 734));
    Reopen();
    QCOMPARE(AllShown(), shown);
    QVERIFY(!QFileInfo::exists(directory->SettingsFile()));
    QVERIFY(boxes->boxes.isEmpty());
}

void SettingsTest::aDeletedFileMeansTheDefaults()
{
    const QStringList defaults = AllShown();
    for (const Control& control : Controls)
        Make(*window, control);
    Reopen();
    // Makes sure that the changes had reached the disk. Otherwise the defaults at the end would
    // not be due to the deletion.
    QVERIFY(AllShown() != defaults);
    // Done by hand instead of with Reopen, because the file must be deleted while no window
    // exists: one that is still open could write it again on closing.
    window->close();
    window.reset();
    QVERIFY(QFile::remove(directory->SettingsFile()));
    window = ShowTesterWindow();
    QCOMPARE(AllShown(), defaults);
    QVERIFY(boxes->boxes.isEmpty());
}

// Rows that name a good control show that one bad value does not cost the others: the faulty baud
// falls back to its default while the port beside it is still taken.
void SettingsTest::aBadFileGivesDefaultsAndOneBoxAndIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("contents");
    // A control whose saved value is good comes back; empty when none is.
    QTest::addColumn<QString>("goodControl");
    QTest::addColumn<QString>("goodValue");
    // The bracket of the section is left open. The baud line under it looks right by itself but is
    // not taken either: the window is expected to show nothing but defaults.
    QTest::newRow("no settings format")
        << QByteArray("[serial\nbaud=9600\n") << QString() << QString();
    // An unquoted comma separates the items of a list in this format, so the value is not the
    // single text a rate has to be.
    QTest::newRow("a list where a text belongs")
        << QByteArray("[serial]\nbaud=96,00\nport=/dev/ttyS7\n") << QString("edtComPort")
        << QString("/dev/ttyS7");
    QTest::newRow("a stored variant") << QByteArray(
        "[tcp]\nport=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x6QPoint\\0\\0\\0\\0\\x1\\0\\0\\0\\x2)\n")
                                      << QString() << QString();
    QTest::newRow("a check box neither on nor off")
        << QByteArray("[display]\ntimeStamp=maybe\n[repeat]\ntimes=7\n")
        << QString("edtTimesToRepeat") << QString("7");
    QTest::newRow("a display mode the window lacks")
        << QByteArray("[display]\nmode=Octal\n") << QString() << QString();
    QTest::newRow("a page the window lacks")
        << QByteArray("[link]\npage=USB\n") << QString() << QString();
    QTest::newRow("a send end not in its list")
        << QByteArray("[sending]\nend=ETX\n") << QString() << QString();
    QTest::newRow("a window size that is no number")
        << QByteArray("[window]\nwidth=wide\n") << QString() << QString();
}

// Expects the defaults, with at most one line replaced by the good value of the row. It then
// starts again to see that the complaint comes back and that closing the window did not write over
// the file.
void SettingsTest::aBadFileGivesDefaultsAndOneBoxAndIsLeftAlone()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, goodControl);
    QFETCH(QString, goodValue);
    QStringList expected = AllShown();
    window.reset();
    // The folder for the settings may not exist yet, as nothing has been saved in this test, and
    // writing a file does not create it.
    QVERIFY(QDir().mkpath(QFileInfo(directory->SettingsFile()).absolutePath()));
    QVERIFY(WriteFile(directory->SettingsFile(), contents));

    window = ShowTesterWindow();
    QCOMPARE(boxes->boxes.size(), 1);
    QVERIFY2(
        boxes->boxes[0].text.contains(directory->SettingsFile()), qPrintable(boxes->boxes[0].text));
    QVERIFY(boxes->boxes[0].text.contains(QLatin1String("defaults")));
    if (!goodControl.isEmpty()) {
        QCOMPARE(Shown(*window, qPrintable(goodControl)), goodValue);
        // For example "edtComPort=COM1" becomes "edtComPort=/dev/ttyS7". The equals sign in the
        // prefix keeps a name from matching a longer one that starts the same way.
        for (QString& line : expected)
            if (line.startsWith(goodControl + QLatin1Char('=')))
                line = goodControl + QLatin1Char('=') + goodValue;
    }
    QCOMPARE(AllShown(), expected);
    Reopen();
    // One box for each of the two starts. The bytes compared next show that the window in between,
    // with nothing changed, saved nothing.
    QCOMPARE(boxes->boxes.size(), 2);
    QCOMPARE(ReadFile(directory->SettingsFile()), contents);
}

// A bad file is spared only until the user changes something. From then on the window's own
// settings take its place.
void SettingsTest::aBadFileIsReplacedOnceASettingChanges()
{
    window.reset();
    QVERIFY(QDir().mkpath(QFileInfo(directory->SettingsFile()).absolutePath()));
    QVERIFY(WriteFile(directory->SettingsFile(), "[display\nmode=Hex\n"));
    window = ShowTesterWindow();
    QCOMPARE(boxes->boxes.size(), 1);
    Make(*window, { "edtBaud", Change::Type, "57600" });
    Reopen();
    // Still the one box from the first start: the file written since then reads without complaint.
    QCOMPARE(boxes->boxes.size(), 1);
    QCOMPARE(Shown(*window, "edtBaud"), QString("57600"));
}

// A named pipe stands where the settings file should be. The window must neither wait on it, nor
// write to it, nor put a regular file in its place, even after a setting was changed.
void SettingsTest::aFileThatIsNoRegularFileIsNeverWritten()
{
    window.reset();
    // A FIFO would hold the window forever if it were opened to be read.
    QVERIFY(QDir().mkpath(QFileInfo(directory->SettingsFile()).absolutePath()));
    QCOMPARE(mkfifo(QFile::encodeName(directory->SettingsFile()).constData(), 0600), 0);
    window = ShowTesterWindow();
    QCOMPARE(boxes->boxes.size(), 1);
    QVERIFY(boxes->boxes[0].text.contains(QLatin1String("not a regular file")));
    Make(*window, { "edtBaud", Change::Type, "57600" });
    Reopen();
    QCOMPARE(boxes->boxes.size(), 2);
    // The default is back and not the 57600 typed before, so the change was not saved anywhere the
    // next start looks.
    QCOMPARE(Shown(*window, "edtBaud"), QString("19200"));
    // The word struct is needed because a function named stat exists too. The empty braces set all
    // fields to zero.
    struct stat status
    {
    };
    // stat looks at the entry without opening it, so unlike a read it cannot block on the pipe.
    QCOMPARE(stat(QFile::encodeName(directory->SettingsFile()).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void SettingsTest::aFileNotTheWindowsIsLeftByteForByteUntilASettingChanges_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("boxesAtStart");
    // Half a megabyte each, the same every run.
    QByteArray binary;
    // A linear congruential generator with a fixed start, so the bytes are the same in each run.
    // The unsigned arithmetic wraps by definition, and the top 8 bits are taken because the low
    // ones of such a generator repeat after short cycles.
    std::uint32_t state = 12345;
    while (binary.size() < 500 * 1024) {
        state = state * 1103515245 + 12345;
        binary += char(state >> 24);
    }
    QTest::newRow("binary junk") << binary << 1;
    QByteArray parses;
    // The number goes into the section, the key and the value: round 2 gives "[junk 2]" and "name
    // 2 = value, 2 ; note". Each round thus adds a section of its own instead of repeating one.
    for (int line = 0; parses.size() < 500 * 1024; ++line)
        parses += QByteArray("[junk %1]\nname %1 = value, %1 ; note\n")
                      .replace("%1", QByteArray::number(line));
    // No key of the window's is in it: it reads as the defaults, and nothing is wrong to say.
    QTest::newRow("junk that parses") << parses << 0;
}

// Starts the window three times over a foreign file, twice with a move that the program makes
// itself, and expects the file to keep each byte. Then one real change must be enough to have it
// written.
void SettingsTest::aFileNotTheWindowsIsLeftByteForByteUntilASettingChanges()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, boxesAtStart);
    const QStringList defaults = AllShown();
    window.reset();
    QVERIFY(QDir().mkpath(QFileInfo(directory->SettingsFile()).absolutePath()));
    QVERIFY(WriteFile(directory->SettingsFile(), contents));
    window = ShowTesterWindow();
    // As the program starts: the window is kept on the screen, which here moves it and makes it
    // smaller, and that is no change of the user's.
    const QRect placed = window->frameGeometry();
    KeepOnScreen(*window);
    // Guards the test itself: if the window had fitted the screen already, KeepOnScreen would have
    // done nothing and the untouched file would prove less.
    QVERIFY(window->frameGeometry() != placed);
    QCOMPARE(boxes->boxes.size(), boxesAtStart);
    if (boxesAtStart > 0)
        QVERIFY2(boxes->boxes[0].text.contains(QLatin1String("left as it is until a setting is "
                                                             "changed")),
            qPrintable(boxes->boxes[0].text));
    QCOMPARE(AllShown(), defaults);
    Reopen();
    KeepOnScreen(*window);
    Reopen();
    // The window has been started three times by now, so the junk that cannot be parsed has raised
    // 3 boxes and the junk that can has raised none.
    QCOMPARE(boxes->boxes.size(), 3 * boxesAtStart);
    QVERIFY(ReadFile(directory->SettingsFile()) == contents);

    Make(*window, { "edtBaud", Change::Type, "57600" });
    Reopen();
    QVERIFY(ReadFile(directory->SettingsFile()) != contents);
    QCOMPARE(Shown(*window, "edtBaud"), QString("57600"));
    // The count has not grown although the window was started a fourth time, so the file now
    // written is read without complaint.
    QCOMPARE(boxes->boxes.size(), 3 * boxesAtStart);
}

// The settings file is a symbolic link to a file kept elsewhere. Saving has to go through the
// link: a new file put in its place would leave the kept one at its old contents.
void SettingsTest::aLinkedSettingsFileStaysALinkAndItsTargetIsWritten()
{
    window.reset();
    const QString kept = directory->FilePath("dotfiles/plimtor-tester.ini");
    QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
    QVERIFY(WriteFile(kept, "[serial]\nbaud=9600\n"));
    QVERIFY(QDir().mkpath(QFileInfo(directory->SettingsFile()).absolutePath()));
    // The first argument is the file pointed to, the second the link that is made.
    QVERIFY(QFile::link(kept, directory->SettingsFile()));
    window = ShowTesterWindow();
    QCOMPARE(Shown(*window, "edtBaud"), QString("9600"));
    Make(*window, { "edtBaud", Change::Type, "57600" });
    Reopen();
    QCOMPARE(Shown(*window, "edtBaud"), QString("57600"));
    QVERIFY(QFileInfo(directory->SettingsFile()).isSymLink());
    QCOMPARE(QFileInfo(directory->SettingsFile()).symLinkTarget(), kept);
    const QByteArray written = ReadFile(kept);
    // The string_view only points into written, so the bytes are held in a named local that lives
    // as long as the view is in use.
    const SettingsTextRead read =
        ParseSettingsText(std::string_view(written.data(), written.size()));
    // Checked before at(), which throws when the key is missing. This way a missing key is
    // reported as a failed check.
    QVERIFY(read.values.count(u"serial/baud") == 1);
    QVERIFY(read.values.at(u"serial/baud").text == u"57600");
    // Nothing is left behind beside it.
    QCOMPARE(QDir(QFileInfo(kept).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { "plimtor-tester.ini" });
    QVERIFY(boxes->boxes.isEmpty());
}

void SettingsTest::theFileIsReadWithoutATemporaryFolder()
{
    // Where no temporary file can be made (a full or missing temporary folder), the file is read
    // all the same: it is parsed where it is read, in memory.
    window.reset();
    QVERIFY(QDir().mkpath(QFileInfo(directory->SettingsFile()).absolutePath()));
    QVERIFY(WriteFile(directory->SettingsFile(), "[serial]\nbaud=9600\n"));
    // qgetenv gives an empty array both for a variable that is unset and for one that is empty, so
    // whether it was set is remembered separately.
    const bool temporaryFolderSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray temporaryFolder = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(directory->FilePath("no such folder")));
    window = ShowTesterWindow();
    // Put back before the first check. A failed check returns from the function, and the tests
    // after it would then run with a temporary folder that does not exist.
    if (temporaryFolderSet)
        qputenv("TMPDIR", temporaryFolder);
    else
        qunsetenv("TMPDIR");
    QCOMPARE(Shown(*window, "edtBaud"), QString("9600"));
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->boxes.value(0).text));
}

// Changes every control, one button and the window's geometry, restarts so that the changes come
// from the file, and then resets. The settings must go back to the defaults while the traffic
// lines and the send history stay.
void SettingsTest::resetReturnsTheDefaultsAndKeepsTrafficAndHistory()
{
    const QStringList defaults = AllShown();
    // Where the program puts a fresh window at start.
    KeepOnScreen(*window);
    const QPoint place = window->pos();
    const QSize size = window->size();
    for (const Control& control : Controls)
        Make(*window, control);
    EditQuickButton(3, QStringLiteral("volts"), QStringLiteral("MEAS:VOLT?"));
    // The size grows by 20 and the place moves by 10 in both directions, so that both differ from
    // the values the reset has to bring back.
    window->resize(size + QSize(20, 20));
    window->move(place + QPoint(10, 10));
    Reopen();
    QVERIFY(window->pos() != place);
    Record(*window).AddNote(QStringLiteral("kept"));
    History(*window).Add(QStringLiteral("ZON 1"));
    const QStringList traffic = TrafficLines(*window);
    const QStringList history = HistoryItems(*window);
    QVERIFY(AllShown() != defaults);

    Find<QAction>(*window, "actResetSettings")->trigger();
    QCOMPARE(AllShown(), defaults);
    QCOMPARE(window->size(), size);
    QCOMPARE(window->pos(), place);
    // The lines stay; their stamps show the time of day again, as the stamp choice is reset.
    QCOMPARE(TrafficLines(*window).size(), traffic.size());
    for (qsizetype line = 0; line < traffic.size(); ++line) {
        // A stamp such as "HH:mm:ss.zzz" is 12 characters long and one more separates it from the
        // text, so the comparison starts at 13. The stamps themselves differ, because the earlier
        // ones counted from the last sent line.
        QCOMPARE(TrafficLines(*window)[line].mid(13), traffic[line].mid(13));
        QVERIFY2(QTime::fromString(TrafficLines(*window)[line].left(12), "HH:mm:ss.zzz").isValid(),
            qPrintable(TrafficLines(*window)[line]));
    }
    QCOMPARE(HistoryItems(*window), history);
    // The defaults are what the next start finds.
    Reopen();
    QCOMPARE(AllShown(), defaults);
    QVERIFY(boxes->boxes.isEmpty());
}

// Connects to one server while a second one waits at the default address. After the reset the link
// must be closed, with neither a new connection nor an attempt at one.
void SettingsTest::resetClosesTheLinkAndConnectsNothing()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Were the defaults' endpoint taken while connected, the connection would move to it.
    QTcpServer defaultEndpoint;
    // The default port may be taken by another program on the machine. The test then goes on and
    // leaves out only the last look at this server.
    const bool defaultListens = defaultEndpoint.listen(QHostAddress::LocalHost, 3040);
    ConnectTcp(*window, server.serverPort());
    QTRY_VERIFY(server.hasPendingConnections());

    Find<QAction>(*window, "actResetSettings")->trigger();
    QVERIFY(!Tcp(*window).Connected());
    // The wait runs the event loop, so a reconnection started by a timer or a queued call would
    // have time to show.
    QTest::qWait(300);
    QVERIFY(!Tcp(*window).Connected());
    QVERIFY(!Tcp(*window).AttemptUnderWay());
    if (defaultListens)
        QVERIFY(!defaultEndpoint.hasPendingConnections());
    QCOMPARE(Shown(*window, "edtIPAddress"), QString("localhost"));
    QCOMPARE(Shown(*window, "edtIPPort"), QString("3040"));
}

// The saved settings are chosen to disagree with the command line on page, address, port and
// display mode. Only the baud rate is left out of the arguments, and it must come through as
// saved.
void SettingsTest::theCommandLineWinsOverSavedSettings()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Make(*window, { "pgcConnection", Change::Page, "Serial" });
    Make(*window, { "edtIPAddress", Change::Type, "192.0.2.7" });
    Make(*window, { "edtIPPort", Change::Type, "5021" });
    Make(*window, { "rdbHex", Change::Click, nullptr });
    Make(*window, { "edtBaud", Change::Type, "9600" });
    Reopen();
    QCOMPARE(Shown(*window, "rdbHex"), QString("on"));

    const CommandLine commandLine = ParseCommandLine({ "plimtor-tester", "--tcp",
        QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), "--decimal" });
    // The options are applied only when parsing set no exit status, the case in which the window
    // is to be started.
    QVERIFY(!commandLine.exitStatus);
    ApplyStartOptions(*window, commandLine.options);
    QCOMPARE(Shown(*window, "pgcConnection"), QString("TCPIP"));
    QCOMPARE(Shown(*window, "edtIPAddress"), QString("127.0.0.1"));
    QCOMPARE(Shown(*window, "edtIPPort"), QString::number(server.serverPort()));
    QCOMPARE(Shown(*window, "rdbDecimal"), QString("on"));
    // What the command line does not name stays as saved.
    QCOMPARE(Shown(*window, "edtBaud"), QString("9600"));
    QTRY_VERIFY(Tcp(*window).Connected());
    QTRY_VERIFY(server.hasPendingConnections());
}

// Both ends are live, a listening server and a pseudo-terminal, so a link opened while the
// settings are restored would succeed and be seen. It is tried with each page of the connection in
// front.
void SettingsTest::restoringTheLinkSettingsConnectsNothing()
{
    PseudoTerminal terminal;
    QVERIFY(terminal.IsValid());
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    Make(*window, { "edtIPAddress", Change::Type, "127.0.0.1" });
    TypeAndLeave(*window, "edtIPPort", QString::number(server.serverPort()));
    Make(*window, { "edtComPort", Change::Type, "" });
    TypeAndLeave(*window, "edtComPort", terminal.SlavePath());

    Reopen();
    QCOMPARE(Shown(*window, "edtIPPort"), QString::number(server.serverPort()));
    QTest::qWait(400);
    QVERIFY(!server.hasPendingConnections());
    QVERIFY(!Tcp(*window).Connected());

    Make(*window, { "pgcConnection", Change::Page, "Serial" });
    Reopen();
    QCOMPARE(Shown(*window, "pgcConnection"), QString("Serial"));
    QCOMPARE(Shown(*window, "edtComPort"), terminal.SlavePath());
    QTest::qWait(400);
    QVERIFY(!Serial(*window).Connected());
    QVERIFY(!server.hasPendingConnections());
}

// Runs the save action with its name dialog answered in advance. The name is captured by value,
// because the answerer stays installed after this method has returned.
void SettingsTest::SaveProfile(const QString& name)
{
    SetProfileNameAnswerer([name] { return name; });
    Find<QAction>(*window, "actSaveProfile")->trigger();
}

// trigger runs the action before it returns, so the answerer has already noted the names on offer
// when they are handed back. The choice is returned whether or not it is among them.
QStringList SettingsTest::OpenProfile(const QString& name)
{
    QStringList offered;
    SetProfileChoiceAnswerer([name, &offered](const QStringList& names) {
        offered = names;
        return name;
    });
    Find<QAction>(*window, "actOpenProfile")->trigger();
    return offered;
}

// Mirrors where the program keeps a profile, so tests can plant or inspect one: "bench A" gives
// config/plimtor-tester/profiles/bench A.ini in the test's folder.
QString SettingsTest::ProfileFile(const QString& name) const
{
    return directory->FilePath(QStringLiteral("config/plimtor-tester/profiles/%1.ini").arg(name));
}

// Checks a profile in two ways: as a file, key by key against the settings file written when the
// window closes, and in use, by resetting everything and opening it again.
void SettingsTest::aSavedProfileBringsEverySettingBack()
{
    const QStringList defaults = AllShown();
    for (const Control& control : Controls)
        Make(*window, control);
    EditQuickButton(3, QStringLiteral("Ping"), QStringLiteral("PING<CR>"));
    const QStringList changed = AllShown();
    SaveProfile(QStringLiteral("bench A"));
    QVERIFY(QFileInfo(ProfileFile("bench A")).isFile());
    // The same keys and format as the settings file.
    window->close();
    QSettings profile(ProfileFile("bench A"), QSettings::IniFormat);
    QSettings saved(directory->SettingsFile(), QSettings::IniFormat);
    QCOMPARE(profile.allKeys(), saved.allKeys());
    for (const QString& key : saved.allKeys())
        QCOMPARE(profile.value(key), saved.value(key));
    window = ShowTesterWindow();

    // A second profile, made so that the menu has two names to offer and their order can be
    // checked.
    SaveProfile(QStringLiteral("rig_2.b-1"));
    Find<QAction>(*window, "actResetSettings")->trigger();
    QCOMPARE(AllShown(), defaults);
    QCOMPARE(OpenProfile(QStringLiteral("bench A")), QStringList({ "bench A", "rig_2.b-1" }));
    QCOMPARE(AllShown(), changed);
    QVERIFY(boxes->boxes.isEmpty());
}

void SettingsTest::aProfileLacksNothingOfTheWindowBefore()
{
    // A profile saved with the defaults takes back every change made since.
    const QStringList defaults = AllShown();
    SaveProfile(QStringLiteral("plain"));
    for (const Control& control : Controls)
        Make(*window, control);
    // By now the controls have been moved off their defaults, so a setting that opening the
    // profile did not touch would still show its changed value.
    OpenProfile(QStringLiteral("plain"));
    QCOMPARE(AllShown(), defaults);
    QVERIFY(boxes->boxes.isEmpty());
}

// One file covers three cases. mode=Hex is good and is taken. timeStamp=maybe is bad, so the box
// goes to its default, off, though it was on. The baud rate is not in the file and becomes 19200,
// not the 9600 the window had.
void SettingsTest::aBadProfileGivesDefaultsAndOneBox()
{
    Make(*window, { "chkTimeStamp", Change::Click, nullptr });
    Make(*window, { "edtBaud", Change::Type, "9600" });
    QVERIFY(QDir().mkpath(QFileInfo(ProfileFile("odd")).absolutePath()));
    QVERIFY(WriteFile(ProfileFile("odd"), "[display]\nmode=Hex\ntimeStamp=maybe\n"));
    OpenProfile(QStringLiteral("odd"));
    QCOMPARE(Shown(*window, "rdbHex"), QString("on"));
    QCOMPARE(Shown(*window, "chkTimeStamp"), QString("off"));
    QCOMPARE(Shown(*window, "edtBaud"), QString("19200"));
    QCOMPARE(boxes->boxes.size(), 1);
    // The box has to name the key at fault, so that the user can find it in the file.
    QVERIFY2(boxes->boxes[0].text.contains("display/timeStamp"), qPrintable(boxes->boxes[0].text));
}

// A maximized window has two things to remember: that it is maximized, and the size and place it
// had before. The test saves both, resets, opens the profile to see the first, and uses showNormal
// to see the second, which must be (40, 30) again.
void SettingsTest::aProfileBringsBackTheMaximizedWindowAndItsNormalPlace()
{
    const QSize size = window->minimumSizeHint().expandedTo(QSize(640, 560));
    window->resize(size);
    window->move(40, 30);
    QTRY_COMPARE(window->pos(), QPoint(40, 30));
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    // The window system sizes a maximized window a moment later.
    QTRY_VERIFY(window->size() != size);
    const QSize maximized = window->size();
    SaveProfile(QStringLiteral("maximized"));
    Find<QAction>(*window, "actResetSettings")->trigger();
    // State and size may change at different moments, so each is awaited by itself before the
    // profile is opened.
    QTRY_VERIFY(!window->isMaximized());
    QTRY_VERIFY(window->size() != maximized);

    OpenProfile(QStringLiteral("maximized"));
    QTRY_VERIFY(window->isMaximized());
    QTRY_COMPARE(window->size(), maximized);
    // A moment more: nothing the program does after takes it back.
    QTest::qWait(100);
    QCOMPARE(window->size(), maximized);
    QVERIFY(window->isMaximized());
    // Keeping the window on a screen leaves a maximized one as the window system has it.
    KeepWithin(*window, QRect(QPoint(0, 0), maximized / 2));
    // The rectangle given was half the maximized size each way, so a window handled as a normal
    // one would have been shrunk or moved by now.
    QTest::qWait(100);
    QCOMPARE(window->size(), maximized);
    QVERIFY(window->isMaximized());
    // And the place it comes back to.
    window->showNormal();
    QTRY_VERIFY(!window->isMaximized());
    QTRY_COMPARE(window->size(), size);
    QTRY_COMPARE(window->pos(), QPoint(40, 30));
    // The next start too, through the settings file.
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    Reopen();
    QTRY_VERIFY(window->isMaximized());
    QTRY_COMPARE(window->size(), maximized);
    QVERIFY(boxes->boxes.isEmpty());
}

void SettingsTest::profileNamesAreRefusedOutsideTheSafeSet_data()
{
    QTest::addColumn<QString>("name");
    // A data row needs a tag, and the empty name cannot serve as one, so it is listed as "empty".
    for (const char* name :
        { "../x", "a/b", "../../x", "/tmp/x", ".hidden", "..", "", "  ", "a\\b", "a:b", "a*" })
        QTest::newRow(*name ? name : "empty") << QString(name);
}

// Tries a bad name for saving and then for opening. It first makes sure that nothing was created,
// then plants files where some of the names would lead, and checks that none of them is read.
void SettingsTest::profileNamesAreRefusedOutsideTheSafeSet()
{
    QFETCH(QString, name);
    const QString config = directory->FilePath("config");
    // Hex is the marker: the files planted below all say Decimal, so opening any of them would
    // switch rdbHex off.
    Make(*window, { "rdbHex", Change::Click, nullptr });
    SaveProfile(name);
    QCOMPARE(boxes->boxes.size(), 1);
    QVERIFY2(boxes->boxes[0].text.contains("The profile is not saved"),
        qPrintable(boxes->boxes[0].text));
    // Nothing written anywhere: not even the profiles folder is made.
    QVERIFY(!QFileInfo::exists(config + "/plimtor-tester/profiles"));
    // Taken as a path from the profiles folder, "../x" would end up here, and "../../x" one folder
    // higher, at the place checked next.
    QVERIFY(!QFileInfo::exists(config + "/plimtor-tester/x.ini"));
    QVERIFY(!QFileInfo::exists(config + "/x.ini"));

    // A file at the place the name points to is not opened either.
    QVERIFY(QDir().mkpath(config + "/plimtor-tester/profiles/a"));
    QVERIFY(WriteFile(config + "/plimtor-tester/x.ini", "[display]\nmode=Decimal\n"));
    QVERIFY(WriteFile(config + "/plimtor-tester/profiles/a/b.ini", "[display]\nmode=Decimal\n"));
    QVERIFY(
        WriteFile(config + "/plimtor-tester/profiles/.hidden.ini", "[display]\nmode=Decimal\n"));
    QVERIFY(WriteFile(config + "/plimtor-tester/profiles/safe.ini", "[display]\nmode=Decimal\n"));
    // Gives the bad name without regard to the list on offer, so the check made after the choice
    // is tested and not just the filtering of the list.
    SetProfileChoiceAnswerer([name](const QStringList&) { return name; });
    Find<QAction>(*window, "actOpenProfile")->trigger();
    QCOMPARE(boxes->boxes.size(), 2);
    QVERIFY2(boxes->boxes[1].text.contains("The profile is not opened"),
        qPrintable(boxes->boxes[1].text));
    QCOMPARE(Shown(*window, "rdbHex"), QString("on"));
}

void SettingsTest::profileNamesAreMeasuredInBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    // With ".ini", a file name has at most 255 bytes; a CJK character takes 3 of them in UTF-8.
    const QString cjk = QStringLiteral("\u6E2C");
    // 100 characters would pass a limit of 251 counted in characters. Only counting the encoded
    // bytes refuses this name.
    QTest::newRow("100 CJK, 300 bytes") << cjk.repeated(100) << false;
    QTest::newRow("84 CJK, 252 bytes") << cjk.repeated(84) << false;
    // 83 × 3 + 2 = 251 bytes, the longest that is allowed: with the 4 of ".ini" it makes 255. The
    // row of 84 characters is just one byte over.
    QTest::newRow("83 CJK and 2 letters, 251 bytes") << cjk.repeated(83) + "ab" << true;
    QTest::newRow("251 letters") << QString(251, u'p') << true;
    QTest::newRow("252 letters") << QString(252, u'p') << false;
}

void SettingsTest::profileNamesAreMeasuredInBytes()
{
    QFETCH(QString, name);
    QFETCH(bool, saved);
    Make(*window, { "rdbHex", Change::Click, nullptr });
    SaveProfile(name);
    // A refused name must leave not even the folder behind. There is nothing to open afterwards,
    // so the row ends here.
    if (!saved) {
        QCOMPARE(boxes->boxes.size(), 1);
        QVERIFY2(boxes->boxes[0].text.contains("too long")
                && boxes->boxes[0].text.contains("at most 251 bytes"),
            qPrintable(boxes->boxes[0].text));
        QVERIFY(!QFileInfo::exists(directory->FilePath("config/plimtor-tester/profiles")));
        return;
    }
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->boxes.value(0).text));
    QVERIFY(QFileInfo(ProfileFile(name)).isFile());
    Find<QAction>(*window, "actResetSettings")->trigger();
    QCOMPARE(Shown(*window, "rdbHex"), QString("off"));
    // The list must offer the name in full: a name cut short on its way to the disk or back would
    // differ here.
    QCOMPARE(OpenProfile(name), QStringList({ name }));
    QCOMPARE(Shown(*window, "rdbHex"), QString("on"));
    QVERIFY(boxes->boxes.isEmpty());
}

// The profile holds the port of one server while the window is connected to another. Opening it
// must change the port shown and close the link, and the server named in the profile must see no
// connection.
void SettingsTest::openingAProfileClosesTheLinkAndConnectsNothing()
{
    QTcpServer live;
    QVERIFY(live.listen(QHostAddress::LocalHost));
    // The profile's endpoint listens: were it taken while connected, the connection would move.
    QTcpServer profiled;
    QVERIFY(profiled.listen(QHostAddress::LocalHost));
    TypeAndLeave(*window, "edtIPAddress", QStringLiteral("127.0.0.1"));
    TypeAndLeave(*window, "edtIPPort", QString::number(profiled.serverPort()));
    SaveProfile(QStringLiteral("bench"));
    // Typed after the profile was saved, so that the link about to be opened goes to a different
    // server from the one the profile names.
    TypeAndLeave(*window, "edtIPPort", QString::number(live.serverPort()));
    Click(*window, "btnTCPIPNotConnected");
    QTRY_VERIFY(Tcp(*window).Connected());
    QTRY_VERIFY(live.hasPendingConnections());

    OpenProfile(QStringLiteral("bench"));
    QCOMPARE(Shown(*window, "edtIPPort"), QString::number(profiled.serverPort()));
    QVERIFY(!Tcp(*window).Connected());
    QTest::qWait(400);
    QVERIFY(!Tcp(*window).Connected());
    QVERIFY(!Tcp(*window).AttemptUnderWay());
    QVERIFY(!profiled.hasPendingConnections());

    // Nor with no link live.
    OpenProfile(QStringLiteral("bench"));
    QTest::qWait(400);
    QVERIFY(!Tcp(*window).Connected());
    QVERIFY(!profiled.hasPendingConnections());
    QVERIFY(boxes->boxes.isEmpty());
}

void SettingsTest::theProfileOnTheCommandLineStartsTheWindow()
{
    Make(*window, { "rdbHex", Change::Click, nullptr });
    Make(*window, { "edtBaud", Change::Type, "9600" });
    SaveProfile(QStringLiteral("bench"));
    // The saved settings differ from the profile in what it holds and what it does not.
    Find<QAction>(*window, "actResetSettings")->trigger();
    Make(*window, { "chkTimeStamp", Change::Click, nullptr });
    Reopen();
    QCOMPARE(Shown(*window, "chkTimeStamp"), QString("on"));

    const CommandLine alone = ParseCommandLine({ "plimtor-tester", "--profile", "bench" });
    QVERIFY(!alone.exitStatus);
    ApplyStartOptions(*window, alone.options);
    QCOMPARE(Shown(*window, "rdbHex"), QString("on"));
    QCOMPARE(Shown(*window, "edtBaud"), QString("9600"));
    // The saved settings had the time stamp on. A profile named at the start therefore replaces
    // them as a whole, and not only where it differs from the defaults.
    QCOMPARE(Shown(*window, "chkTimeStamp"), QString("off"));

    Reopen();
    const CommandLine withMode =
        ParseCommandLine({ "plimtor-tester", "--decimal", "--profile", "bench" });
    QVERIFY(!withMode.exitStatus);
    ApplyStartOptions(*window, withMode.options);
    // --decimal stood before --profile and still wins over the hex mode in the profile, so the
    // order of the arguments does not decide. The rate, which no option names, comes from the
    // profile.
    QCOMPARE(Shown(*window, "rdbDecimal"), QString("on"));
    QCOMPARE(Shown(*window, "edtBaud"), QString("9600"));
    QVERIFY(boxes->boxes.isEmpty());
}

// Does what the program does at its start, with the program name put in front as the first
// argument. Opening a link takes time, so when the options name one the method waits up to 3
// seconds for it before the test goes on.
void SettingsTest::ApplyCommandLine(const QStringList& arguments)
{
    const CommandLine commandLine =
        ParseCommandLine(QStringList { QStringLiteral("plimtor-tester") } + arguments);
    QVERIFY2(!commandLine.exitStatus, qPrintable(commandLine.error));
    ApplyStartOptions(*window, commandLine.options);
    if (commandLine.options.link == StartOptions::Link::Serial)
        QTRY_VERIFY_WITH_TIMEOUT(Serial(*window).Connected(), 3000);
    if (commandLine.options.link == StartOptions::Link::Tcpip)
        QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
}

void SettingsTest::theCommandLineHoldsForItsRunOnly_data()
{
    // "{line}" stands for the pseudo-terminal's path, "{port}" for the TCP server's port.
    QTest::addColumn<QStringList>("arguments");
    // A control the options set, and what it shows for the run.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shownForTheRun");
    QTest::newRow("display mode") << QStringList { "--hex" } << "rdbHex"
                                  << "on";
    QTest::newRow("text with time stamps")
        << QStringList { "--text", "--timestamp" } << "chkTimeStamp"
        << "on";
    QTest::newRow("serial port and rate")
        << QStringList { "--serial", "{line}", "--baud", "300" } << "edtBaud"
        << "300";
    QTest::newRow("tcp") << QStringList { "--tcp", "127.0.0.1:{port}", "--decimal" }
                         << "edtIPAddress"
                         << "127.0.0.1";
}

// Saves settings that differ from the options, applies the options, and closes without touching a
// control. The next window must show the saved settings, and the file must be the same byte for
// byte.
void SettingsTest::theCommandLineHoldsForItsRunOnly()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, control);
    QFETCH(QString, shownForTheRun);
    PseudoTerminal line;
    QVERIFY(line.IsValid());
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The path and the port are known only now that the terminal and the server exist, so the rows
    // carry placeholders.
    arguments.replaceInStrings("{line}", line.SlavePath());
    arguments.replaceInStrings("{port}", QString::number(server.serverPort()));
    Make(*window, { "rdbDecimal", Change::Click, nullptr });
    Make(*window, { "edtBaud", Change::Type, "9600" });
    Make(*window, { "edtIPAddress", Change::Type, "192.0.2.7" });
    Reopen();
    const QStringList saved = AllShown();
    const QByteArray file = ReadFile(directory->SettingsFile());

    ApplyCommandLine(arguments);
    QCOMPARE(Shown(*window, qPrintable(control)), shownForTheRun);
    Reopen();
    QCOMPARE(AllShown(), saved);
    // Nothing the user changed: the file is not even written.
    QCOMPARE(ReadFile(directory->SettingsFile()), file);
    QVERIFY(boxes->boxes.isEmpty());
}

// The options set the port, the rate, the display mode and the time stamp, and the user then
// changes only the mode and the rate. Just those two may be saved; the page, the port name and the
// time stamp must be at their defaults in the next window.
void SettingsTest::aSettingChangedAfterTheCommandLineIsSaved()
{
    PseudoTerminal line;
    QVERIFY(line.IsValid());
    ApplyCommandLine({ "--serial", line.SlavePath(), "--baud", "300", "--hex", "--timestamp" });
    QCOMPARE(Shown(*window, "rdbHex"), QString("on"));
    Make(*window, { "rdbDecimal", Change::Click, nullptr });
    Make(*window, { "edtBaud", Change::Type, "4800" });
    Reopen();
    // What the user changed is saved; what the command line alone set is not.
    QCOMPARE(Shown(*window, "rdbDecimal"), QString("on"));
    QCOMPARE(Shown(*window, "edtBaud"), QString("4800"));
    QCOMPARE(Shown(*window, "chkTimeStamp"), QString("off"));
    QCOMPARE(Shown(*window, "pgcConnection"), QString("TCPIP"));
    QCOMPARE(Shown(*window, "edtComPort"), QString("COM1"));

    // A profile opened from the menu is the user's choice, even where it holds what the command
    // line gave.
    Make(*window, { "rdbHex", Change::Click, nullptr });
    SaveProfile(QStringLiteral("hex"));
    Find<QAction>(*window, "actResetSettings")->trigger();
    Reopen();
    // The screen looks the same before and after the profile is opened, as both ask for hex. The
    // mode must still be saved, because it now comes from the user's choice and no longer only
    // from the option.
    ApplyCommandLine({ "--hex" });
    OpenProfile(QStringLiteral("hex"));
    Reopen();
    QCOMPARE(Shown(*window, "rdbHex"), QString("on"));
    QVERIFY(boxes->boxes.isEmpty());
}

// The file holds text mode, 19200 and time stamps on; the profile holds hex, 9600 and time stamps
// off. A run started with the profile shows the profile's values but must not carry them over into
// the file.
void SettingsTest::aProfileOnTheCommandLineLeavesTheSettingsFileItsOwn()
{
    Make(*window, { "rdbHex", Change::Click, nullptr });
    Make(*window, { "edtBaud", Change::Type, "9600" });
    SaveProfile(QStringLiteral("bench"));
    Find<QAction>(*window, "actResetSettings")->trigger();
    Make(*window, { "chkTimeStamp", Change::Click, nullptr });
    Reopen();
    const QStringList saved = AllShown();
    const QByteArray file = ReadFile(directory->SettingsFile());
    const QByteArray profile = ReadFile(ProfileFile(QStringLiteral("bench")));

    ApplyCommandLine({ "--profile", "bench" });
    QCOMPARE(Shown(*window, "rdbHex"), QString("on"));
    QCOMPARE(Shown(*window, "chkTimeStamp"), QString("off"));
    Reopen();
    QCOMPARE(AllShown(), saved);
    QCOMPARE(ReadFile(directory->SettingsFile()), file);

    // Only what the user changed in the profile's run is saved over the file's own.
    ApplyCommandLine({ "--profile", "bench" });
    // The one change made in this run. The next window has to show 1250 together with the file's
    // own mode, rate and time stamp, not the profile's.
    Make(*window, { "edtRepeatDelay", Change::Type, "1250" });
    Reopen();
    QCOMPARE(Shown(*window, "edtRepeatDelay"), QString("1250"));
    QCOMPARE(Shown(*window, "rdbText"), QString("on"));
    QCOMPARE(Shown(*window, "edtBaud"), QString("19200"));
    QCOMPARE(Shown(*window, "chkTimeStamp"), QString("on"));
    // The profile is only a starting point for the run: the change goes to the settings file and
    // not back into the profile.
    QCOMPARE(ReadFile(ProfileFile(QStringLiteral("bench"))), profile);
    QVERIFY(boxes->boxes.isEmpty());
}

// This macro creates a QApplication, which the widgets need before the first window can be made.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
