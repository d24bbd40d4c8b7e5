#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The list of messages sent, newest first, that the send box offers: read from the history file at
// start-up, added to with every message sent, and merged back into the file at shut-down under the
// file's lock, so that another copy of the tester working in the same folder, closing before or
// at the same moment, loses nothing it saved.
class SendHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int HistoryLimit = 25;

    // Entries read from the file are cut to longestEntry characters.
    explicit SendHistory(qsizetype longestEntry, QObject* parent = nullptr);

    // Raises TesterError when the file is there but cannot be shown whole.
    void Load();
    // Holding the file's lock (HistoryFileLock), writes MergedHistory of the list and the file as
    // it is now. Leaves the file untouched when the list is as the file was last known. Raises
    // TesterError when the file cannot be written, or would lose what it holds, and when it was
    // written without the lock (not had within its longest wait, or not creatable).
    void Save();
    // Saves unless nothing was added since the last save.
    void SaveIfChanged();
    // Puts text first, unless it is an entry already.
    void Add(const QString& text);
    // Newest first.
    const QStringList& Entries() const { return entries; }

signals:
    void EntriesChanged();

private:
    // The file's entries now, none when there is no file; raises TesterError when the file
    // cannot be read whole.
    QStringList EntriesInFile() const;

    QStringList entries;
    qsizetype longestEntry;
    // Whether the file may be written at shut-down: it was missing, or read whole.
    bool mayBeSaved = true;
    bool existedAtStart = false;
    // Whether the list was saved, with nothing added since. A save that failed is not tried again:
    // it would wait for the lock once more, and say the same.
    bool saved = false;
    // The file's entries as this copy last knew them: read at start-up, or written by its last
    // save.
    QStringList knownInFile;
};

// What a copy writes into the history file: its entries that were not in the file as it knew it
// (its new ones, newest first), then the file's entries as they are now, up to
// SendHistory::HistoryLimit, without duplicates (an entry and its saved, escaped form are one) and
// without the entries the copy knew in the file but has no more, so that what it dropped stays
// dropped while what other copies saved is kept.
QStringList MergedHistory(
    const QStringList& knownInFile, const QStringList& entries, const QStringList& inFile);
