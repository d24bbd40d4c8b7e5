#pragma once

#include <QObject>
#include <QString>

class QComboBox;

// Up and Down in the send box step through its history as in a shell. The list holds the newest
// entry first: Up shows the next older entry, Down the next newer one, and Down from the newest
// brings back the text the box held before the first Up. Up starts from the entry the box shows,
// when it shows one, so that the first Up after a send shows the message before it. Alt+Down still
// opens the list.
class HistoryKeys : public QObject
{
    Q_OBJECT
public:
    explicit HistoryKeys(QComboBox* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StepOlder();
    void StepNewer();
    // The entry the box shows, -1 for a text of the user's own.
    int ShownEntry() const;

    QComboBox* box;
    // The entry shown by the last step, while the box still shows it.
    int stepped = -1;
    QString textBeforeSteps;
};
