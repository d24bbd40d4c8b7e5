#pragma once

#include <QObject>
#include <QString>

class QComboBox;

// The send box's list of messages sent, newest first: read from the history file at start-up,
// added to with every message sent, and written back at shut-down.
class SendHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int HistoryLimit = 25;

    SendHistory(QComboBox* box, qsizetype longestEntry, QObject* parent = nullptr);

    // Raises TesterError when the file is there but cannot be shown whole.
    void Load();
    // Raises TesterError when the file cannot be written, or would lose what it holds.
    void Save();
    // Saves unless nothing was added since the last save.
    void SaveIfChanged();
    void Add(const QString& text);

private:
    QComboBox* box;
    qsizetype longestEntry;
    // Whether the file may be written at shut-down: it was missing, or read whole.
    bool mayBeSaved = true;
    bool existedAtStart = false;
    // Whether the list was saved, with nothing added since.
    bool saved = false;
};
