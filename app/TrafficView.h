#pragma once

#include "conversions/TrafficLineRing.h"

#include <QElapsedTimer>
#include <QTimer>
#include <span>
#include <string>

class QPlainTextEdit;
class QTextCursor;

// Puts traffic lines into the view, which holds the newest ones up to its cap, one block each.
// Lines wait as bytes and are formatted only when they go in. Lines shown while a batch is open (a
// link handing over what it received) go in together at the next flush, as one edit with one
// insertion per run of same-coloured lines; a line shown outside a batch goes in at once, with the
// lines waiting before it, unless they are more than one flush inserts. One flush inserts at most
// FlushCharacters of text, so a flood can never keep the window busy: when more waits, the view
// starts again from the newest lines and puts the older ones back, newest first, at later flushes
// once the flood lets it. A reader scrolled up keeps the lines being read in place; otherwise the
// view follows the newest line.
class TrafficView
{
public:
    // How long received lines may wait at least, so that a flood is drawn a few times a second
    // rather than after every chunk.
    static constexpr int FlushDelayMs = 30;
    // The most text one flush inserts: inserting costs by the character, and a Hex line is four
    // times a Text line.
    static constexpr std::size_t FlushCharacters = 256 * 1024;
    // Flushes are spaced by this many times what the last one cost, so that the view takes at most
    // about a fifth of the window's time under a flood.
    static constexpr int FlushSpacingFactor = 4;

    TrafficView(QPlainTextEdit* view, int lineCap);

    void Append(std::span<const std::uint8_t> bytes, const TrafficLineStyle& style);
    // Forgets the waiting lines and empties the view.
    void Clear();
    // Whether every kept line is in the view.
    bool Complete() const { return documentFirst == lines.First() && documentEnd == lines.End(); }
    // Whether the newest line is in the view.
    bool UpToDate() const { return documentEnd == lines.End(); }

    // Holds the lines shown during its lifetime back until the next flush.
    class Batch
    {
    public:
        explicit Batch(TrafficView& traffic);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TrafficView& traffic;
    };

private:
    enum class Place { AtStart, AtEnd };
    // Older lines are put back only by the timer, so that lines shown one by one in quick
    // succession (repeat sending) never wait on them.
    enum class Backfill { Now, Later };

    void Flush(Backfill backfill);
    void ScheduleFlush();
    // The first of the lines before end that fit into budget, stopping at oldest; spends budget.
    std::uint64_t FittingStart(std::uint64_t oldest, std::uint64_t end, std::size_t& budget) const;
    bool WaitingFitsOneFlush() const;
    void Insert(QTextCursor& cursor, std::uint64_t from, std::uint64_t to, Place place);

    QPlainTextEdit* view;
    TrafficLineRing lines;
    // The lines in the document, by number: always a run without gaps.
    std::uint64_t documentFirst = 0;
    std::uint64_t documentEnd = 0;
    int openBatches = 0;
    QTimer flushTimer;
    qint64 lastFlushMs = 0;
    std::string formatted;
};
