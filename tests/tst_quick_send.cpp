/*
 * Drives the tester window with keys, clicks and files to check the quick-send buttons that F1 to
 * F12 also fire. The parser and the writer of button files are first tested alone, on byte
 * strings. The window tests then set buttons through the context menu and its in-place editor,
 * send over a loopback TCP connection or a pseudo terminal, and compare the bytes at the far end,
 * the echoed traffic lines, the history and any boxes caught. init() builds a fresh directory, box
 * catcher, server and window for each test and cleanup() takes them down, window first. File
 * choices come from fileAnswer, so a test sets it before it clicks Import or Export.
 */
#include "support/BoxCatcher.h"
#include "support/PseudoTerminal.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

#include "app/LongTextLineEdit.h"
#include "app/QuickSendButton.h"
#include "app/QuickSendFileDialog.h"
#include "app/QuickSendFileIo.h"
#include "conversions/QuickSendFile.h"
#include "links/SerialController.h"
#include "links/TcpController.h"
#include "sending/SendScheduler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>

namespace {

// A button as its editor shows it. The members are filled by position, name first, and Contents {}
// stands for an empty button.
struct Contents
{
    QString name;
    QString message;
    // QCOMPARE needs this; both members have to match.
    bool operator==(const Contents&) const = default;
};

// QCOMPARE finds this through the argument's namespace and prints both sides with it when they
// differ. The returned buffer is allocated for Qt Test, which frees it. Both texts go into one
// arg() call, so a "%2" inside a name is not taken for a placeholder.
char* toString(const Contents& contents)
{
    return QTest::toString(
        QString("name \"%1\", message \"%2\"").arg(contents.name, contents.message));
}

// Types text key by key into the focused control; a character beyond ASCII comes as a keyboard
// layout gives it, a key event that carries its text.
void TypeKeys(const QString& text)
{
    // Goes through UTF-16 units and asks for the focused control again at each one, so typing
    // follows the focus if it moves. A character beyond U+FFFF would arrive as two halves.
    for (const QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClicks(QApplication::focusWidget(), QString(character));
            continue;
        }
        // A line edit inserts the text at the press; the release completes the pair and adds
        // nothing.
        for (const auto type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QKeyEvent key(type, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(QApplication::focusWidget(), &key);
        }
    }
}

} // namespace

// The macro specialises a Qt template, so it has to stand outside any namespace and after the
// complete type.
Q_DECLARE_METATYPE(Contents)

class QuickSendTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one named the same plus "_data" and runs it once for each row,
    // with init() and cleanup() around each run.
    void readsButtonFiles_data();
    void readsButtonFiles();
    void refusesBadLines_data();
    void refusesBadLines();
    void takesButtonsAtTheLimits();
    void editorTakesNoLongerMessage();
    void writesWhatReadsBackWhole();

    void sendsExactlyWhatSendSends_data();
    void sendsExactlyWhatSendSends();
    void functionKeysSendWindowWide();
    void focusedControlKeepsAFunctionKeyItTakes();
    void editsAButtonInPlace();
    void setsAnEmptyButtonFromTheSendBox();
    void emptyButtonSendsNothingAndSaysHowToSetIt();
    void exportsAndImportsEveryCharacter();
    void badFileChangesNoButton_data();
    void badFileChangesNoButton();
    void refusedLikeSendWhileAByteDelayedSendGoesOut();
    void queuedLikeSendBehindASerialSend();
    void longNamesNeverWidenTheWindow();
    void longestNamesShowTheirStartCut();
    void editorDrawsLongTextsInItsOwnFontAlone();

private:
    // Indexes count from 0, so Button(0) belongs to F1 and Button(11) to F12.
    QuickSendButton* Button(int index) const;
    // Looked up at each call, so it follows whatever window is current.
    QComboBox* SendBox() const { return Find<QComboBox>(*window, "edtToData"); }
    QString Hint() const { return Find<QLabel>(*window, "lblQuickSendHint")->text(); }
    void ShowPanel();
    // Right-clicks the button and picks the menu's entry, as the mouse would.
    void PickFromMenu(int index, const QString& entry);
    // Sets a button through its editor, typed key by key.
    void TypeIntoButton(int index, const QString& name, const QString& message);
    // Sets a button through its editor, its name and message pasted whole.
    void PasteIntoButton(int index, const QString& name, const QString& message);
    // What the button's editor shows for it; the edit is then dropped with Esc.
    Contents ContentsOf(int index);
    void TypeIntoSendBox(const QString& text);
    // Connects to the suite's server and takes the connection as the peer.
    void ConnectToServer();
    // Returns what came within five seconds. That can be fewer bytes than expected, or more, so
    // callers compare the result itself.
    QByteArray ReadFromPeer(int expected);
    void Import(const QString& path);

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<QTcpServer> server;
    // Owned by the server, which hands it out as its child: do not delete it here. Null until
    // ConnectToServer() has run.
    QTcpSocket* peer = nullptr;
    std::unique_ptr<TfrmRS232Tester> window;
    // The path given to the program in place of a file dialog, for import and export alike. Empty
    // means that no path is answered.
    QString fileAnswer;
};

// The window comes last, once the directory, the box catcher and the file answerer are in place
// for it.
void QuickSendTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    server = std::make_unique<QTcpServer>();
    // With no port given the system picks a free one, so parallel runs do not collide;
    // ConnectToServer() asks the server which it was.
    QVERIFY(server->listen(QHostAddress::LocalHost));
    peer = nullptr;
    fileAnswer.clear();
    // The answer is read when the program asks, not when this is set, so a test may change
    // fileAnswer between two clicks. The lambda holds this object, which is why cleanup() replaces
    // it.
    SetQuickSendFileAnswerer([this](QuickSendFileUse) -> std::optional<QString> {
        if (fileAnswer.isEmpty())
            return std::nullopt;
        return fileAnswer;
    });
    window = ShowTesterWindow();
}

