#pragma once

#include <QComboBox>
#include <QLatin1String>
#include <QStringList>

class QColor;
class QScrollArea;
class QToolButton;
class QWidget;

template <typename Widget> Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Check boxes and radio buttons of this window carry their caption on the left.
template <typename Button> Button* CaptionLeft(Button* button)
{
    button->setLayoutDirection(Qt::RightToLeft);
    return button;
}

// An editable drop-down list that adds nothing on Enter, showing text (its entry, if it is one).
template <typename Box = QComboBox>
Box* EditableList(const char* name, const QStringList& items, const QString& text)
{
    auto* list = Named(new Box, name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    // The settings column is narrow: the boxes may be narrower than their longest item.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(3);
    list->addItems(items);
    const int index = list->findText(text);
    if (index >= 0)
        list->setCurrentIndex(index);
    else
        list->setEditText(text);
    return list;
}

// A link's lamp: red while the link is down, green while it is up; a click acts on the link.
QToolButton* Lamp(const char* name, const QColor& colour);

// Fills page with contents that scroll up and down when the window is made too short to show
// them all, and are never cut at the side.
QScrollArea* ScrollingPage(QWidget* page, QWidget* contents);
