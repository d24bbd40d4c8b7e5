#include "support/BoxCatcher.h"
#include "support/LoopbackPeer.h"
#include "support/OpenWatch.h"
#include "support/PseudoTerminal.h"
#include "support/WindowDriver.h"

#include "app/PortListBox.h"
#include "links/ClientSocket.h"
#include "links/SerialController.h"
#include "links/SerialPortComponent.h"
#include "links/TcpController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <array>
#include <memory>
#include <vector>

namespace {

// Long enough for the serial open's 200 ms delay to pass between two keys, and after the last.
constexpr int SlowKeyMs = 300;
constexpr int SettleMs = 500;

// Puts the focus into the field, as a click would, and selects what it holds.
QWidget* FocusAndSelectAll(QWidget* field)
{
    field->setFocus(Qt::MouseFocusReason);
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    return focused;
}

} // namespace

class LinkFieldsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void portBoxOpensOnlyTheWholeName_data();
    void portBoxOpensOnlyTheWholeName();
    void portBoxCommittedUnchangedLeavesThePortAlone_data();
    void portBoxCommittedUnchangedLeavesThePortAlone();
    void entryChosenFromTheListOpensIt_data();
    void entryChosenFromTheListOpensIt();
    void steppingThroughTheListWaitsForTheCommit_data();
    void steppingThroughTheListWaitsForTheCommit();
    void portBoxTakesTheNameAsTyped();

    void tcpPortConnectsOnlyToTheWholeNumber_data();
    void tcpPortConnectsOnlyToTheWholeNumber();
    void tcpAddressTakesEffectOnlyWhenCommitted_data();
    void tcpAddressTakesEffectOnlyWhenCommitted();
    void tcpFieldsCommittedUnchangedKeepTheConnection_data();
    void tcpFieldsCommittedUnchangedKeepTheConnection();
    void greenLampTakesThePortWithoutConnecting();

private:
    // Ports as a user meets them: <directory>/port, port1 and port10, links to three lines, so that
    // each name on the way to the next is a device of its own.
    struct Ports
    {
        std::array<std::unique_ptr<PseudoTerminal>, 3> lines;
        std::array<QString, 3> paths;
        std::array<std::unique_ptr<OpenWatch>, 3> opens;
    };
    // False where a line, its link or the watch on it could not be made.
    bool MakePorts(Ports& ports);
    PortListBox* PortBox() const;
    // Whether the port opened, at path.
    bool OpenFromRedLamp(const QString& path);
    // Commits the focused field by Enter, by leaving it, or by the named lamp.
    void Commit(QWidget* field, const QString& how, const char* lamp);
    // Connects to the peer and takes its end of the connection.
    bool ConnectToPeer();

    std::unique_ptr<TemporaryWorkingDirectory> directory;
    std::unique_ptr<BoxCatcher> boxes;
    std::unique_ptr<TfrmRS232Tester> window;
    std::unique_ptr<LoopbackPeer> peer;
    std::unique_ptr<QSignalSpy> attempts;
    QTcpSocket* far = nullptr;
};

void LinkFieldsTest::init()
{
    directory = std::make_unique<TemporaryWorkingDirectory>();
    boxes = std::make_unique<BoxCatcher>();
    window = ShowTesterWindow();
    peer = std::make_unique<LoopbackPeer>();
    QVERIFY(peer->IsListening());
    TypeAndLeave(*window, "edtIPAddress", "127.0.0.1");
    TypeAndLeave(*window, "edtIPPort", QString::number(peer->Port()));
    attempts = std::make_unique<QSignalSpy>(&Tcp(*window), &TcpController::Connecting);
    far = nullptr;
}

void LinkFieldsTest::cleanup()
{
    attempts.reset();
    window.reset();
    peer.reset();
    QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->Texts().join("; ")));
    boxes.reset();
    directory.reset();
}