// Runs after failed tests too. The window goes while the server and the box catcher still exist,
// since closing it may still touch them. The server takes the peer socket with it, and init() sets
// that pointer back to null.
void QuickSendTest::cleanup()
{
    window.reset();
    SetQuickSendFileAnswerer({});
    server.reset();
    boxes.reset();
    directory.reset();
}

// The object names count from 1: index 4 finds btnQuickSend5, the button of F5. Gives null when
// there is no such button.
QuickSendButton* QuickSendTest::Button(int index) const
{
    return window->findChild<QuickSendButton*>(QString("btnQuickSend%1").arg(index + 1));
}

void QuickSendTest::ShowPanel()
{
    auto* toggle = Find<QToolButton>(*window, "btnQuickSendPanel");
    // The click toggles, so a panel already shown must not be clicked again or it would close.
    if (!toggle->isChecked())
        QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(Find<QGroupBox>(*window, "gbQuickSend")->isVisible());
}

// A failed check in this helper ends the helper alone, and the calling test runs on. The failure
// is still recorded. The panel is opened first because the button has to be on screen to take the
// event.
void QuickSendTest::PickFromMenu(int index, const QString& entry)
{
    ShowPanel();
    QuickSendButton* button = Button(index);
    const QPoint at = button->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, button->mapToGlobal(at));
    // The lines below run only once this returns, so the menu has to open without holding the
    // event in a loop of its own.
    QApplication::sendEvent(button, &event);
    QMenu* menu = nullptr;
    // The assignment is repeated at each try, until a popup menu is up or the wait runs out.
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    // A hand takes a moment to reach the entry: the menu's showing has settled by then.
    QTest::qWait(50);
    // The text must match in full, including the "…" of "Edit…". It stays null when no entry
    // matches, which the next check reports by name.
    QAction* picked = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == entry)
            picked = action;
    QVERIFY2(picked, qPrintable(entry));
    // A click on a disabled entry would do nothing, and the test would fail later in a less
    // obvious place.
    QVERIFY(picked->isEnabled());
    // actionGeometry() is in the menu's own coordinates, as mouseClick() expects.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picked).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // Callers go on to ask for the focused widget, and there is none until a window of the program
    // is active again.
    QTRY_COMPARE(QApplication::activeWindow(), window.get());
}

void QuickSendTest::TypeIntoButton(int index, const QString& name, const QString& message)
{
    PickFromMenu(index, "Edit…");
    // The editor opens on the name, all of it selected: typing replaces it.
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("edtQuickName"));
    // Clears the selected name even when the new one is empty: typing nothing would otherwise
    // leave the old name in place.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    TypeKeys(name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("edtQuickMessage"));
    // Unlike the name, the message is not taken to be selected when Tab reaches it, so it is
    // selected here before it is deleted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    TypeKeys(message);
    // Return in the message field accepts the edit; PasteIntoButton() accepts with the OK button,
    // so both ways are used.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!Find<QWidget>(*window, "quickSendEditor")->isVisible());
}

// Sets the fields in one step, since names and messages at their limits run to tens of thousands
// of characters and typing them would be slow. setText() still obeys a field's maximum length.
void QuickSendTest::PasteIntoButton(int index, const QString& name, const QString& message)
{
    PickFromMenu(index, "Edit…");
    Find<QLineEdit>(*window, "edtQuickName")->setText(name);
    Find<QLineEdit>(*window, "edtQuickMessage")->setText(message);
    QTest::mouseClick(Find<QPushButton>(*window, "btnQuickEditOk"), Qt::LeftButton);
    QVERIFY(!Find<QWidget>(*window, "quickSendEditor")->isVisible());
}

Contents QuickSendTest::ContentsOf(int index)
{
    PickFromMenu(index, "Edit…");
    // Read before Esc closes the editor. The order is that of the members: name, then message.
    const Contents contents { Find<QLineEdit>(*window, "edtQuickName")->text(),
        Find<QLineEdit>(*window, "edtQuickMessage")->text() };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    return contents;
}

// Selects and deletes first, so an empty text leaves the box empty. The focus stays in the box,
// which later function key presses rely on.
void QuickSendTest::TypeIntoSendBox(const QString& text)
{
    SendBox()->setFocus();
    SendBox()->lineEdit()->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QCOMPARE(SendBox()->currentText(), text);
}

void QuickSendTest::ConnectToServer()
{
    ConnectTcp(*window, server->serverPort());
    // The connection may have arrived while ConnectTcp() ran. Waiting for a new one would then
    // time out, so a pending one is looked for first.
    QVERIFY(server->hasPendingConnections() || server->waitForNewConnection(3000));
    peer = server->nextPendingConnection();
    QVERIFY(peer);
}

// Stops at the first reading that reaches the expected size. Bytes that come later are not seen,
// so tests for silence wait and read again.
QByteArray QuickSendTest::ReadFromPeer(int expected)
{
    QByteArray received;
    QDeadlineTimer deadline(5000);
    while (received.size() < expected && !deadline.hasExpired()) {
        // Runs the event loop, which the window's socket needs in order to send: both ends live in
        // this one thread.
        QTest::qWait(5);
        received += peer->readAll();
    }
    return received;
}

// Takes the program's own way in, through the button and the file answerer. fileAnswer keeps the
// path afterwards, and the caller checks for boxes.
void QuickSendTest::Import(const QString& path)
{
    ShowPanel();
    fileAnswer = path;
    QTest::mouseClick(Find<QPushButton>(*window, "btnQuickImport"), Qt::LeftButton);
}

// ---- The file format ----

