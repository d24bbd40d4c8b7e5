#pragma once

#include <QLabel>

// A status bar panel. text() is always the whole text: a text wider than the panel is drawn
// shortened in the middle, so that a path keeps both its start and its file name, and a pointer
// resting on it is shown the whole text, unless the panel was given a tooltip of its own.
//
// The bar never makes the panel narrower than its text, up to the width of the longest text it is
// meant to hold whole. Panels made without one give way first, down to the width of the mark
// that says a text was shortened; no text, however long, widens the window.
class StatusPanel : public QLabel
{
public:
    explicit StatusPanel(const QString& longestWhole = QString());

    QSize minimumSizeHint() const override;
    // The text as drawn at the panel's present width: the whole text, or the text shortened in the
    // middle.
    QString ShownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRoom() const;

    QString longestWhole;
};
