#include "app/QuickSendButton.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace {

// Room is asked for a key's name; what a longer label needs beyond that is cut.
const QString NarrowestLabel = QStringLiteral("F12");

// The label cut to room pixels, ending in "…" where any of it is left out. Measuring a text lays
// out every character of it, each the font lacks looked up in every installed font: a name of
// thousands of characters would hold the window at each resize. A character that shows is at
// least a pixel wide, so a start of as many characters as the room has pixels overfills it, and
// the rest is never measured.
QString ElidedToRoom(const QString& label, const QFontMetrics& metrics, int room)
{
    const qsizetype measured = qsizetype(room) + 1;
    if (label.size() <= measured)
        return metrics.elidedText(label, Qt::ElideRight, room);
    QString start = label.left(measured);
    if (start.back().isHighSurrogate())
        start.chop(1);
    const QString elided = metrics.elidedText(start, Qt::ElideRight, room);
    if (elided != start)
        return elided;
    // The start fits whole (characters of no width): what follows it is still left out, and the
    // button says so.
    const QString ellipsis(QChar(0x2026));
    QString shown = metrics.elidedText(
        start, Qt::ElideRight, std::max(room - metrics.horizontalAdvance(ellipsis), 0));
    if (!shown.endsWith(ellipsis))
        shown += ellipsis;
    return shown;
}

} // namespace

QuickSendButton::QuickSendButton(QWidget* parent)
    : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QuickSendButton::SetLabel(const QString& newLabel)
{
    label = newLabel;
    Elide();
}

QSize QuickSendButton::sizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, NarrowestLabel);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
}

QSize QuickSendButton::minimumSizeHint() const { return sizeHint(); }

void QuickSendButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    Elide();
}

void QuickSendButton::Elide()
{
    // The style's margins and frame on either side of the text.
    const int frame = 2
        * (style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this)
            + style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this));
    // A '&' in a name is a character of the name, not a mnemonic.
    QString shown = ElidedToRoom(label, fontMetrics(), std::max(width() - frame, 0));
    setText(shown.replace(u'&', QStringLiteral("&&")));
}
