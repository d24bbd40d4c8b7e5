#pragma once

#include <QObject>
#include <QString>

class QStatusBar;
class QWidget;

class ReplyTimesPanel;
class StatusPanel;

// The window's status bar: the link's state, the log, what is being sent, why a port did not open,
// the line's errors, the reply times and the link with its byte counts. Each panel is shown by a
// call of its own; an empty text hides the panels that come and go.
class WindowStatusBar : public QObject
{
    Q_OBJECT
public:
    // Takes the reply times' panel into its place.
    WindowStatusBar(ReplyTimesPanel* replyTimes, QObject* parent = nullptr);

    // The bar, for the window to take over.
    QStatusBar* Bar() const { return bar; }
    // Puts widget after the panels that come and go, stretched by stretch.
    void PlaceAtEnd(QWidget* widget, int stretch);

    void ShowMain(const QString& text);
    void ShowLogNote(const QString& text, const QString& wholeText);
    void ShowActivity(const QString& text);
    void ShowOpenNote(const QString& text);
    void ShowLineErrors(const QString& text);
    void ShowLink(const QString& text);

    // The height of a text panel: what else the bar holds is kept to it.
    int PanelHeight() const;

private:
    QStatusBar* bar;
    StatusPanel* mainPanel;
    StatusPanel* logPanel;
    StatusPanel* activityPanel;
    StatusPanel* openPanel;
    StatusPanel* lineErrorPanel;
    StatusPanel* linkPanel;
};
