#include "app/HistoryKeys.h"

#include <QComboBox>
#include <QKeyEvent>

HistoryKeys::HistoryKeys(QComboBox* historyBox)
    : QObject(historyBox)
    , box(historyBox)
{
    box->installEventFilter(this);
}

bool HistoryKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // With Alt or Ctrl the keys keep their meaning for the box: its list, its line edit.
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return QObject::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        StepOlder();
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        StepNewer();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

int HistoryKeys::ShownEntry() const
{
    const QString text = box->currentText();
    if (stepped >= 0 && stepped < box->count() && box->itemText(stepped) == text)
        return stepped;
    return box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void HistoryKeys::StepOlder()
{
    const int shown = ShownEntry();
    if (shown + 1 >= box->count())
        return;
    // A text typed or edited since the last step is what Down comes back to.
    if (shown != stepped || stepped < 0)
        textBeforeSteps = box->currentText();
    stepped = shown + 1;
    box->setEditText(box->itemText(stepped));
}

void HistoryKeys::StepNewer()
{
    const int shown = ShownEntry();
    if (shown < 0)
        return;
    if (shown != stepped)
        textBeforeSteps = box->currentText();
    stepped = shown - 1;
    box->setEditText(stepped >= 0 ? box->itemText(stepped) : textBeforeSteps);
}
