/*
 * Shortens the text in the style option alone, so the model keeps it whole.
 */
#include "app/ShortTextDelegate.h"

void ShortTextDelegate::initStyleOption(
    QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // 300 characters stay as they are; 301 become 300 and an ellipsis.
    if (option->text.size() > ShownCharacters)
        option->text = option->text.left(ShownCharacters) + QChar(0x2026);
}
