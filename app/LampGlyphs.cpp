/*
 * Paints a round lamp of the given colour as an icon.
 */
#include "app/LampGlyphs.h"

#include <QPainter>
#include <QPixmap>

QIcon LampGlyph(const QColor& fill)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the outline inside the pixmap.
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    return QIcon(pixmap);
}
