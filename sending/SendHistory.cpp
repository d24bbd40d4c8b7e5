#include "sending/SendHistory.h"

#include "rules/TesterError.h"
#include "sending/HistoryFile.h"

#include "conversions/HistoryText.h"

#include <QFileInfo>
#include <QSet>

namespace {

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

SendHistory::SendHistory(qsizetype longest, QObject* parent)
    : QObject(parent)
    , longestEntry(longest)
{
}

void SendHistory::Add(const QString& text)
{
    if (entries.contains(text, Qt::CaseSensitive))
        return;
    saved = false;
    added.prepend(text);
    if (added.size() > HistoryLimit)
        added.removeLast();
    entries.prepend(text);
    if (entries.size() > HistoryLimit)
        entries.removeLast();
    emit EntriesChanged();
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
    entries = read.items;
    emit EntriesChanged();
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