void QuickSendTest::readsButtonFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    // The button is an index from 0, so the row for F12 expects 11.
    QTest::addColumn<int>("button");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("one button") << QByteArray("F1\tping\tPING{0D}\n") << 0 << QByteArray("ping")
                                << QByteArray("PING{0D}");
    // "Z[13]" comes back as written: the file holds the message's notation, which the parser
    // leaves alone.
    QTest::newRow("comment, empty line, CR LF, lower case key, no last line end") << QByteArray(
        "# mine\r\n\r\nf12\tlast\tZ[13]") << 11 << QByteArray("last") << QByteArray("Z[13]");
    // Escapes are read from left to right. In "z\\t" the two backslashes make one and the t stays
    // a letter, so the message ends in a backslash and a t, not in a tab.
    QTest::newRow("escapes") << QByteArray("F3\ta\\tb\\\\\tx\\ny\\rz\\\\t\r\n") << 2
                             << QByteArray("a\tb\\") << QByteArray("x\ny\rz\\t");
    // The literal is split after the byte order mark because "\xBF" followed by "F5" would be read
    // as one longer hex escape. The later '#' belongs to the message, as it does not start the
    // line.
    QTest::newRow("byte order mark, UTF-8, an empty name") << QByteArray(
        "\xEF\xBB\xBF"
        "F5\t\t5\xE2\x82\xAC #x\n") << 4 << QByteArray() << QByteArray("5\xE2\x82\xAC #x");
}

// Each file sets one button and leaves the others empty.
void QuickSendTest::readsButtonFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, button);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, message);
    const QuickSendFileParse parse = ParseQuickSendFile(text.toStdString());
    // The conditional keeps the failure text from reading through an error that is not there.
    QVERIFY2(!parse.error, parse.error ? parse.error->reason.c_str() : "");
    for (int index = 0; index < int(QuickSendButtonCount); ++index) {
        const QuickSendItem expected = index == button
            ? QuickSendItem { name.toStdString(), message.toStdString() }
            : QuickSendItem {};
        QVERIFY2(parse.buttons[std::size_t(index)] == expected, qPrintable(QString::number(index)));
    }
}

void QuickSendTest::refusesBadLines_data()
{
    QTest::addColumn<QByteArray>("text");
    // Lines count from 1, and comments and empty lines count too.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no tab") << QByteArray("# x\nF1 ping PING\n") << 2 << "there is no tab";
    // Only '#' as the very first character makes a comment.
    QTest::newRow("indented comment") << QByteArray("  # no comment\n") << 1 << "there is no tab";
    QTest::newRow("one tab") << QByteArray("F1\tPING\n") << 1 << "there is only one tab";
    QTest::newRow("third tab") << QByteArray("F1\ta\tb\tc\n") << 1 << "a third tab";
    QTest::newRow("F13") << QByteArray("F13\ta\tb\n") << 1 << "'F13' is no key from F1 to F12";
    QTest::newRow("F0") << QByteArray("F0\ta\tb\n") << 1 << "'F0' is no key";
    QTest::newRow("F01") << QByteArray("F01\ta\tb\n") << 1 << "'F01' is no key";
    QTest::newRow("no key") << QByteArray("\ta\tb\n") << 1 << "'' is no key";
    QTest::newRow("twice") << QByteArray("F2\ta\tb\n\nf2\tc\td\n") << 3 << "F2 is given twice";
    QTest::newRow("no message") << QByteArray("F4\tname\t\n") << 1 << "F4 has no message";
    QTest::newRow("unknown escape")
        << QByteArray("F1\tok\tC:\\dir\n") << 1 << "the message: unknown escape '\\d'";
    // The file holds a single backslash right before the tab. The tab still ends the name, so the
    // backslash has nothing left to escape.
    QTest::newRow("backslash at the end")
        << QByteArray("F1\tok\\\tx\n") << 1 << "the name: a backslash ends it";
    // Bytes count from 1 within their line: F, 2, tab, a, tab and b are six, so the lone E9 is the
    // seventh.
    QTest::newRow("not UTF-8") << QByteArray("F1\ta\tb\nF2\ta\tb\xE9t\n") << 2
                               << "byte 7 is not UTF-8";
    // C0 AF would be '/' written in two bytes where one is enough, a form UTF-8 forbids.
    QTest::newRow("overlong UTF-8")
        << QByteArray("F1\ta\t\xC0\xAF\n") << 1 << "byte 6 is not UTF-8";
    // Counted as the editor counts: a character beyond U+FFFF is two, an escape one.
    const QByteArray longestMessage =
        QByteArray("\\t").repeated(64 * 1024 - 2) + "\xF0\x9F\x98\x80";
    // 65534 escapes count one each and the last character counts two, which makes 65536; the added
    // x is one too many.
    QTest::newRow("message too long") << "F1\ta\tb\nF3\tn\t" + longestMessage + "x\n"
                                      << 2
                                      << "the message is too long: a button's message has at "
                                         "most 65536 characters";
    // One character above the 32767 that takesButtonsAtTheLimits() sees accepted.
    QTest::newRow("name too long") << "F5\t" + QByteArray(32768, 'n') + "\tm\n"
                                   << 1 << "the name is too long";
}

void QuickSendTest::takesButtonsAtTheLimits()
{
    // In the file this message takes 2 x 65534 + 4 = 131072 bytes, yet it counts as 65536
    // characters. The limit therefore applies to the text after its escapes are read.
    const QByteArray longestMessage =
        QByteArray("\\t").repeated(64 * 1024 - 2) + "\xF0\x9F\x98\x80";
    const QuickSendFileParse parse = ParseQuickSendFile(
        ("F3\t" + QByteArray(32767, 'n') + "\t" + longestMessage + "\n").toStdString());
    QVERIFY2(!parse.error, parse.error ? parse.error->reason.c_str() : "");
    // The size of a QString is in UTF-16 units, the same count as the limit's, whereas the stored
    // string is UTF-8.
    QCOMPARE(QString::fromStdString(parse.buttons[2].message).size(), 64 * 1024);
    QCOMPARE(parse.buttons[2].name.size(), std::size_t(32767));
}

void QuickSendTest::refusesBadLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, reason);
    const QuickSendFileParse parse = ParseQuickSendFile(text.toStdString());
    QVERIFY(parse.error);
    QCOMPARE(parse.error->line, std::size_t(line));
    // Looks for a part of the reason, since some rows give just its beginning.
    QVERIFY2(
        QString::fromStdString(parse.error->reason).contains(reason), parse.error->reason.c_str());
    // One bad line drops the whole file: in the row "not UTF-8" the first line sets F1 correctly,
    // and F1 still comes back empty.
    QVERIFY(parse.buttons == QuickSendItems {});
}

