/*
 * Draws the program's icon from one SVG resource at a fixed list of sizes and hands it to Qt
 * together with the program's name, version and desktop entry.
 */
#include "app/ApplicationIdentity.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

QImage RenderApplicationIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so they are cleared before the SVG is painted over
    // them.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/plimtor-tester.svg"));
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        icon.addPixmap(QPixmap::fromImage(RenderApplicationIcon(size)));
    return icon;
}

void IdentifyApplication()
{
    QGuiApplication::setApplicationName(QStringLiteral("plimtor-tester"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TESTER_VERSION));
    QGuiApplication::setDesktopFileName(QLatin1String(ApplicationDesktopId));
    QGuiApplication::setWindowIcon(ApplicationIcon());
}
