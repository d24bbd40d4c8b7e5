#pragma once

#include <QColor>
#include <QIcon>

// A 16 x 16 lamp: a filled circle with a black outline on a transparent background.
QIcon LampGlyph(const QColor& fill);
