#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The list of messages sent, newest first, that the send box offers: read from the history file at
// start-up, added to with every message sent, and merged back into the file at shut-down, so that
// another copy of the tester working in the same folder loses nothing it saved meanwhile.
class SendHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int HistoryLimit = 25;

    // Entries read from the file are cut to longestEntry characters.
    explicit SendHistory(qsizetype longestEntry, QObject* parent = nullptr);

    // Raises TesterError when the file is there but cannot be shown whole.
    void Load();
    // Puts the entries added since the last save first, newest first, then the file's entries as
    // they are now, without those, up to HistoryLimit. Leaves the file untouched when nothing was
    // added. Raises TesterError when the file cannot be written, or would lose what it holds.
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
    QStringList entries;
    qsizetype longestEntry;
    // Whether the file may be written at shut-down: it was missing, or read whole.
    bool mayBeSaved = true;
    bool existedAtStart = false;
    // Whether the list was saved, with nothing added since.
    bool saved = false;
    // The entries this run added that are not in the file yet, newest first.
    QStringList added;
};

// The entries added, newest first, then the saved ones that are not among them (an entry and its
// saved, escaped form are one), up to SendHistory::HistoryLimit.
QStringList MergedHistory(const QStringList& added, const QStringList& saved);
