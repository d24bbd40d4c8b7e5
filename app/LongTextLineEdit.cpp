#include "app/LongTextLineEdit.h"

LongTextLineEdit::LongTextLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Typed or pasted past the length, the text is laid out once more in the quick font.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { FitFontTo(text); });
}

void LongTextLineEdit::SetTextInFittingFont(const QString& text)
{
    // The font changes while the shorter of the two texts is in the field, so the long one is
    // laid out in the quick font only; a shorter text takes its font as it comes in.
    if (LongTextLength < text.size())
        FitFontTo(text);
    setText(text);
}

void LongTextLineEdit::FitFontTo(const QString& text)
{
    // An empty field shows its placeholder, plain ASCII alike in either font: it keeps the font it
    // has, so that a long text set into it next is laid out once, in the quick font.
    if (text.isEmpty())
        return;
    const bool longText = LongTextLength < text.size();
    if (longText == ownFontOnly)
        return;
    ownFontOnly = longText;
    if (!longText) {
        // Inherited again whole, as before the long text.
        setFont(QFont());
        return;
    }
    // Only the strategy is set: family, size and the rest still follow the window.
    QFont ownOnly;
    ownOnly.setStyleStrategy(QFont::StyleStrategy(font().styleStrategy() | QFont::NoFontMerging));
    setFont(ownOnly);
}
