#include "sending/SendHistory.h"

#include "rules/TesterError.h"
#include "sending/HistoryFile.h"
#include "sending/HistoryFileLock.h"

#include "conversions/HistoryText.h"

#include <QFileInfo>
#include <QSet>
#include <utility>

namespace {

// As the file holds it: an entry with a control character is written escaped, and reads back so.
QString AsSaved(const QString& entry)
{
    return QString::fromLatin1(EscapeHistoryEntry(entry.toLatin1().toStdString()));
}

} // namespace

QStringList MergedHistory(
    const QStringList& knownInFile, const QStringList& entries, const QStringList& inFile)
{
    QStringList added;
    QSet<QString> kept;
    for (const QString& entry : entries) {
        if (!knownInFile.contains(entry, Qt::CaseSensitive))
            added << entry;
        kept.insert(AsSaved(entry));
    }
    QSet<QString> dropped;
    for (const QString& entry : knownInFile)
        if (!kept.contains(AsSaved(entry)))
            dropped.insert(AsSaved(entry));

    QStringList merged;
    QSet<QString> seen;
    for (const QStringList* list : { &std::as_const(added), &inFile })
        for (const QString& entry : *list) {
            if (merged.size() >= SendHistory::HistoryLimit)
                return merged;
            const QString saved = AsSaved(entry);
            if (seen.contains(saved) || dropped.contains(saved))
                continue;
            seen.insert(saved);
            merged << entry;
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
    knownInFile = read.items;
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
    // A copy whose list is as it found it has nothing to say: the file stays as another copy left
    // it.
    if (!mayBeSaved || entries == knownInFile)
        return;
    const HistoryFileLock lock(HistoryFileName);
    // Without the lock the file is still merged and written as it is now: that loses an entry only
    // where another copy writes in the same moment, while not writing would lose all of this
    // copy's new entries for certain.
    try {
        WriteHistoryFile(HistoryFileName, MergedHistory(knownInFile, entries, EntriesInFile()));
    } catch (const TesterError& error) {
        if (lock.Held())
            throw;
        throw TesterError(QString::fromStdString(error.what()) + u'\n' + lock.Fault() + u'.');
    }
    knownInFile = entries;
    if (!lock.Held())
        throw TesterError(lock.Fault()
            + QStringLiteral(": the history was merged and written without the lock, so a copy "
                             "of the tester saving at the same moment may lose its newest "
                             "entries."));
}

QStringList SendHistory::EntriesInFile() const
{
    // The file is read as it is now: another copy may have saved since this one started. What is
    // not a history read whole is left as it is, and said so.
    if (!QFileInfo::exists(HistoryFileName))
        return {};
    const HistoryRead read = ReadHistoryFile(HistoryFileName, longestEntry);
    if (read.endedEarly)
        throw TesterError(QStringLiteral("The history file \"%1\" holds a zero byte: it is "
                                         "not written.")
                              .arg(HistoryFileName));
    return read.items;
}