// Whatever a name or a message holds reads back as it was, and the file stays one button a line.
void QuickSendTest::writesWhatReadsBackWhole()
{
    QuickSendItems buttons;
    buttons[0] = { "tab\there", "a\tb" };
    // A '#' at the start of a name makes no comment, because the key stands before it in the line.
    buttons[1] = { "#hash", "#{0D}" };
    buttons[4] = { "", "line\nfeed\rreturn\r\n" };
    buttons[6] = { "back\\slash\\", "\\t is not a tab\\" };
    buttons[10] = { " spaced ", " \xE2\x82\xAC \x01" };
    // The length is given because the text would otherwise end at its zero byte, after four of its
    // nine bytes.
    buttons[11] = { "last", std::string("zero\0byte", 9) };
    const std::string text = FormatQuickSendFile(buttons);
    // Six buttons are set above. A line feed written raw instead of as an escape would split a
    // message and raise this count.
    int buttonLines = 0;
    for (const QByteArray& line : QByteArray::fromStdString(text).split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            ++buttonLines;
    QCOMPARE(buttonLines, 6);
    // Pins the exact form: each backslash is doubled, so the backslash and t that begin the
    // message do not read back as a tab.
    QVERIFY(text.find("F7\tback\\\\slash\\\\\t\\\\t is not a tab\\\\\n") != std::string::npos);
    const QuickSendFileParse parse = ParseQuickSendFile(text);
    QVERIFY2(!parse.error, parse.error ? parse.error->reason.c_str() : "");
    QVERIFY(parse.buttons == buttons);
}

// ---- The buttons in the window ----

void QuickSendTest::sendsExactlyWhatSendSends_data()
{
    QTest::addColumn<bool>("serial");
    // The position in the cbSendEnd list. Of those used here, 0 adds one byte, 4 adds two and 1
    // adds none.
    QTest::addColumn<int>("sendEnd");
    QTest::addColumn<QString>("checksum");
    // How many bytes the checksum adds to the message.
    QTest::addColumn<int>("checksumWidth");
    QTest::newRow("TCP, delimiter") << false << 0 << "None" << 0;
    QTest::newRow("TCP, CR LF") << false << 4 << "None" << 0;
    QTest::newRow("TCP, CRC-16/MODBUS, CR LF") << false << 4 << "CRC-16/MODBUS" << 2;
    QTest::newRow("serial, delimiter") << true << 0 << "None" << 0;
    QTest::newRow("serial, none") << true << 1 << "None" << 0;
    QTest::newRow("serial, CRC-32, none") << true << 1 << "CRC-32" << 4;
}

// The button's message goes the way of the send box's: the same bytes at the far end, the same
// echoed line and the same history entry.
void QuickSendTest::sendsExactlyWhatSendSends()
{
    QFETCH(bool, serial);
    QFETCH(int, sendEnd);
    QFETCH(QString, checksum);
    QFETCH(int, checksumWidth);
    PseudoTerminal line;
    if (serial)
        OpenSerial(*window, line);
    else
        ConnectToServer();
    Find<QComboBox>(*window, "cbSendEnd")->setCurrentIndex(sendEnd);
    auto* checksums = Find<QComboBox>(*window, "cbChecksum");
    checksums->setCurrentIndex(checksums->findText(checksum));
    // Reads from whichever far end this row uses, so the rest of the test is the same for both
    // links.
    const auto received = [&](int expected) {
        return serial ? line.ReadAtLeast(expected, 3000) : ReadFromPeer(expected);
    };
    // Nine bytes once its notation is read: six plain characters, one from the braces and two from
    // the brackets.
    const QString message = "AT+X=1{0D}[10 65]";
    // For CRC-16/MODBUS with CR LF this is 9 + 2 + 2 = 13; with the delimiter and no checksum, 9 +
    // 1 = 10.
    const int length = 9 + checksumWidth + (sendEnd == 0 ? 1 : sendEnd == 4 ? 2 : 0);

    TypeIntoSendBox(message);
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    const QByteArray bySend = received(length);
    // Without this check, two equally short readings would pass as the same send below.
    QCOMPARE(bySend.size(), length);
    QTRY_COMPARE(TrafficLines(*window).size(), 1);

    TypeIntoButton(3, "at", message);
    // Makes the send box differ from the button, so that bytes taken from the wrong one would
    // show.
    TypeIntoSendBox("something else");
    QTest::mouseClick(Button(3), Qt::LeftButton);
    QCOMPARE(received(length), bySend);
    QTRY_COMPARE(TrafficLines(*window).size(), 2);
    QCOMPARE(TrafficLines(*window).at(1), TrafficLines(*window).at(0));
    // The same message sent twice is kept once in the history.
    QCOMPARE(HistoryItems(*window), QStringList { message });
    QCOMPARE(SendBox()->currentText(), QString("something else"));
    QVERIFY(boxes->boxes.isEmpty());

    // A link that is not open says so in the same box as Send.
    if (serial)
        QTest::mouseClick(Find<QToolButton>(*window, "btnSerialConnected"), Qt::LeftButton);
    else
        QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPConnected"), Qt::LeftButton);
    // The link may finish closing after the click has returned, and the two sends below must both
    // meet a closed one.
    QTRY_VERIFY(!Scheduler(*window).Link()->IsOpen());
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QTest::mouseClick(Button(3), Qt::LeftButton);
    QCOMPARE(boxes->Texts().size(), 2);
    // The first box is from Send, the second from the button; their words must be the same.
    QCOMPARE(boxes->Texts().at(1), boxes->Texts().at(0));
    QCOMPARE(TrafficLines(*window).size(), 2);
}

// F1 to F12 send their buttons wherever the focus is in the window, the panel shown or not.
void QuickSendTest::functionKeysSendWindowWide()
{
    ConnectToServer();
    TypeIntoButton(0, "one", "1");
    TypeIntoButton(11, "twelve", "{31 32}");
    // Setting the buttons opened the panel, so this click closes it and the keys are tried with
    // the buttons hidden.
    QTest::mouseClick(Find<QToolButton>(*window, "btnQuickSendPanel"), Qt::LeftButton);
    QVERIFY(!Find<QGroupBox>(*window, "gbQuickSend")->isVisible());

    TypeIntoSendBox("typed");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
    // {31 32} gives the characters 1 and 2, and the default delimiter adds the carriage return.
    QCOMPARE(ReadFromPeer(3), QByteArray("12\r"));
    QCOMPARE(SendBox()->currentText(), QString("typed"));
    Find<QWidget>(*window, "reDataInOut")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(ReadFromPeer(2), QByteArray("1\r"));
    QTRY_COMPARE(TrafficLines(*window), (QStringList { "12[cr]", "1[cr]" }));
    // The history lists the newest first, while the traffic lines above are in the order of
    // sending.
    QCOMPARE(HistoryItems(*window), (QStringList { "1", "{31 32}" }));
    QVERIFY(boxes->boxes.isEmpty());
}

namespace {

// A control that uses F3 itself, as a find bar does.
class TakesF3 : public QLineEdit
{
public:
    // Counts the F3 presses that arrived as ordinary keys.
    int presses = 0;

protected:
    // Before Qt tries its shortcuts, it offers the key to the focused control as a
    // ShortcutOverride. Accepting that makes the key come back as a normal press and keeps the
    // window's shortcut from firing.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F3)
            ++presses;
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

void QuickSendTest::focusedControlKeepsAFunctionKeyItTakes()
{
    ConnectToServer();
    TypeIntoButton(2, "three", "3");
    TypeIntoButton(3, "four", "4");
    // The layout gives it to the group box as its parent, so it goes with the window and needs no
    // delete.
    auto* findField = new TakesF3;
    Find<QGroupBox>(*window, "GroupBox1")->layout()->addWidget(findField);
    findField->show();
    findField->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), findField);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(findField->presses, 1);
    // Other keys still reach the window's shortcuts.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    // These being the first bytes to arrive shows that F3 sent nothing before F4 did.
    QCOMPARE(ReadFromPeer(2), QByteArray("4\r"));
    // Leaves time for a late send from F3 to show up in the reading that follows.
    QTest::qWait(50);
    QCOMPARE(peer->readAll(), QByteArray());
    QCOMPARE(HistoryItems(*window), QStringList { "4" });
}

void QuickSendTest::editsAButtonInPlace()
{
    TypeIntoButton(1, "reset", "RST{0D}");
    QCOMPARE(Button(1)->Label(), QString("reset"));
    QCOMPARE(Button(1)->text(), QString("reset"));
    QVERIFY2(Button(1)->toolTip().contains("F2 sends: RST{0D}"), qPrintable(Button(1)->toolTip()));
    QCOMPARE(ContentsOf(1), (Contents { "reset", "RST{0D}" }));

    // Esc drops what was typed; Cancel too.
    PickFromMenu(1, "Edit…");
    // The name is selected when the editor opens, so these keys replace it and the edit is a real
    // one to drop.
    QTest::keyClicks(QApplication::focusWidget(), "other");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!Find<QWidget>(*window, "quickSendEditor")->isVisible());
    PickFromMenu(1, "Edit…");
    QTest::keyClicks(QApplication::focusWidget(), "other");
    QTest::mouseClick(Find<QPushButton>(*window, "btnQuickEditCancel"), Qt::LeftButton);
    QCOMPARE(ContentsOf(1), (Contents { "reset", "RST{0D}" }));

    // No name: the message's start names it. No message: the button is empty again.
    TypeIntoButton(1, "", "  a very long message");
    // The name is cut from the first twelve characters, then trimmed: two spaces and "a very lon"
    // make twelve, and the spaces go.
    QCOMPARE(ContentsOf(1), (Contents { "a very lon", "  a very long message" }));
    // Without a message the typed name is dropped as well, and the button's label falls back to
    // its key.
    TypeIntoButton(1, "kept?", "");
    QCOMPARE(ContentsOf(1), (Contents {}));
    QCOMPARE(Button(1)->Label(), QString("F2"));
    PickFromMenu(2, "Set from the send box");
    PickFromMenu(2, "Empty");
    QCOMPARE(ContentsOf(2), (Contents {}));
    QVERIFY(boxes->boxes.isEmpty());
}