bool LinkFieldsTest::MakePorts(Ports& ports)
{
    const std::array<const char*, 3> names { "port", "port1", "port10" };
    for (std::size_t index = 0; index < names.size(); ++index) {
        ports.lines[index] = std::make_unique<PseudoTerminal>();
        ports.paths[index] = directory->FilePath(names[index]);
        if (!ports.lines[index]->IsValid()
            || !QFile::link(ports.lines[index]->SlavePath(), ports.paths[index]))
            return false;
        ports.opens[index] = std::make_unique<OpenWatch>(ports.lines[index]->SlavePath());
        if (!ports.opens[index]->IsWatching())
            return false;
    }
    Find<QTabWidget>(*window, "pgcConnection")
        ->setCurrentWidget(Find<QWidget>(*window, "tabSerial"));
    return true;
}

PortListBox* LinkFieldsTest::PortBox() const
{
    return qobject_cast<PortListBox*>(Find<QComboBox>(*window, "edtComPort"));
}

bool LinkFieldsTest::OpenFromRedLamp(const QString& path)
{
    PortBox()->setEditText(path);
    QTest::mouseClick(Find<QToolButton>(*window, "btnSerialNotConnected"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return Serial(*window).Connected(); }, 3000)
        && SerialPort(*window).Line().portName() == path;
}

void LinkFieldsTest::Commit(QWidget* field, const QString& how, const char* lamp)
{
    if (how == "Enter")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else if (how == "leaving")
        LeaveField(field);
    else
        QTest::mouseClick(Find<QToolButton>(*window, lamp), Qt::LeftButton);
}

bool LinkFieldsTest::ConnectToPeer()
{
    ConnectTcp(*window, peer->Port());
    if (!Tcp(*window).Connected())
        return false;
    far = peer->WaitForConnection();
    attempts->clear();
    return far != nullptr;
}

void LinkFieldsTest::portBoxOpensOnlyTheWholeName_data()
{
    QTest::addColumn<QString>("commit");
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("leaving the box") << "leaving";
    QTest::newRow("red lamp") << "lamp";
}

// Retyping the name of an open port at a slow typist's pace: no name on the way is opened, and the
// open port stays open, until the whole name is committed.
void LinkFieldsTest::portBoxOpensOnlyTheWholeName()
{
    QFETCH(QString, commit);
    Ports ports;
    QVERIFY(MakePorts(ports));
    // The lamp is there only while the port is closed.
    const bool startOpen = commit != "lamp";
    if (startOpen)
        QVERIFY(OpenFromRedLamp(ports.paths[0]));
    const int firstOpens = ports.opens[0]->Opens();

    QWidget* focused = FocusAndSelectAll(PortBox());
    QTest::keyClicks(focused, ports.paths[0]);
    QTest::keyClicks(focused, "10", Qt::NoModifier, SlowKeyMs);
    QTest::qWait(SettleMs);
    QCOMPARE(PortBox()->currentText(), ports.paths[2]);
    QCOMPARE(ports.opens[1]->Opens(), 0);
    QCOMPARE(ports.opens[2]->Opens(), 0);
    QCOMPARE(ports.opens[0]->Opens(), firstOpens);
    QCOMPARE(Serial(*window).Connected(), startOpen);

    Commit(PortBox(), commit, "btnSerialNotConnected");
    QTRY_VERIFY_WITH_TIMEOUT(
        Serial(*window).Connected() && SerialPort(*window).Line().portName() == ports.paths[2],
        3000);
    QTest::qWait(SettleMs);
    QCOMPARE(ports.opens[0]->Opens(), firstOpens);
    QCOMPARE(ports.opens[1]->Opens(), 0);
    QCOMPARE(ports.opens[2]->Opens(), 1);
}

void LinkFieldsTest::portBoxCommittedUnchangedLeavesThePortAlone_data()
{
    QTest::addColumn<bool>("retype");
    QTest::addColumn<QString>("commit");
    QTest::newRow("a key and Backspace, Enter") << false << "Enter";
    QTest::newRow("a key and Backspace, leaving") << false << "leaving";
    QTest::newRow("retyped, Enter") << true << "Enter";
    QTest::newRow("retyped, leaving") << true << "leaving";
}

