#pragma once

#include <QRect>

class QWidget;

// Keeps the whole frame of a shown top-level window within the available area of its screen: at
// once, and again when the window is first exposed, by when the window manager has framed it.
void KeepOnScreen(QWidget& window);

// Moves the window so that its frame lies within available, and shrinks it only where the frame is
// larger than that.
void KeepWithin(QWidget& window, const QRect& available);
