#include "sending/SendHistory.h"

#include "core/TesterError.h"
#include "sending/HistoryFile.h"

#include <QComboBox>
#include <QFileInfo>

namespace {

// Changing the list must not change what the user has typed in the box.
template <typename Change> void KeepingText(QComboBox* box, Change&& change)
{
    const QString text = box->currentText();
    change();
    box->setEditText(text);
}

} // namespace

SendHistory::SendHistory(QComboBox* historyBox, qsizetype longest, QObject* parent)
    : QObject(parent)
    , box(historyBox)
    , longestEntry(longest)
{
}

void SendHistory::Add(const QString& text)
{
    if (box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    saved = false;
    KeepingText(box, [&] {
        box->insertItem(0, text);
        if (box->count() > HistoryLimit)
            box->removeItem(box->count() - 1);
    });
}

void SendHistory::Load()
{
    // A file that is there but was not read whole is never written over: it may be the user's,
    // or not a history at all.
    const QFileInfo file(HistoryFileName);
    existedAtStart = file.exists() || file.isSymLink();
    mayBeSaved = !existedAtStart;
    if (!existedAtStart)
        return;
    const HistoryRead read = ReadHistoryFile(HistoryFileName, longestEntry);
    KeepingText(box, [&] {
        box->clear();
        box->addItems(read.items);
    });
    if (read.endedEarly)
        throw TesterError(QStringLiteral("The history file \"%1\" holds a zero byte: the entries "
                                         "after it are not shown, and the file is not written.")
                              .arg(HistoryFileName));
    mayBeSaved = true;
}

void SendHistory::SaveIfChanged()
{
    if (!saved)
        Save();
}

void SendHistory::Save()
{
    saved = true;
    if (!mayBeSaved)
        return;
    // A file put in place since start-up is read first: what is not a history read whole is left
    // as it is, and said so.
    if (!existedAtStart && QFileInfo::exists(HistoryFileName)
        && ReadHistoryFile(HistoryFileName, longestEntry).endedEarly)
        throw TesterError(QStringLiteral("The history file \"%1\" holds a zero byte: it is not "
                                         "written.")
                              .arg(HistoryFileName));
    QStringList items;
    for (int index = 0; index < box->count(); ++index)
        items << box->itemText(index);
    WriteHistoryFile(HistoryFileName, items);
}
