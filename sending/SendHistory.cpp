#include "sending/SendHistory.h"

#include "core/TesterError.h"
#include "sending/HistoryFile.h"

#include "conversions/HistoryText.h"

#include <QComboBox>
#include <QFileInfo>
#include <QSet>

namespace {

// Changing the list must not change what the user has typed in the box.
template <typename Change> void KeepingText(QComboBox* box, Change&& change)
{
    const QString text = box->currentText();
    change();
    box->setEditText(text);
}

// As the file holds it: an entry with a control character is written escaped, and reads back so.
QString AsSaved(const QString& entry)
{
    return QString::fromLatin1(EscapeHistoryEntry(entry.toLatin1().toStdString()));
}

} // namespace

QStringList MergedHistory(const QStringList& added, const QStringList& saved)
{
    QStringList merged;
    QSet<QString> seen;
    for (const QStringList* entries : { &added, &saved })
        for (const QString& entry : *entries) {
            if (merged.size() >= SendHistory::HistoryLimit)
                return merged;
            if (!seen.contains(AsSaved(entry))) {
                seen.insert(AsSaved(entry));
                merged << entry;
            }
        }
    return merged;
}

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
    added.prepend(text);
    if (added.size() > HistoryLimit)
        added.removeLast();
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
    // A copy that added nothing has nothing to say: the file stays as another copy left it.
    if (!mayBeSaved || added.isEmpty())
        return;
    // The file is read as it is now: another copy may have saved since this one started. What is
    // not a history read whole is left as it is, and said so.
    QStringList current;
    if (QFileInfo::exists(HistoryFileName)) {
        const HistoryRead read = ReadHistoryFile(HistoryFileName, longestEntry);
        if (read.endedEarly)
            throw TesterError(QStringLiteral("The history file \"%1\" holds a zero byte: it is "
                                             "not written.")
                                  .arg(HistoryFileName));
        current = read.items;
    }
    WriteHistoryFile(HistoryFileName, MergedHistory(added, current));
    added.clear();
}
