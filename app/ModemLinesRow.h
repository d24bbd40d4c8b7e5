#pragma once

#include "links/ModemLines.h"

#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;

// The modem lines of the live link (CTS, DSR, DCD, RI), shown beside its lamp: the serial port's,
// or the far port of a network server under port control. One row serves both pages and moves to
// the one whose link has the lines.
class ModemLinesRow : public QWidget
{
    Q_OBJECT
public:
    explicit ModemLinesRow(QWidget* parent = nullptr);

    // Shows each line as on, off, or unavailable when the link has none.
    void Show(const std::optional<ModemLineState>& lines);
    // Takes the row out of the lamp row it is in and puts it at index of row.
    void MoveInto(QHBoxLayout* row, int index);

private:
    QLabel* lblCTS;
    QLabel* lblDSR;
    QLabel* lblDCD;
    QLabel* lblRI;
    // The lamp row that holds this row now.
    QHBoxLayout* holder = nullptr;
};
