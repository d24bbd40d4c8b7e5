#pragma once

#include "rules/LineErrors.h"
#include "links/ModemLines.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

// Watches the modem lines and the line error counts of an open port, 20 times a second, and says
// when what it sees changes.
class ModemLineWatch : public QObject
{
    Q_OBJECT
public:
    explicit ModemLineWatch(QObject* parent = nullptr);

    // Watches the port open on descriptor; -1 stops watching.
    void Watch(int descriptor);
    int Descriptor() const { return descriptor; }

signals:
    // Nothing: the line has no modem lines.
    void LinesChanged(const std::optional<ModemLineState>& lines);
    // Empty: no counts are kept.
    void ErrorsChanged(const QString& text);

private:
    void OnTick();

    QTimer tmrModemLines;
    int descriptor = -1;
    std::optional<ModemLineState> lastLines;
    bool linesKnown = false;
    std::optional<LineErrorCounts> errorsAtOpen;
    QString lastErrors;
};
