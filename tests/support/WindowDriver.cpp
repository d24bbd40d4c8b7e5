/*
 * Drives the tester window from a test much as a user would, and reads back what it shows. Widgets
 * and working objects are looked up by object name in the window's tree, so renaming one there
 * breaks the helpers here at run time, not when compiling. Input goes through focus changes, edits
 * and clicks; results come from the view's model, the labels and the boxes. The rest gives a test
 * its own directory and settings folder, and measures processor time and stalls of the event loop.
 */
#include "WindowDriver.h"
#include "PseudoTerminal.h"

#include "links/ClientSocket.h"
#include "links/SerialController.h"
#include "links/TcpController.h"
#include "record/TrafficModel.h"
#include "record/TrafficRecord.h"
#include "app/TrafficView.h"
#include "sending/SendHistory.h"
#include "sending/SendScheduler.h"

#include <QAbstractButton>
#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

namespace {

// Searches the whole tree below window, matching both type and name. A miss ends the process
// through qFatal, so callers may use the reference unchecked; Find in the header returns a null
// pointer instead.
template <typename Object> Object& Named(const QWidget& window, const char* name)
{
    auto* object = window.findChild<Object*>(QLatin1String(name));
    if (!object)
        qFatal("the window has no %s", name);
    return *object;
}

// A test process never reaches the user's configuration, even where a window is built outside a
// TemporaryWorkingDirectory: from its very start it has a folder of its own, removed as it ends.
void KeepSettingsAwayFromTheUser()
{
    static QTemporaryDir processConfig;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(processConfig.path()));
}
Q_CONSTRUCTOR_FUNCTION(KeepSettingsAwayFromTheUser)

} // namespace

// The old directory and variable are saved by the initialisers, before the body replaces them.
TemporaryWorkingDirectory::TemporaryWorkingDirectory()
    : previous(QDir::currentPath())
    , previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    QDir::setCurrent(directory.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(directory.filePath(QStringLiteral("config"))));
}

TemporaryWorkingDirectory::~TemporaryWorkingDirectory()
{
    // Members are destroyed after this body, so the process has already left the temporary
    // directory when QTemporaryDir removes it.
    QDir::setCurrent(previous);
    qputenv("XDG_CONFIG_HOME", previousConfigHome);
}

QString TemporaryWorkingDirectory::SettingsFile() const
{
    return directory.filePath(QStringLiteral("config/plimtor-tester/settings.ini"));
}

std::unique_ptr<TfrmRS232Tester> ShowTesterWindow()
{
    auto window = std::make_unique<TfrmRS232Tester>();
    window->show();
    window->activateWindow();
    // A window that stays inactive only brings a warning: the test still gets it, but focus
    // handling may then behave differently.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the tester window did not become active");
    return window;
}

SerialController& Serial(const QWidget& window)
{
    return Named<SerialController>(window, "serialController");
}

SerialPortComponent& SerialPort(const QWidget& window)
{
    return Named<SerialPortComponent>(window, "ComPort1");
}

TcpController& Tcp(const QWidget& window) { return Named<TcpController>(window, "tcpController"); }

ClientSocket& Socket(const QWidget& window) { return Named<ClientSocket>(window, "csClient"); }

SendScheduler& Scheduler(const QWidget& window)
{
    return Named<SendScheduler>(window, "sendScheduler");
}

TrafficRecord& Record(const QWidget& window)
{
    return Named<TrafficRecord>(window, "trafficRecord");
}

SendHistory& History(const QWidget& window)
{
    auto* history = window.findChild<SendHistory*>();
    if (!history)
        qFatal("the window has no send history");
    return *history;
}

void LeaveField(QWidget* field)
{
    QWidget* window = field->window();
    field->setFocus(Qt::OtherFocusReason);
    // Somewhere else to put the focus that has no leave handler of its own.
    auto* elsewhere = window->findChild<QWidget*>(QStringLiteral("edtToData"));
    // When the field is the send box itself, or a part of it such as its inner line edit, focusing
    // the send box would not count as leaving, so the reset button takes the focus.
    if (elsewhere == field || elsewhere->isAncestorOf(field))
        elsewhere = window->findChild<QWidget*>(QStringLiteral("btnResetAll"));
    elsewhere->setFocus(Qt::TabFocusReason);
}

void TypeAndLeave(QWidget* field, const QString& text)
{
    // Any other kind of widget keeps its content and merely gains and loses the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setText(text);
    else if (auto* box = qobject_cast<QComboBox*>(field))
        box->setEditText(text);
    LeaveField(field);
}

void TypeAndLeave(const QWidget& window, const char* name, const QString& text)
{
    TypeAndLeave(&Named<QWidget>(window, name), text);
}

void Click(const QWidget& window, const char* name)
{
    Named<QAbstractButton>(window, name).click();
}

