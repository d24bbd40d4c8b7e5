#pragma once

#include "conversions/LineMatcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class TrafficModel;

// The lines of the traffic that match a query: every row of the model, and each row as it comes,
// searched a slice at a time so that the window stays live over a million lines. The matches are
// line numbers, oldest first, so they hold still while rows shift; one of them is the current one.
// The model's rows may be narrowed to the matches, and then follow them as they are found.
class TrafficSearch : public QObject
{
    Q_OBJECT
public:
    // The longest a slice of the search holds the event loop.
    static constexpr int SliceMs = 8;

    explicit TrafficSearch(TrafficModel* model, QObject* parent = nullptr);
    ~TrafficSearch() override;

    // Looks for query from now on. The first match at or after line anchor (else the first of all)
    // becomes current once the rows have been searched, or as soon as a match comes.
    void Start(const FindQuery& query, std::uint64_t anchor);
    // Stops looking, and shows every line again.
    void Stop();
    bool Active() const { return matcher != nullptr; }
    // Whether the model shows only the matching lines, those found so far and each as it is found.
    void ShowOnlyMatches(bool only);
    // Whether rows remain to be searched.
    bool Searching() const;

    std::size_t Count() const { return matches.size(); }
    // The current match and its place among the matches, counting from 0.
    std::optional<std::uint64_t> Current() const { return current; }
    std::optional<std::size_t> CurrentIndex() const;
    bool IsMatch(std::uint64_t line) const;
    // Makes the match after (or before) the current one current, wrapping around; without a
    // current one, the first at or after (the last at or before) line from.
    std::optional<std::uint64_t> Step(bool forward, std::uint64_t from);

signals:
    // The count or the current match changed.
    void Changed();
    // A match became current that the reader has not asked to go to by a key: on starting, or
    // when the first match comes.
    void CurrentChosen(std::uint64_t line);

private:
    void ScanSlice();
    void ScheduleScan();
    void DropGoneLines();
    void Restart();
    // Makes the match waited for current, if it has come.
    void ChooseAwaitedMatch();

    TrafficModel* model;
    std::unique_ptr<LineMatcher> matcher;
    std::deque<std::uint64_t> matches;
    std::uint64_t scanned = 0;
    std::optional<std::uint64_t> current;
    // Where the current match is to be chosen from, until one is.
    std::optional<std::uint64_t> awaited;
    QTimer sliceTimer;
};
