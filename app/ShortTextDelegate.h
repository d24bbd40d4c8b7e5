#pragma once

#include <QStyledItemDelegate>

// Shows at most the first few hundred characters of an item's text: laying out a message of
// megabytes for a drop-down list would hold the window for seconds, and nobody reads that far in
// a list.
class ShortTextDelegate : public QStyledItemDelegate
{
public:
    static constexpr qsizetype ShownCharacters = 300;

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