void QuickSendTest::editorTakesNoLongerMessage()
{
    PickFromMenu(3, "Edit…");
    auto* message = Find<QLineEdit>(*window, "edtQuickMessage");
    QVERIFY2(message->placeholderText().contains("at most 65536 characters"),
        qPrintable(message->placeholderText()));
    QVERIFY2(
        message->toolTip().contains("at most 65536 characters"), qPrintable(message->toolTip()));
    // Pasted up to the limit, then one key more: the key is not taken.
    message->setFocus();
    message->setText(QString(64 * 1024, u'q'));
    message->end(false);
    // The field is exactly full, so neither key finds room.
    QTest::keyClicks(message, "rs");
    QCOMPARE(message->text(), QString(64 * 1024, u'q'));
    // A paste longer than the limit keeps its first 65536 characters.
    message->setText(QString(64 * 1024 + 1, u'z'));
    QCOMPARE(message->text().size(), 64 * 1024);
    QTest::keyClick(message, Qt::Key_Return);
    // No name was given, so it comes from the message's first twelve characters.
    QCOMPARE(ContentsOf(3), (Contents { "zzzzzzzzzzzz", QString(64 * 1024, u'z') }));

    // The send box takes longer messages: setting a button from one is refused with a word.
    TypeIntoButton(4, "kept", "K");
    // Set in one step, as typing this many characters would be slow.
    SendBox()->setEditText(QString(64 * 1024 + 1, u'y'));
    PickFromMenu(4, "Set from the send box");
    // The old contents stay whole: a message that is too long is refused here, not cut as the
    // editor's field does.
    QCOMPARE(ContentsOf(4), (Contents { "kept", "K" }));
    const QString hint = Find<QLabel>(*window, "lblQuickSendHint")->text();
    QVERIFY2(hint.contains("65537 characters, more than a button's 65536"), qPrintable(hint));
}

