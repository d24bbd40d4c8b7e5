#include "app/HistoryBox.h"

#include "sending/SendHistory.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

// What the user has in the box stays as it is: the list changes under it without a word, so a long
// message is not previewed again for each step of the change.
void ShowEntries(QComboBox& box, const QStringList& entries)
{
    const QString text = box.currentText();
    const QSignalBlocker quiet(box);
    box.clear();
    box.addItems(entries);
    box.setEditText(text);
}

} // namespace

void ListHistoryIn(QComboBox& box, const SendHistory& history)
{
    if (!history.Entries().isEmpty())
        ShowEntries(box, history.Entries());
    QObject::connect(&history, &SendHistory::EntriesChanged, &box,
        [&box, &history] { ShowEntries(box, history.Entries()); });
}
