#pragma once

#include <QLineEdit>

// A line edit that stays quick with a text of tens of thousands of characters. Qt lays out and
// measures the whole text on every change and every paint, and looks each character the font
// lacks up in every installed font: a long text of such characters holds the window for seconds.
// Beyond LongTextLength characters the text is drawn in the field's own font alone (a character
// it lacks shows as its empty box); a text of ordinary length looks as in any other field.
class LongTextLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr qsizetype LongTextLength = 1000;

    explicit LongTextLineEdit(QWidget* parent = nullptr);

    // setText, laying the text out only in the font it needs.
    void SetTextInFittingFont(const QString& text);

private:
    void FitFontTo(const QString& text);

    bool ownFontOnly = false;
};
