#include "app/StatusPanel.h"

#include <algorithm>

StatusPanel::StatusPanel(const QString& longest)
    : longestWhole(longest)
{
}

QSize StatusPanel::minimumSizeHint() const
{
    // Measured each time, with the panel's font as it is then.
    const QMargins margins = contentsMargins();
    const int widest = fontMetrics().horizontalAdvance(longestWhole) + margins.left()
        + margins.right() + 2 * margin();
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), widest));
    return hint;
}
