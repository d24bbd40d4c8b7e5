#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <deque>
#include <string_view>

class QPlainTextEdit;

// Puts traffic lines into the view. Lines shown while a batch is open (a link handing over what it
// received) are collected for at most FlushDelayMs and go in together, as one edit with one
// insertion per run of same-coloured lines; a line shown outside a batch goes in at once, after any
// lines still waiting. The view keeps the newest lines up to its cap, and a line that the cap would
// drop before the batch closes is never inserted. A reader scrolled up keeps the lines being read
// in place; otherwise the view follows the newest line.
class TrafficView
{
public:
    // How long received lines may wait, so that a flood is drawn a few times a second rather than
    // after every chunk.
    static constexpr int FlushDelayMs = 30;
    // How much received text may wait at most, so that no single insertion keeps the window busy:
    // inserting costs by the character, and a Hex line is four times a Text line.
    static constexpr qsizetype FlushCharacters = 512 * 1024;

    TrafficView(QPlainTextEdit* view, int lineCap);

    void Append(std::string_view line, const QColor& colour);
    // Drops the lines not yet inserted and empties the view.
    void Clear();

    // Holds the lines shown during its lifetime back until it ends.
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
    struct PendingLine
    {
        QString text;
        QRgb colour;
    };

    void Flush();

    QPlainTextEdit* view;
    int lineCap;
    int openBatches = 0;
    QTimer flushTimer;
    std::deque<PendingLine> pending;
    qsizetype pendingCharacters = 0;
};