// A port reopened for nothing would pulse DTR and reset the board behind it.
void LinkFieldsTest::portBoxCommittedUnchangedLeavesThePortAlone()
{
    QFETCH(bool, retype);
    QFETCH(QString, commit);
    Ports ports;
    QVERIFY(MakePorts(ports));
    QVERIFY(OpenFromRedLamp(ports.paths[0]));
    const int firstOpens = ports.opens[0]->Opens();
    QCOMPARE(firstOpens, 1);

    QWidget* focused = FocusAndSelectAll(PortBox());
    if (retype) {
        QTest::keyClicks(focused, ports.paths[0], Qt::NoModifier, 5);
    } else {
        QTest::keyClick(focused, Qt::Key_End);
        QTest::keyClick(focused, Qt::Key_X, Qt::NoModifier, SlowKeyMs);
        QTest::keyClick(focused, Qt::Key_Backspace, Qt::NoModifier, SlowKeyMs);
    }
    Commit(PortBox(), commit, nullptr);
    QTest::qWait(SettleMs);
    QVERIFY(Serial(*window).Connected());
    QVERIFY(!Serial(*window).OpenPending());
    QCOMPARE(ports.opens[0]->Opens(), firstOpens);
}

void LinkFieldsTest::entryChosenFromTheListOpensIt_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("clicked") << true;
    QTest::newRow("Enter in the list") << false;
}

// The list offers the lines by stable names in a directory of the test's own, and no other
// pseudo-terminal: nothing chosen here can be another program's line.
void LinkFieldsTest::entryChosenFromTheListOpensIt()
{
    QFETCH(bool, byMouse);
    Ports ports;
    QVERIFY(MakePorts(ports));
    QVERIFY(QDir(directory->Path()).mkdir("by-id"));
    QVERIFY(QDir(directory->Path()).mkdir("pts"));
    const QString stableName = directory->FilePath("by-id/usb-Board_0042-if00-port0");
    QVERIFY(QFile::link(ports.lines[2]->SlavePath(), stableName));
    PortBox()->sources.byIdDirectory = directory->FilePath("by-id");
    PortBox()->sources.pseudoTerminalDirectory = directory->FilePath("pts");
    QVERIFY(OpenFromRedLamp(ports.paths[0]));

    PortBox()->setFocus(Qt::MouseFocusReason);
    PortBox()->showPopup();
    QAbstractItemView* list = PortBox()->view();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 2000);
    const int entry = PortBox()->findText(stableName);
    QVERIFY(entry >= 0);
    const QModelIndex index = PortBox()->model()->index(entry, 0);
    list->scrollTo(index);
    list->setCurrentIndex(index);
    // Looking at the list and moving through it is no choice.
    QTest::qWait(SettleMs);
    QCOMPARE(SerialPort(*window).Line().portName(), ports.paths[0]);
    QCOMPARE(ports.opens[2]->Opens(), 0);

    if (byMouse)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    else
        QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), 2000);
    QCOMPARE(PortBox()->currentText(), stableName);
    QTRY_VERIFY_WITH_TIMEOUT(
        Serial(*window).Connected() && SerialPort(*window).Line().portName() == stableName, 3000);
    QTest::qWait(SettleMs);
    QCOMPARE(ports.opens[0]->Opens(), 1);
    QCOMPARE(ports.opens[2]->Opens(), 1);
}

void LinkFieldsTest::steppingThroughTheListWaitsForTheCommit_data()
{
    QTest::addColumn<bool>("byWheel");
    QTest::newRow("Down key") << false;
    QTest::newRow("wheel") << true;
}

