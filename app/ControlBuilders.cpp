/*
 * Builds two ready-made pieces of the window: a flat tool button that shows a coloured lamp, and a
 * page whose contents scroll.
 */
#include "app/ControlBuilders.h"

#include "app/LampGlyphs.h"

#include <QColor>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

QToolButton* Lamp(const char* name, const QColor& colour)
{
    auto* lamp = Named(new QToolButton, name);
    lamp->setAutoRaise(true);
    lamp->setIcon(LampGlyph(colour));
    lamp->setIconSize(QSize(16, 16));
    return lamp;
}

QScrollArea* ScrollingPage(QWidget* page, QWidget* contents)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Without this the contents would keep their own size and not follow the page's width.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(contents);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(area);
    return area;
}
