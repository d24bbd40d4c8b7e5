#pragma once

#include "record/TrafficLineRing.h"
#include "conversions/TrafficRows.h"

#include <QAbstractListModel>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <optional>
#include <span>
#include <string>

// The traffic lines as a list model, one row per line, oldest first, read straight from the line
// store: a row is formatted only when it is painted or asked for. Lines shown while a batch is open
// (a link handing over what it has received) become rows together at the next publication, at
// most a frame later, so that a flood costs one row change a frame rather than one a line; a line
// shown outside a batch becomes a row at once.
// The rows may be narrowed to chosen lines (the find bar's matches): then each row holds the number
// of its line, and lines that become rows are those chosen, not every line kept.
class TrafficModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        // The line's TrafficLineKind, as an int.
        KindRole = Qt::UserRole + 1,
        // The line's number since start-up (qulonglong): rows shift as the oldest lines go, numbers
        // do not.
        LineNumberRole,
        // The line as Copy gives it: "HH:MM:SS.mmm direction data", its log entry without the
        // date, whether or not the view shows the time.
        TimedEntryRole,
        // The line's colour as 0xAARRGGBB (uint): what a view paints it in.
        ColourRole,
    };
    // About one frame of a display.
    static constexpr int PublishDelayMs = 16;

    TrafficModel(std::size_t lineCap, std::size_t byteBudget, QObject* parent = nullptr);

    void Append(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style);
    // Forgets every line and empties the model.
    void Clear();
    // What the stamps of every row show from now on; the rows are drawn anew at once. Each line
    // keeps every time its stamp may show, so the change costs only the drawing of what is on
    // screen.
    void SetStampMode(StampMode mode);
    StampMode CurrentStampMode() const { return stampMode; }
    // Whether every line kept is a row.
    bool UpToDate() const { return rows.First() == lines.First() && rows.End() == lines.End(); }
    // The number the next row will carry.
    std::uint64_t EndLineNumber() const { return rows.End(); }
    // The number of the oldest row that still shows a kept line.
    std::uint64_t FirstLineNumber() const { return std::max(rows.First(), lines.First()); }
    // The row showing a line, if it is a row and still kept.
    std::optional<int> RowOfLine(std::uint64_t number) const;
    // The kept lines, for reading their bytes without formatting them.
    const TrafficLineRing& Lines() const { return lines; }
    // The first row showing that line or a newer one; the row count when there is none.
    int RowAtOrAfter(std::uint64_t number) const;

    // Rows for only these lines (numbers in ascending order) of those published; every line goes
    // on being kept and numbered. Lines chosen later are added with ShowAlso; chosen lines leave
    // the rows as the store drops them.
    void ShowOnly(const std::deque<std::uint64_t>& numbers);
    // While showing only chosen lines: the rows become these, which may differ from those shown
    // only by lines the store dropped and by lines newer than the newest row.
    void ShowAlso(const std::deque<std::uint64_t>& numbers);
    // A row for every line again.
    void ShowAll();
    bool ShowsOnlyChosen() const { return onlyChosen; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Holds the lines shown during its lifetime back until the next publication.
    class Batch
    {
    public:
        explicit Batch(TrafficModel& model);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TrafficModel& model;
    };

signals:
    // The published lines changed, whichever of them are rows: new lines came at the bottom, the
    // oldest went, or every line went (Clear, or a flood that passed every published line).
    void LinesAdded();
    void LinesDropped();
    void LinesRestarted();

private:
    // Turns the lines kept since the last publication into rows.
    void Publish();
    // The kept line a row shows, or nothing once the store has dropped it (until the next
    // publication drops the row too).
    std::optional<std::uint64_t> KeptLineOf(int row) const;
    // A kept line as shown, and as Copy gives it.
    QString LineText(std::uint64_t number) const;
    QString TimedEntryText(std::uint64_t number) const;

    TrafficLineRing lines;
    TrafficRows rows;
    // While onlyChosen: the line each row shows, ascending, all below rows.End().
    bool onlyChosen = false;
    std::deque<std::uint64_t> chosen;
    int openBatches = 0;
    StampMode stampMode = StampMode::TimeOfDay;
    QTimer publishTimer;
    mutable std::string formatted;
};
