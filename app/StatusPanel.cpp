#include "app/StatusPanel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace {

const QString ShortenedMark(QChar(0x2026));

} // namespace

StatusPanel::StatusPanel(const QString& longest)
    : longestWhole(longest)
{
    // Paths and messages are shown as they are: a file named "<b>" is no markup.
    setTextFormat(Qt::PlainText);
}

QSize StatusPanel::minimumSizeHint() const
{
    // Measured each time, with the panel's font as it is then.
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    const int least =
        std::max(metrics.horizontalAdvance(longestWhole), metrics.horizontalAdvance(ShortenedMark));
    const int widest = least + margins.left() + margins.right() + 2 * margin();
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), widest));
    return hint;
}

QRect StatusPanel::TextRoom() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString StatusPanel::ShownText() const
{
    // Worked out at each paint, so that it follows the panel's width as the window is resized.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextRoom().width());
}

bool StatusPanel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString shown = ShownText();
        if (shown != text()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
            return true;
        }
    }
    return QLabel::event(event);
}

void StatusPanel::paintEvent(QPaintEvent* event)
{
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextRoom(),
        int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(), isEnabled(), shown,
        foregroundRole());
}
