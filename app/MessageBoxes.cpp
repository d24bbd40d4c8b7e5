#include "app/MessageBoxes.h"

#include "app/WindowPlacement.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

BoxCatcherFunction catcher;

// Qt wraps a box's text only where a line may break (at spaces, after slashes): a run longer than
// the box (a folder name of 255 characters) is cut off at its edge, and a text of thousands of
// characters makes the box taller than the screen. Such a text is shown shortened in the middle,
// each run of it and the whole, so that it wraps within the screen; the box's details hold it
// whole, wrapped anywhere and ready to copy.
QString FittedText(const QString& text, const QFontMetrics& metrics, const QRect& available)
{
    // Qt gives a box of long text half the screen's width, at most 500 pixels: a run of three
    // quarters of that fits beside the icon.
    const int widestRun = std::min(available.width() / 2, 500) * 3 / 4;
    const auto shortenRuns = [&metrics, widestRun](const QString& whole) {
        QString shortened;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, whole);
        qsizetype start = 0;
        for (qsizetype end = breaks.toNextBoundary(); end != -1; end = breaks.toNextBoundary()) {
            const QString run = whole.mid(start, end - start);
            shortened += metrics.horizontalAdvance(run) > widestRun
                ? metrics.elidedText(run, Qt::ElideMiddle, widestRun)
                : run;
            start = end;
        }
        return shortened;
    };
    // Half the screen's height in lines. A line is wrapped only before a run that does not fit, so
    // any two lines hold more than one full line: the text fills no more lines than that.
    const int lines = std::max(4, available.height() / 2 / metrics.lineSpacing());
    const int widestText = widestRun * (lines - 1) / 2;
    QString fitted = shortenRuns(text);
    if (metrics.horizontalAdvance(fitted) > widestText)
        // Shortening the whole joins two runs at its mark; they are shortened again if too long.
        fitted = shortenRuns(metrics.elidedText(fitted, Qt::ElideMiddle, widestText));
    return fitted;
}

// Qt places a box by its owner allowing for one side of the frame only, so a box by an owner at
// the screen's edge reached past it; and a box grows downwards when its details are shown.
class ScreenBoundBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        // Shown, the box is placed by its owner; it grows in place when its details are shown.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && isVisible())
            KeepWithin(*this, screen()->availableGeometry());
        return handled;
    }
};

void Show(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (catcher) {
        catcher({ icon, title, text, parent != nullptr && parent->window()->isVisible() });
        return;
    }
    // Modal, but without an event loop of its own: whatever asked for the box returns at once, so
    // lines, link events and the log go on while the box waits for the user.
    auto* box = new ScreenBoundBox(icon, title, QString(), QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Messages are plain text: a path holding "<b>" is shown as it is.
    box->setTextFormat(Qt::PlainText);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QString shown = FittedText(text, box->fontMetrics(), screen->availableGeometry());
    box->setText(shown);
    if (shown != text)
        box->setDetailedText(text);
    box->open();
}

} // namespace

void SetBoxCatcher(BoxCatcherFunction function) { catcher = std::move(function); }

void ShowNoticeBox(QWidget* parent, const QString& text)
{
    Show(parent, QMessageBox::NoIcon, QString(), text);
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    Show(parent, QMessageBox::Critical, QStringLiteral("Plimtor Tester"), message);
}

void PostErrorBox(QWidget* parent, const QString& message)
{
    QTimer::singleShot(0, parent, [parent, message] { ShowErrorBox(parent, message); });
}