void QuickSendTest::setsAnEmptyButtonFromTheSendBox()
{
    QCOMPARE(ContentsOf(6), (Contents {}));
    TypeIntoSendBox("MEAS:VOLT? {0D}{0A}");
    PickFromMenu(6, "Set from the send box");
    // The name is the first twelve characters as written, so it ends inside "{0D}". The message
    // keeps its notation and is not turned into bytes.
    QCOMPARE(ContentsOf(6), (Contents { "MEAS:VOLT? {", "MEAS:VOLT? {0D}{0A}" }));
    QCOMPARE(Button(6)->Label(), QString("MEAS:VOLT? {"));
    QCOMPARE(SendBox()->currentText(), QString("MEAS:VOLT? {0D}{0A}"));

    // An empty send box sets nothing and says so.
    TypeIntoSendBox("");
    PickFromMenu(7, "Set from the send box");
    QCOMPARE(ContentsOf(7), (Contents {}));
    QVERIFY2(Hint().contains("send box is empty"), qPrintable(Hint()));
    QVERIFY(boxes->boxes.isEmpty());
}

void QuickSendTest::emptyButtonSendsNothingAndSaysHowToSetIt()
{
    ConnectToServer();
    ShowPanel();
    QVERIFY2(Button(4)->toolTip().contains("right-click"), qPrintable(Button(4)->toolTip()));
    QTest::mouseClick(Button(4), Qt::LeftButton);
    QVERIFY2(Hint().contains("F5 is empty: right-click"), qPrintable(Hint()));

    // The key of an empty button opens the panel to say it.
    QTest::mouseClick(Find<QToolButton>(*window, "btnQuickSendPanel"), Qt::LeftButton);
    QVERIFY(!Find<QGroupBox>(*window, "gbQuickSend")->isVisible());
    SendBox()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    // Checked with no wait: the panel has to open while the key is being handled.
    QVERIFY(Find<QGroupBox>(*window, "gbQuickSend")->isVisible());
    QVERIFY2(Hint().contains("F9 is empty"), qPrintable(Hint()));

    // Gives a stray send time to reach the peer, so the empty reading below means something.
    QTest::qWait(100);
    QCOMPARE(peer->readAll(), QByteArray());
    QVERIFY(TrafficLines(*window).isEmpty());
    QVERIFY(HistoryItems(*window).isEmpty());
    QVERIFY(boxes->boxes.isEmpty());
}

// Names and messages typed into the editor and read from a file come back from an export whole,
// whatever characters they hold.
void QuickSendTest::exportsAndImportsEveryCharacter()
{
    const QString handWritten = directory->FilePath("hand.txt");
    // In the file, the name of F12 is an escaped backslash, and its message an escaped backslash
    // followed by a plain t.
    QVERIFY(WriteFile(handWritten,
        "# by hand\nF1\ttab\\there "
        "\xE2\x82\xAC\ta\\tb\nF2\tlines\tone\\ntwo\\r\\n\nF12\t\\\\\t\\\\t\n"));
    Import(handWritten);
    QVERIFY(boxes->boxes.isEmpty());
    // The last character is beyond ASCII, so it goes through the key event that TypeKeys() builds
    // itself.
    TypeIntoButton(4, "&Amp #1", "C:\\dir {41} \u00e9");
    TypeIntoButton(5, "#", "#");

    // One entry for each key from F1 to F12, by index.
    const QList<Contents> expected { { "tab\there \u20ac", "a\tb" }, { "lines", "one\ntwo\r\n" },
        {}, {}, { "&Amp #1", "C:\\dir {41} \u00e9" }, { "#", "#" }, {}, {}, {}, {}, {},
        { "\\", "\\t" } };
    // Exported through a link, as into a folder of dotfiles: the link stays one, its target is
    // written.
    const QString exported = directory->FilePath("buttons.txt");
    const QString target = directory->FilePath("target.txt");
    // The target does not exist yet, so the export has to create it through the link.
    QVERIFY(QFile::link(target, exported));
    fileAnswer = exported;
    QTest::mouseClick(Find<QPushButton>(*window, "btnQuickExport"), Qt::LeftButton);
    QVERIFY(boxes->boxes.isEmpty());
    QVERIFY(QFileInfo(exported).isSymLink());
    const QByteArray file = ReadFile(target);
    // Read from the target, not the link. The backslash is doubled and the accented letter takes
    // its two UTF-8 bytes.
    QVERIFY2(file.contains("\nF5\t&Amp #1\tC:\\\\dir {41} \xC3\xA9\n"), file.constData());
    QVERIFY2(file.contains("\nF2\tlines\tone\\ntwo\\r\\n\n"), file.constData());

    // Emptied, then imported back.
    for (int index : { 0, 1, 4, 5, 11 })
        PickFromMenu(index, "Empty");
    // The file has nothing for F9, so the import has to empty it: it replaces the whole set and
    // does not merge.
    TypeIntoButton(8, "not in the file", "x");
    Import(exported);
    QVERIFY(boxes->boxes.isEmpty());
    for (int index = 0; index < expected.size(); ++index)
        QCOMPARE(ContentsOf(index), expected[index]);
    QCOMPARE(Button(4)->Label(), QString("&Amp #1"));
    // A single '&' in a button's text marks a shortcut letter and is not drawn. It is doubled for
    // display, while Label() keeps the name as given.
    QCOMPARE(Button(4)->text(), QString("&&Amp #1"));
}

