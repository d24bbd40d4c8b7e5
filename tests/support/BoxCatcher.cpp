#include "BoxCatcher.h"

#include <QApplication>

BoxCatcher::BoxCatcher()
{
    connect(&poll, &QTimer::timeout, this, &BoxCatcher::AcceptVisibleBoxes);
    poll.start(10);
}

QStringList BoxCatcher::Texts() const
{
    QStringList texts;
    for (const Box& box : boxes)
        texts << box.text;
    return texts;
}

void BoxCatcher::AcceptVisibleBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) {
            const QWidget* owner = box->parentWidget();
            boxes.append({ box->windowTitle(), box->text(), box->icon(),
                owner != nullptr && owner->window()->isVisible() });
            box->accept();
        }
    }
}
