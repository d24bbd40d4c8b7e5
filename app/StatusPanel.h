#pragma once

#include <QLabel>

// A status bar panel that keeps its text whole: the bar never makes it narrower than the text, up
// to the width of the longest text it is meant to hold whole. A longer text is cut at the panel's
// edge instead of widening the window; other panels, which may be made as narrow as the bar needs,
// give way first.
class StatusPanel : public QLabel
{
public:
    explicit StatusPanel(const QString& longestWhole);

    QSize minimumSizeHint() const override;

private:
    QString longestWhole;
};
