#include "app/QuickSendButton.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace {

// Room is asked for a key's name; what a longer label needs beyond that is cut.
const QString NarrowestLabel = QStringLiteral("F12");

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
    QString shown = fontMetrics().elidedText(label, Qt::ElideRight, std::max(width() - frame, 0));
    setText(shown.replace(u'&', QStringLiteral("&&")));
}
