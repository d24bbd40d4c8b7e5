#include "app/PortListBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

// Shows the description beside the path in the drop-down list only.
class PortItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString description = index.data(PortListBox::DescriptionRole).toString();
        if (!description.isEmpty())
            option->text += QStringLiteral("    ") + description;
    }
};

} // namespace

PortListBox::PortListBox(QWidget* parent)
    : QComboBox(parent)
{
    // The name opened is the name typed: completed to a longer entry (ttyUSB1 to ttyUSB10), Enter
    // would open another device.
    setEditable(true);
    setCompleter(nullptr);
    setItemDelegate(new PortItemDelegate(this));
    RefreshPorts();
    connect(this, &QComboBox::activated, this, [this] {
        if (!takingOwnInput)
            emit EntryChosen();
    });
}

void PortListBox::RefreshPorts()
{
    const QSignalBlocker quiet(this);
    const QString text = currentText();
    const int cursor = lineEdit() ? lineEdit()->cursorPosition() : 0;
    clear();
    for (const DiscoveredPort& port : DiscoverPorts(sources)) {
        addItem(port.path);
        setItemData(count() - 1, port.description, DescriptionRole);
        setItemData(count() - 1, port.description, Qt::ToolTipRole);
    }
    const int index = findText(text);
    setCurrentIndex(index);
    if (isEditable()) {
        setEditText(text);
        lineEdit()->setCursorPosition(cursor);
    }
}

void PortListBox::showPopup()
{
    RefreshPorts();
    // The descriptions are wider than the settings column: the list is as wide as they are.
    view()->setMinimumWidth(
        view()->sizeHintForColumn(0) + view()->verticalScrollBar()->sizeHint().width());
    QComboBox::showPopup();
}

void PortListBox::keyPressEvent(QKeyEvent* event)
{
    const QScopedValueRollback taking(takingOwnInput, true);
    QComboBox::keyPressEvent(event);
}

void PortListBox::wheelEvent(QWheelEvent* event)
{
    const QScopedValueRollback taking(takingOwnInput, true);
    QComboBox::wheelEvent(event);
}