void QuickSendTest::badFileChangesNoButton_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("said");
    QTest::newRow("bad line") << "file" << QByteArray("F1\ta\tb\n\nF1\tc\td\n")
                              << "line 3: F1 is given twice. No button was changed.";
    QTest::newRow("bad escape") << "file" << QByteArray("F2\ta\tb\\x\n")
                                << "line 1: the message: unknown escape '\\x'";
    // One byte over the limit. The content is one long comment and would be no error in itself, so
    // the size alone has to refuse it.
    QTest::newRow("too large") << "file" << QByteArray(QuickSendFileLimit + 1, '#')
                               << QStringLiteral("is larger than %1 bytes").arg(QuickSendFileLimit);
    QTest::newRow("message too long")
        << "file"
        << "F2\ta\t" + QByteArray(64 * 1024 + 1, 'm') + "\n"
        << "line 1: the message is too long: a button's message has at most 65536 characters. No "
           "button was changed.";
    QTest::newRow("directory") << "directory" << QByteArray() << "is not a regular file";
    QTest::newRow("FIFO") << "fifo" << QByteArray() << "is not a regular file";
    QTest::newRow("missing") << "missing" << QByteArray() << "Cannot open file";
}

void QuickSendTest::badFileChangesNoButton()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, contents);
    QFETCH(QString, said);
    TypeIntoButton(0, "kept", "K");
    const QString path = directory->FilePath("bad");
    // The kind "missing" makes nothing, so the path stays without a file.
    if (kind == "file")
        QVERIFY(WriteFile(path, contents));
    else if (kind == "directory")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    Import(path);
    QCOMPARE(boxes->Texts().size(), 1);
    QVERIFY2(boxes->Texts().first().contains(said), qPrintable(boxes->Texts().first()));
    QVERIFY(boxes->Texts().first().contains(path));
    QCOMPARE(ContentsOf(0), (Contents { "kept", "K" }));
    // The other buttons must still be empty, even where the file had a correct line before the bad
    // one.
    for (int index = 1; index < int(QuickSendButtonCount); ++index)
        QCOMPARE(ContentsOf(index), Contents {});

    // Exporting onto what is no regular file is refused as well, and leaves it be.
    if (kind == "directory" || kind == "fifo") {
        // The import's box is dropped so that the count below is the export's alone.
        boxes->Clear();
        fileAnswer = path;
        QTest::mouseClick(Find<QPushButton>(*window, "btnQuickExport"), Qt::LeftButton);
        QCOMPARE(boxes->Texts().size(), 1);
        QVERIFY2(boxes->Texts().first().contains("is not a regular file"),
            qPrintable(boxes->Texts().first()));
    }
}

// While a message goes out a byte at a time, a button is refused as Send is: "Busy", nothing
// queued, nothing remembered.
void QuickSendTest::refusedLikeSendWhileAByteDelayedSendGoesOut()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    TypeIntoButton(0, "quick", "QUICK");
    // Eleven bytes at 30 ms apart take about 300 ms, long enough for the click and the key below
    // to fall within the send.
    TypeAndLeave(Find<QLineEdit>(*window, "edtByteDelayMs"), "30");
    Find<QCheckBox>(*window, "cbByteDelayed")->setChecked(true);
    TypeIntoSendBox("0123456789");
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    // Makes sure the send is still going; otherwise the button would be accepted and the refusal
    // not tried.
    QVERIFY(Scheduler(*window).ByteDelayedSendUnderWay());
    // Tried by mouse and by key, as both must be refused.
    QTest::mouseClick(Button(0), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    const QString activity = Find<QLabel>(*window, "sbActivityPanel")->text();
    QVERIFY2(activity.contains("Busy"), qPrintable(activity));
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window), QStringList { "0123456789[cr]" }, 5000);
    QCOMPARE(line.ReadAtLeast(11, 2000), QByteArray("0123456789\r"));
    QTest::qWait(100);
    // Asks for one more byte and gets none within its time: neither refused press was queued for
    // later.
    QCOMPARE(line.ReadAtLeast(1, 100), QByteArray());
    QCOMPARE(HistoryItems(*window), QStringList { "0123456789" });
    QVERIFY(boxes->boxes.isEmpty());

    // Once it has gone, the button goes out a byte at a time itself.
    QTest::mouseClick(Button(0), Qt::LeftButton);
    QCOMPARE(line.ReadAtLeast(6, 3000), QByteArray("QUICK\r"));
    QTRY_COMPARE_WITH_TIMEOUT(TrafficLines(*window).size(), 2, 3000);
}

// Without a byte delay a button sent while a message is still going out follows it, as Send does.
void QuickSendTest::queuedLikeSendBehindASerialSend()
{
    PseudoTerminal line;
    OpenSerial(*window, line);
    TypeIntoButton(0, "quick", "QUICK");
    // Long enough that the send is still under way when F1 is pressed, which is checked before the
    // key.
    TypeIntoSendBox(QString(2000, 'z'));
    QTest::mouseClick(Find<QPushButton>(*window, "btnSend"), Qt::LeftButton);
    QVERIFY(Scheduler(*window).SendsUnderWay());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    // 2000 characters and their carriage return, then the five of QUICK and theirs: 2007 bytes,
    // the second message after the whole of the first.
    QCOMPARE(line.ReadAtLeast(2007, 5000), QByteArray(2000, 'z') + "\rQUICK\r");
    QTRY_COMPARE_WITH_TIMEOUT(
        TrafficLines(*window), (QStringList { QString(2000, 'z') + "[cr]", "QUICK[cr]" }), 3000);
    QCOMPARE(HistoryItems(*window), (QStringList { "QUICK", QString(2000, 'z') }));
    QVERIFY(boxes->boxes.isEmpty());
}

