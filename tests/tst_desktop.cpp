/*
 * Checks how the program's window fits on a desktop, first as plain arithmetic on rectangles, then
 * on a real window. The placement function gets a table of frames and screen areas; the same kind
 * of areas are then applied to a shown window and its geometry read back. The last test ties the
 * running application to its launcher entry and looks at the pixels of its icon.
 */
#include "support/BoxCatcher.h"
#include "support/WindowDriver.h"

#include "app/ApplicationIdentity.h"
#include "app/WindowPlacement.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

// Lets addColumn and QFETCH carry the type in a QVariant; it has to stand at global scope, outside
// the namespace below.
Q_DECLARE_METATYPE(ScreenRectangle)

namespace {

// Turned into QRect for QCOMPARE, which can compare two of them and print their numbers when they
// differ.
QRect Rect(const ScreenRectangle& rectangle)
{
    return QRect(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
}

} // namespace

class DesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void placesFrameWithinArea_data();
    void placesFrameWithinArea();
    void keepsTheWindowsFrameOnSmallerScreens_data();
    void keepsTheWindowsFrameOnSmallerScreens();
    void namesItselfAndItsIconToTheDesktop();
};

void DesktopTest::placesFrameWithinArea_data()
{
    QTest::addColumn<ScreenRectangle>("frame");
    QTest::addColumn<ScreenRectangle>("available");
    QTest::addColumn<ScreenRectangle>("placed");
    const ScreenRectangle window { 715, 181, 597, 734 };
    QTest::newRow("fits: stays") << window << ScreenRectangle { 0, 0, 1920, 1080 } << window;
    QTest::newRow("fits exactly") << window << ScreenRectangle { 715, 181, 597, 734 } << window;
    // 715 + 597 = 1312 is past 1280, so x becomes 1280 - 597 = 683; y is untouched.
    QTest::newRow("past the right edge: moved left")
        << window << ScreenRectangle { 0, 0, 1280, 1024 } << ScreenRectangle { 683, 181, 597, 734 };
    QTest::newRow("past the bottom, above a panel: moved up")
        << window << ScreenRectangle { 0, 0, 1366, 768 - 32 }
        << ScreenRectangle { 715, 2, 597, 734 };
    // The height is cut from 734 to 600 and y goes to 0, while the width still fits and x only
    // moves, to 800 - 597 = 203.
    QTest::newRow("taller than the area: shrunk to it")
        << window << ScreenRectangle { 0, 0, 800, 600 } << ScreenRectangle { 203, 0, 597, 600 };
    QTest::newRow("larger both ways")
        << window << ScreenRectangle { 0, 24, 500, 400 } << ScreenRectangle { 0, 24, 500, 400 };
    QTest::newRow("left of and above a second screen")
        << ScreenRectangle { 1200, -50, 597, 734 } << ScreenRectangle { 1280, 0, 1920, 1080 }
        << ScreenRectangle { 1280, 0, 597, 734 };
    // Coordinates near the limits of int, where a careless difference of two edges would overflow.
    QTest::newRow("far out") << ScreenRectangle { 2147483000, -2147483000, 597, 734 }
                             << ScreenRectangle { 0, 0, 1280, 1024 }
                             << ScreenRectangle { 683, 0, 597, 734 };
    QTest::newRow("no room: left alone") << window << ScreenRectangle { 0, 0, 0, 0 } << window;
}

void DesktopTest::placesFrameWithinArea()
{
    QFETCH(ScreenRectangle, frame);
    QFETCH(ScreenRectangle, available);
    QFETCH(ScreenRectangle, placed);
    QCOMPARE(Rect(PlaceFrameWithin(frame, available)), Rect(placed));
}

void DesktopTest::keepsTheWindowsFrameOnSmallerScreens_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("shrunk");
    QTest::newRow("wide enough") << QRect(0, 0, 1920, 1080) << false;
    QTest::newRow("1280 x 1024") << QRect(0, 0, 1280, 1024) << false;
    QTest::newRow("small, with a panel on top") << QRect(0, 30, 800, 570) << true;
}

void DesktopTest::keepsTheWindowsFrameOnSmallerScreens()
{
    QFETCH(QRect, available);
    QFETCH(bool, shrunk);
    TemporaryWorkingDirectory directory;
    BoxCatcher boxes;
    const std::unique_ptr<TfrmRS232Tester> window = ShowTesterWindow();
    // The starting place the later checks build on; pos() counts the window manager's frame,
    // size() does not.
    QCOMPARE(window->pos(), QPoint(715, 181));
    KeepWithin(*window, available);
    QVERIFY2(available.contains(window->frameGeometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(window->frameGeometry().x())
                       .arg(window->frameGeometry().y())
                       .arg(window->frameGeometry().width())
                       .arg(window->frameGeometry().height())));
    QCOMPARE(window->size() != QSize(597, 734), shrunk);
    // The window must stay put only where the area holds the whole frame at its old place. In 1280
    // x 1024 it is not shrunk, yet 715 + 597 is too far right, so it has to move.
    if (!shrunk && available.contains(QRect(QPoint(715, 181), window->frameGeometry().size())))
        QCOMPARE(window->pos(), QPoint(715, 181));
}

// The running window and the launcher's entry are one to the desktop only when the names agree.
void DesktopTest::namesItselfAndItsIconToTheDesktop()
{
    IdentifyApplication();
    QCOMPARE(QGuiApplication::desktopFileName(), QString("org.plimtor.Tester"));
    QFile entry(QStringLiteral(TESTER_SOURCE_DIR "/desktop/%1.desktop").arg(ApplicationDesktopId));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The newlines on both sides make this match a whole line: "Exec=plimtor-tester %U" or a
    // TryExec line would not do.
    QVERIFY(text.contains("\nExec=plimtor-tester\n"));
    QVERIFY(text.contains("\nIcon=plimtor-tester\n"));

    TemporaryWorkingDirectory directory;
    BoxCatcher boxes;
    const std::unique_ptr<TfrmRS232Tester> window = ShowTesterWindow();
    for (const int size : { 16, 32, 256 }) {
        // QIcon gives a smaller pixmap rather than enlarge one, so the size check fails if the
        // icon has nothing as large as 256.
        const QImage icon = window->windowIcon().pixmap(size).toImage();
        QCOMPARE(icon.size(), QSize(size, size));
        // Drawn, on a transparent ground: the corner is clear, the middle is not.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
}

QTEST_MAIN(DesktopTest)
#include "tst_desktop.moc"
