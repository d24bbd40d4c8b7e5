/*
 * Watches one field as its child object and passes every event on; the handler runs before the
 * field itself has dealt with losing the focus.
 */
#include "app/FocusLeaveFilter.h"

#include <QFocusEvent>

FocusLeaveFilter::FocusLeaveFilter(QObject* field, std::function<void()> onLeave)
    : QObject(field)
    , leaveHandler(std::move(onLeave))
{
    // Being the field's child, the filter is deleted with it.
    field->installEventFilter(this);
}

bool FocusLeaveFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            leaveHandler();
    }
    return QObject::eventFilter(watched, event);
}