// A name of any length is cut on its button, never widening the row or the window, and every
// control of the panel shows within it. TESTER_SCREENSHOTS names a directory to keep a picture in.
void QuickSendTest::longNamesNeverWidenTheWindow()
{
    // Taken before the long name is set and before the panel is shown, so it covers the effect of
    // both.
    const QSize size = window->size();
    TypeIntoButton(0, QString(200, 'W'), "x");
    ShowPanel();
    QTest::qWait(50);
    QCOMPARE(window->size(), size);
    QVERIFY(Button(0)->text().endsWith(QChar(0x2026)));
    // Strictly narrower than the button, which leaves room for its frame.
    QVERIFY(Button(0)->fontMetrics().horizontalAdvance(Button(0)->text()) < Button(0)->width());
    auto* panel = Find<QGroupBox>(*window, "gbQuickSend");
    for (QWidget* control : panel->findChildren<QWidget*>()) {
        // Hidden controls are skipped, since the layout need not have placed them.
        if (!control->isVisibleTo(window.get()))
            continue;
        // A control's geometry is in its parent's coordinates, so it is compared with the parent's
        // own rectangle.
        QVERIFY2(control->parentWidget()->rect().contains(control->geometry()),
            qPrintable(control->objectName()));
        // A button narrower than its size hint would clip its text.
        if (auto* button = qobject_cast<QPushButton*>(control))
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
    }
    QVERIFY(window->rect().contains(panel->geometry()));
    // Unset or empty, no picture is taken.
    const QByteArray screenshots = qgetenv("TESTER_SCREENSHOTS");
    if (!screenshots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(screenshots) + "/window-quick-send.png");
}

// A name of any length shows its start, cut with "…" where its button ends. The button measures
// no more of it than it can show, so a name at the limit shows as a shorter one too wide for the
// button does, and a name of characters that take no room is cut all the same.
void QuickSendTest::longestNamesShowTheirStartCut()
{
    // Holds when the label keeps the name whole and the drawn text is a beginning of it plus "…",
    // narrower than the button. The last character is taken off before the comparison, as the mark
    // is not part of the name.
    const auto shownWithin = [this](const QString& name) {
        const QString shown = Button(0)->text();
        return Button(0)->Label() == name && shown.endsWith(QChar(0x2026))
            && name.startsWith(shown.chopped(1))
            && Button(0)->fontMetrics().horizontalAdvance(shown) < Button(0)->width();
    };
    const QString tooWide(200, u'W');
    PasteIntoButton(0, tooWide, "x");
    QVERIFY2(shownWithin(tooWide), qPrintable(Button(0)->text()));
    const QString tooWideShown = Button(0)->text();

    const QString longest(qsizetype(QuickSendNameLimit), u'W');
    PasteIntoButton(0, longest, "x");
    QVERIFY2(shownWithin(longest), qPrintable(Button(0)->text()));
    // Both names are rows of the same letter, so a cut decided by the button's width gives the
    // same text for either.
    QCOMPARE(Button(0)->text(), tooWideShown);

    // Zero-width spaces up to the limit, with one visible letter at the very end. Their width
    // would not stop the measuring, so the cut has to come from the number of characters.
    const QString noRoom = QString(qsizetype(QuickSendNameLimit) - 1, QChar(0x200B)) + u'W';
    // Confirms that this font gives those characters no width; otherwise the case would be the
    // same as the ones above.
    QCOMPARE(Button(0)->fontMetrics().horizontalAdvance(noRoom.chopped(1)), 0);
    PasteIntoButton(0, noRoom, "x");
    QVERIFY(shownWithin(noRoom));
    QVERIFY(boxes->boxes.isEmpty());
}

// The editor holds a name or a message of any length whole. Beyond a thousand characters it draws
// it in its own font alone: looking each character up in every installed font would hold the
// window for seconds at each key. A text of ordinary length looks as in any other field.
void QuickSendTest::editorDrawsLongTextsInItsOwnFontAlone()
{
    // True while Qt may look in other fonts for characters the field's own font lacks.
    const auto mergesFonts = [](const QLineEdit* field) {
        return !(field->font().styleStrategy() & QFont::NoFontMerging);
    };
    const qsizetype longest = LongTextLineEdit::LongTextLength;
    const Contents atTheLimits { QString(qsizetype(QuickSendNameLimit), u'n'),
        QString(qsizetype(QuickSendMessageLimit), u'm') };
    TypeIntoButton(0, "short", "S");
    PasteIntoButton(1, atTheLimits.name, atTheLimits.message);
    // Both fields hold a text at its limit without losing any of it.
    QCOMPARE(ContentsOf(1), atTheLimits);

    PickFromMenu(1, "Edit…");
    // These pointers are used again after the editor is closed and reopened below, so the editor
    // has to keep its fields and not build new ones.
    auto* name = Find<QLineEdit>(*window, "edtQuickName");
    auto* message = Find<QLineEdit>(*window, "edtQuickMessage");
    QVERIFY(!mergesFonts(name));
    QVERIFY(!mergesFonts(message));
    // Only the look-up changes: the family and the size are those of any other field.
    QCOMPARE(message->font().family(), QApplication::font(message).family());
    QCOMPARE(message->font().pointSizeF(), QApplication::font(message).pointSizeF());
    QTest::keyClick(message, Qt::Key_Escape);

    PickFromMenu(0, "Edit…");
    // The fields showed long texts just before; a short one has to bring the ordinary look-up
    // back.
    QVERIFY(mergesFonts(name));
    QVERIFY(mergesFonts(message));
    // Typed past the length and back.
    message->setText(QString(longest, u'a'));
    message->end(false);
    // Exactly the length is still ordinary. One character more switches the look-up off, and
    // taking it away switches it on again.
    QVERIFY(mergesFonts(message));
    QTest::keyClick(message, Qt::Key_B);
    QVERIFY(!mergesFonts(message));
    QTest::keyClick(message, Qt::Key_Backspace);
    QVERIFY(mergesFonts(message));
    QTest::keyClick(message, Qt::Key_Escape);
    // Esc dropped the long text, so the button still holds what was typed at the start.
    QCOMPARE(ContentsOf(0), (Contents { "short", "S" }));
    QVERIFY(boxes->boxes.isEmpty());
}

// Builds a main() that creates the application object and runs the slots. The moc file after it is
// included because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(QuickSendTest)
#include "tst_quick_send.moc"