void OpenSerial(const QWidget& window, const PseudoTerminal& line)
{
    // A failing check returns from this helper only: the test is marked as failed, yet its caller
    // runs on.
    QVERIFY(line.IsValid());
    // The page is brought to the front first, since the lamp has to be visible to take a mouse
    // click.
    Named<QTabWidget>(window, "pgcConnection")
        .setCurrentWidget(&Named<QWidget>(window, "tabSerial"));
    Named<QComboBox>(window, "edtComPort").setEditText(line.SlavePath());
    QTest::mouseClick(&Named<QWidget>(window, "btnSerialNotConnected"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Serial(window).Connected(), 3000);
}

void StartTcpConnect(const QWidget& window, int port)
{
    Named<QTabWidget>(window, "pgcConnection")
        .setCurrentWidget(&Named<QWidget>(window, "TabTCPIP"));
    TypeAndLeave(window, "edtIPAddress", QStringLiteral("127.0.0.1"));
    TypeAndLeave(window, "edtIPPort", QString::number(port));
    QTest::mouseClick(&Named<QWidget>(window, "btnTCPIPNotConnected"), Qt::LeftButton);
}

void ConnectTcp(const QWidget& window, int port)
{
    StartTcpConnect(window, port);
    QTRY_VERIFY_WITH_TIMEOUT(Tcp(window).Connected(), 5000);
}

namespace {

bool IsLinkEvent(const QModelIndex& index)
{
    return TrafficLineKind(index.data(TrafficModel::KindRole).toInt()) == TrafficLineKind::Link;
}

// The rows of the view's model whose link-event-ness is wanted (all rows for nothing).
QList<QModelIndex> ViewRows(const QWidget& window, std::optional<bool> linkEvents)
{
    QList<QModelIndex> rows;
    const QAbstractItemModel* model = Named<TrafficView>(window, "reDataInOut").model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // An empty linkEvents keeps every row; otherwise true keeps the link events and false all
        // the others, in the model's order.
        if (!linkEvents || IsLinkEvent(index) == *linkEvents)
            rows << index;
    }
    return rows;
}

QStringList TextsOf(const QList<QModelIndex>& rows)
{
    QStringList lines;
    for (const QModelIndex& index : rows)
        lines << index.data(Qt::DisplayRole).toString();
    return lines;
}

} // namespace

QStringList TrafficLines(const QWidget& window) { return TextsOf(ViewRows(window, false)); }

QStringList AllViewLines(const QWidget& window) { return TextsOf(ViewRows(window, std::nullopt)); }

QStringList LinkEvents(const QWidget& window)
{
    QStringList events;
    // Cuts up to the end of the first marker, so whatever stands before it, such as a time stamp,
    // goes too.
    for (const QString& line : TextsOf(ViewRows(window, true)))
        events << line.mid(line.indexOf(QString::fromLatin1(LinkMarker.data(), LinkMarker.size()))
            + qsizetype(LinkMarker.size()));
    return events;
}

TrafficLineKind TrafficLineKindOf(const QWidget& window, int line)
{
    // line counts only rows that are not link events, so it matches an index into TrafficLines and
    // not a row of the model. Out of range, value gives an invalid index, whose data converts to
    // 0, and the kind numbered 0 comes back without any failure.
    return TrafficLineKind(
        ViewRows(window, false).value(line).data(TrafficModel::KindRole).toInt());
}

QTime TrafficLineTime(const QWidget& window, int line)
{
    const QString entry =
        ViewRows(window, false).value(line).data(TrafficModel::TimedEntryRole).toString();
    // The first 12 characters are the time, as in "09:05:07.123"; a line out of range gives an
    // invalid QTime.
    return QTime::fromString(entry.left(12), QStringLiteral("HH:mm:ss.zzz"));
}

QColor TrafficLineColour(const QWidget& window, int line)
{
    return ViewRows(window, false).value(line).data(Qt::ForegroundRole).value<QBrush>().color();
}

QString StatusText(const QWidget& window) { return Named<QLabel>(window, "sbMainPanel0").text(); }

QStringList HistoryItems(const QWidget& window)
{
    const auto& box = Named<QComboBox>(window, "edtToData");
    QStringList items;
    for (int index = 0; index < box.count(); ++index)
        items << box.itemText(index);
    return items;
}

qint64 ProcessCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart: 1.6 s of user and 0.7 s of system time give 1 *
    // 1000 + 1300000 / 1000 = 2300.
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

struct StallWatch::State
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

StallWatch::StallWatch()
    : state(std::make_unique<State>())
{
    state->timer.setInterval(10);
    state->timer.setTimerType(Qt::PreciseTimer);
    // The raw pointer stays good because the timer is part of the State it points to: the state
    // never moves, and the ticks end with it.
    QObject::connect(&state->timer, &QTimer::timeout, [state = state.get()] {
        const qint64 now = state->clock.elapsed();
        // Ticks are due 10 ms apart: one at 150 after one at 100 counts as 40 late. An early tick
        // gives a negative figure, which max drops.
        state->longest = std::max(state->longest, now - state->last - 10);
        state->last = now;
    });
    state->clock.start();
    state->timer.start();
}

// Defined here, where State is complete, as unique_ptr needs that to delete it.
StallWatch::~StallWatch() = default;

// Counts the time since the last tick as well, so a stall shows even when this is called before
// the event loop runs again: last at 200 and the clock at 500 give at least 290.
qint64 StallWatch::LongestLatenessMs() const
{
    // A tick still to come may already be late.
    return std::max(state->longest, state->clock.elapsed() - state->last - 10);
}
