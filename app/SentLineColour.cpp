/*
 * Sets the colour once directly, then leaves a PaletteWatch, owned by the window, to set it again
 * at each application palette change the window is told of.
 */
#include "app/SentLineColour.h"

#include "record/TrafficRecord.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace {

void GiveTextColour(TrafficRecord& record)
{
    record.SetSentColour(QApplication::palette().color(QPalette::WindowText).rgba());
}

// Watches the window for a new application palette (a theme switched while it runs).
class PaletteWatch : public QObject
{
public:
    PaletteWatch(QWidget& window, TrafficRecord& record)
        : QObject(&window)
        , record(&record)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The QPointer turns null when the record is destroyed, so the watch may outlive it.
        if (event->type() == QEvent::ApplicationPaletteChange && record)
            GiveTextColour(*record);
        // The event is passed on, so the window still handles the change itself.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<TrafficRecord> record;
};

} // namespace

void FollowPaletteForSentLines(QWidget& window, TrafficRecord& record)
{
    GiveTextColour(record);
    new PaletteWatch(window, record);
}
