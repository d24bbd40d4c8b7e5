#include "WindowDriver.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include "app/TrafficView.h"

#include <QBrush>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

TemporaryWorkingDirectory::TemporaryWorkingDirectory()
    : previous(QDir::currentPath())
{
    QDir::setCurrent(directory.path());
}

TemporaryWorkingDirectory::~TemporaryWorkingDirectory() { QDir::setCurrent(previous); }

std::unique_ptr<TfrmRS232Tester> ShowTesterWindow()
{
    auto window = std::make_unique<TfrmRS232Tester>();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the tester window did not become active");
    return window;
}

void LeaveField(QWidget* field)
{
    QWidget* window = field->window();
    field->setFocus(Qt::OtherFocusReason);
    // Somewhere else to put the focus that has no leave handler of its own.
    auto* elsewhere = window->findChild<QWidget*>(QStringLiteral("edtToData"));
    if (elsewhere == field || elsewhere->isAncestorOf(field))
        elsewhere = window->findChild<QWidget*>(QStringLiteral("btnResetAll"));
    elsewhere->setFocus(Qt::TabFocusReason);
}

void TypeAndLeave(QWidget* field, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setText(text);
    else if (auto* box = qobject_cast<QComboBox*>(field))
        box->setEditText(text);
    LeaveField(field);
}

qint64 TimerLatenessMs(int intervalMs)
{
    QElapsedTimer clock;
    qint64 firedAt = -1;
    clock.start();
    QTimer::singleShot(intervalMs, Qt::PreciseTimer, [&] { firedAt = clock.elapsed(); });
    while (firedAt < 0 && clock.elapsed() < intervalMs + 10000)
        QTest::qWait(1);
    return (firedAt < 0 ? clock.elapsed() : firedAt) - intervalMs;
}

QStringList TrafficLines(const TfrmRS232Tester& window)
{
    QStringList lines;
    const QAbstractItemModel* model = window.reDataInOut->model();
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->index(row, 0).data(Qt::DisplayRole).toString();
    return lines;
}

QColor TrafficLineColour(const TfrmRS232Tester& window, int line)
{
    const QAbstractItemModel* model = window.reDataInOut->model();
    return model->index(line, 0).data(Qt::ForegroundRole).value<QBrush>().color();
}

QString StatusText(const TfrmRS232Tester& window) { return window.sbMainPanel0->text(); }
