/*
 * Finds the lines that match a query and keeps their numbers in ascending order, scanning in short
 * slices run by a zero-interval timer. Start sets the query and restarts the scan; ScanSlice
 * carries on from the scanned mark, hands new matches to the model and, once it reaches the end,
 * has the awaited match chosen. The model's signals for added, dropped and restarted lines
 * schedule more scanning, trim the matches or begin again. Step moves the current match through
 * the list, wrapping at either end.
 */
#include "record/TrafficSearch.h"

#include "record/TrafficModel.h"

#include <algorithm>

namespace {

// How many lines are searched between looks at the clock.
constexpr std::uint64_t LinesBetweenLooks = 2048;

} // namespace

TrafficSearch::TrafficSearch(TrafficModel* trafficModel, QObject* parent)
    : QObject(parent)
    , model(trafficModel)
{
    sliceTimer.setSingleShot(true);
    sliceTimer.setInterval(0);
    connect(&sliceTimer, &QTimer::timeout, this, &TrafficSearch::ScanSlice);
    // The lines, not the rows: rows narrowed to the matches come and go with the search itself.
    connect(model, &TrafficModel::LinesAdded, this, &TrafficSearch::ScheduleScan);
    connect(model, &TrafficModel::LinesDropped, this, &TrafficSearch::DropGoneLines);
    connect(model, &TrafficModel::LinesRestarted, this, &TrafficSearch::Restart);
}

TrafficSearch::~TrafficSearch() = default;

void TrafficSearch::Start(const FindQuery& query, std::uint64_t anchor)
{
    matcher = std::make_unique<LineMatcher>(query);
    awaited = anchor;
    Restart();
}

void TrafficSearch::Stop()
{
    matcher.reset();
    sliceTimer.stop();
    matches.clear();
    current.reset();
    awaited.reset();
    model->ShowAll();
    emit Changed();
}

void TrafficSearch::ShowOnlyMatches(bool only)
{
    if (only)
        model->ShowOnly(matches);
    else
        model->ShowAll();
}

void TrafficSearch::Restart()
{
    if (!matcher)
        return;
    matches.clear();
    current.reset();
    // A narrowed model is given the emptied list, so that rows chosen earlier do not stay on show.
    if (model->ShowsOnlyChosen())
        model->ShowOnly(matches);
    if (!awaited)
        awaited = 0;
    scanned = model->FirstLineNumber();
    ScheduleScan();
    emit Changed();
}

bool TrafficSearch::Searching() const
{
    // Lines may be dropped before the scan reaches them, so what remains starts at the later of
    // the mark and the oldest line kept.
    return matcher && matcher->CanMatch()
        && std::max(scanned, model->FirstLineNumber()) < model->EndLineNumber();
}

void TrafficSearch::ScheduleScan()
{
    if (matcher && matcher->CanMatch() && !sliceTimer.isActive())
        sliceTimer.start();
}

void TrafficSearch::ScanSlice()
{
    if (!matcher)
        return;
    const TrafficLineRing& lines = model->Lines();
    const std::uint64_t end = model->EndLineNumber();
    std::uint64_t number = std::max(scanned, model->FirstLineNumber());
    const std::size_t before = matches.size();
    QElapsedTimer clock;
    clock.start();
    // The clock is read once per batch, so a slice searches at least one batch and may overrun
    // SliceMs by part of one. With 5000 lines left, the looks come after 2048, 4096 and 5000.
    while (number < end) {
        const std::uint64_t sliceEnd = std::min(end, number + LinesBetweenLooks);
        for (; number < sliceEnd; ++number) {
            const TrafficLineStyle style = lines.Style(number);
            if (matcher->Matches(lines.Bytes(number), style.mode, style.kind))
                matches.push_back(number);
        }
        if (clock.elapsed() >= SliceMs)
            break;
    }
    scanned = number;
    // Rows first: the match chosen below is gone to by its row.
    if (matches.size() != before)
        model->ShowAlso(matches);
    if (number < end)
        sliceTimer.start();
    else
        ChooseAwaitedMatch();
    if (matches.size() != before || number >= end)
        emit Changed();
}

void TrafficSearch::ChooseAwaitedMatch()
{
    // Without a match the anchor is kept, so a later scan that finds one can still choose from it.
    if (!awaited || matches.empty())
        return;
    // With matches 10 and 40, an anchor of 25 gives 40, and one of 50 falls back to 10.
    const auto at = std::lower_bound(matches.begin(), matches.end(), *awaited);
    current = at != matches.end() ? *at : matches.front();
    awaited.reset();
    emit CurrentChosen(*current);
}

void TrafficSearch::DropGoneLines()
{
    const std::uint64_t first = model->FirstLineNumber();
    if (matches.empty() || matches.front() >= first)
        return;
    matches.erase(matches.begin(), std::lower_bound(matches.begin(), matches.end(), first));
    if (current && *current < first)
        current = matches.empty() ? std::nullopt : std::optional(matches.front());
    emit Changed();
}

std::optional<std::size_t> TrafficSearch::CurrentIndex() const
{
    if (!current)
        return std::nullopt;
    const auto at = std::lower_bound(matches.begin(), matches.end(), *current);
    if (at == matches.end() || *at != *current)
        return std::nullopt;
    return std::size_t(at - matches.begin());
}

bool TrafficSearch::IsMatch(std::uint64_t line) const
{
    return std::binary_search(matches.begin(), matches.end(), line);
}

std::optional<std::uint64_t> TrafficSearch::Step(bool forward, std::uint64_t from)
{
    DropGoneLines();
    if (matches.empty())
        return std::nullopt;
    const std::size_t count = matches.size();
    std::size_t index = 0;
    if (const std::optional<std::size_t> at = CurrentIndex()) {
        // Adding count first keeps the unsigned index from passing below 0: back from the first of
        // 3 matches is (0 + 3 - 1) % 3 = 2, the last.
        index = forward ? (*at + 1) % count : (*at + count - 1) % count;
    } else {
        // With matches 10, 20 and 30 and from at 25, forward gives 30 and back gives 20; from at
        // 20 gives 20 either way.
        const auto after = std::lower_bound(matches.begin(), matches.end(), from);
        const std::size_t next = std::size_t(after - matches.begin());
        if (forward)
            index = next % count;
        else if (after != matches.end() && *after == from)
            index = next;
        else
            index = (next + count - 1) % count;
    }
    current = matches[index];
    // The reader has now chosen, so a scan still running must not choose another match when it
    // ends.
    awaited.reset();
    emit Changed();
    return current;
}
