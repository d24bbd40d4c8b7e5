#include "app/HistoryBox.h"

#include "sending/SendHistory.h"

#include <QComboBox>

namespace {

void ShowEntries(QComboBox& box, const QStringList& entries)
{
    const QString text = box.currentText();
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