// Stepping through the entries in the box shows them as typing does; the port moves once the box
// is left, not at every entry on the way.
void LinkFieldsTest::steppingThroughTheListWaitsForTheCommit()
{
    QFETCH(bool, byWheel);
    Ports ports;
    QVERIFY(MakePorts(ports));
    // Found no other way, the stable names end the list, in name order: the step from the first
    // leads to the second and can reach no device beyond the test's own.
    QVERIFY(QDir(directory->Path()).mkdir("by-id"));
    QVERIFY(QDir(directory->Path()).mkdir("pts"));
    const QString first = directory->FilePath("by-id/usb-Board_A-if00-port0");
    const QString second = directory->FilePath("by-id/usb-Board_B-if00-port0");
    QVERIFY(QFile::link(ports.lines[0]->SlavePath(), first));
    QVERIFY(QFile::link(ports.lines[2]->SlavePath(), second));
    PortBox()->sources.byIdDirectory = directory->FilePath("by-id");
    PortBox()->sources.pseudoTerminalDirectory = directory->FilePath("pts");
    PortBox()->RefreshPorts();
    QCOMPARE(PortBox()->itemText(PortBox()->count() - 2), first);
    QCOMPARE(PortBox()->itemText(PortBox()->count() - 1), second);
    PortBox()->setCurrentIndex(PortBox()->count() - 2);
    QVERIFY(OpenFromRedLamp(first));

    PortBox()->setFocus(Qt::MouseFocusReason);
    if (byWheel) {
        const QPointF centre = QRectF(PortBox()->rect()).center();
        QWheelEvent turn(centre, PortBox()->mapToGlobal(centre), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(PortBox(), &turn);
    } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    QCOMPARE(PortBox()->currentText(), second);
    QTest::qWait(SettleMs);
    QCOMPARE(SerialPort(*window).Line().portName(), first);
    QCOMPARE(ports.opens[0]->Opens(), 1);
    QCOMPARE(ports.opens[2]->Opens(), 0);

    LeaveField(PortBox());
    QTRY_VERIFY_WITH_TIMEOUT(
        Serial(*window).Connected() && SerialPort(*window).Line().portName() == second, 3000);
    QCOMPARE(ports.opens[2]->Opens(), 1);
}

// A name that begins a longer one in the list is a device of its own: the box never completes it,
// and Enter takes it as typed.
void LinkFieldsTest::portBoxTakesTheNameAsTyped()
{
    Ports ports;
    QVERIFY(MakePorts(ports));
    QVERIFY(QDir(directory->Path()).mkdir("by-id"));
    QVERIFY(QDir(directory->Path()).mkdir("pts"));
    const QString listed = directory->FilePath("by-id/port10");
    QVERIFY(QFile::link(ports.lines[2]->SlavePath(), listed));
    PortBox()->sources.byIdDirectory = directory->FilePath("by-id");
    PortBox()->sources.pseudoTerminalDirectory = directory->FilePath("pts");
    PortBox()->RefreshPorts();
    QVERIFY(PortBox()->findText(listed) >= 0);
    QVERIFY(OpenFromRedLamp(ports.paths[0]));

    const QString typed = directory->FilePath("by-id/port1");
    QTest::keyClicks(FocusAndSelectAll(PortBox()), typed);
    QCOMPARE(PortBox()->currentText(), typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(PortBox()->currentText(), typed);
    // Nothing is there: the port closes, and the open panel says why.
    QTRY_VERIFY_WITH_TIMEOUT(!Serial(*window).Connected() && !Serial(*window).OpenPending(), 3000);
    QCOMPARE(ports.opens[2]->Opens(), 0);
}

void LinkFieldsTest::tcpPortConnectsOnlyToTheWholeNumber_data()
{
    QTest::addColumn<QString>("commit");
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("leaving the field") << "leaving";
    QTest::newRow("red lamp") << "lamp";
}

// Servers listen on each number on the way to the port typed: none of them hears from the tester,
// and the connection up stays up, until the whole number is committed.
void LinkFieldsTest::tcpPortConnectsOnlyToTheWholeNumber()
{
    QFETCH(QString, commit);
    const bool startConnected = commit != "lamp";
    if (startConnected)
        QVERIFY(ConnectToPeer());
    LoopbackPeer target;
    QVERIFY(target.IsListening());
    const QString typed = QString::number(target.Port());
    std::vector<std::unique_ptr<QTcpServer>> onTheWay;
    for (int length = 1; length < typed.size(); ++length) {
        auto server = std::make_unique<QTcpServer>();
        // A number something else listens on already is left out.
        if (server->listen(QHostAddress::LocalHost, quint16(typed.left(length).toInt())))
            onTheWay.push_back(std::move(server));
    }

    QWidget* field = Find<QLineEdit>(*window, "edtIPPort");
    QTest::keyClicks(FocusAndSelectAll(field), typed, Qt::NoModifier, 20);
    QTest::qWait(SettleMs);
    QCOMPARE(attempts->size(), 0);
    QCOMPARE(Tcp(*window).Connected(), startConnected);
    if (startConnected)
        QCOMPARE(far->state(), QAbstractSocket::ConnectedState);

    Commit(field, commit, "btnTCPIPNotConnected");
    QVERIFY(target.WaitForConnection());
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(*window).Connected(), 3000);
    QCOMPARE(Tcp(*window).Port(), target.Port());
    if (startConnected)
        QTRY_COMPARE_WITH_TIMEOUT(far->state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(attempts->size(), 1);
    for (const auto& server : onTheWay)
        QVERIFY2(
            !server->hasPendingConnections(), qPrintable(QString::number(server->serverPort())));
}

void LinkFieldsTest::tcpAddressTakesEffectOnlyWhenCommitted_data()
{
    QTest::addColumn<QString>("commit");
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("leaving the field") << "leaving";
}

// Every part of an address is an address: typed into the field, none of them ends the connection
// up. The whole one does, once committed, and is the address the next connect goes to.
void LinkFieldsTest::tcpAddressTakesEffectOnlyWhenCommitted()
{
    QFETCH(QString, commit);
    QVERIFY(ConnectToPeer());
    QWidget* field = Find<QLineEdit>(*window, "edtIPAddress");
    QTest::keyClicks(FocusAndSelectAll(field), "127.0.0.2", Qt::NoModifier, 20);
    QTest::qWait(SettleMs);
    QVERIFY(Tcp(*window).Connected());
    QCOMPARE(far->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(Socket(*window).Address, QString("127.0.0.1"));

    Commit(field, commit, nullptr);
    QVERIFY(!Tcp(*window).Connected());
    QCOMPARE(Socket(*window).Address, QString("127.0.0.2"));
    QTRY_COMPARE_WITH_TIMEOUT(far->state(), QAbstractSocket::UnconnectedState, 3000);
    QCOMPARE(attempts->size(), 0);
}

void LinkFieldsTest::tcpFieldsCommittedUnchangedKeepTheConnection_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("commit");
    QTest::newRow("address, Enter") << "edtIPAddress"
                                    << "Enter";
    QTest::newRow("address, leaving") << "edtIPAddress"
                                      << "leaving";
    QTest::newRow("port, Enter") << "edtIPPort"
                                 << "Enter";
    QTest::newRow("port, leaving") << "edtIPPort"
                                   << "leaving";
}

void LinkFieldsTest::tcpFieldsCommittedUnchangedKeepTheConnection()
{
    QFETCH(QString, field);
    QFETCH(QString, commit);
    QVERIFY(ConnectToPeer());
    auto* edit = Find<QLineEdit>(*window, qPrintable(field));
    const QString before = edit->text();
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_9);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QCOMPARE(edit->text(), before);
    Commit(edit, commit, nullptr);
    QTest::qWait(SettleMs);
    QVERIFY(Tcp(*window).Connected());
    QCOMPARE(far->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(attempts->size(), 0);
}

// The green lamp commits the port typed and closes the connection: the connection is not moved
// to that port on its way out.
void LinkFieldsTest::greenLampTakesThePortWithoutConnecting()
{
    QVERIFY(ConnectToPeer());
    LoopbackPeer other;
    QVERIFY(other.IsListening());
    QTest::keyClicks(
        FocusAndSelectAll(Find<QLineEdit>(*window, "edtIPPort")), QString::number(other.Port()));
    QTest::mouseClick(Find<QToolButton>(*window, "btnTCPIPConnected"), Qt::LeftButton);
    QVERIFY(!Tcp(*window).Connected());
    QCOMPARE(Tcp(*window).Port(), other.Port());
    QVERIFY(!other.WaitForConnection(SettleMs));
    QCOMPARE(attempts->size(), 0);
}

QTEST_MAIN(LinkFieldsTest)
#include "tst_link_fields.moc"
