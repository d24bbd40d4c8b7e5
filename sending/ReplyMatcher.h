#pragma once

#include "conversions/ReplyByteSearch.h"

#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// What a reply is recognised by.
struct ReplyPattern
{
    enum class Kind {
        // Latin-1 characters, matched literally, case counting.
        Text,
        // Bytes in the send box's syntax: "{0D}{0A}", "OK[13]".
        Bytes,
        // A regular expression over the received bytes read as Latin-1, so CR is "\r". "^" is the
        // first byte received after the send (until bytes are dropped, see ReplyMatcher).
        RegularExpression,
        // Any whole received line, framed as the traffic view frames it; the text is unused.
        AnyLine,
    };

    Kind kind = Kind::Text;
    QString text;

    bool operator==(const ReplyPattern&) const = default;
};

// A reply recognised: which pattern matched (its index among those given), what it matched, and
// the regular expression's groups (empty for the other kinds).
struct ReplyFound
{
    int patternIndex = -1;
    QString text;
    QStringList captures;
};

// Matches received data against reply patterns, as it comes in pieces of any size: a reply split
// over two reads, or one that spans a line's end, matches as one. When several patterns match in
// the same piece, the one whose match ends first in the received bytes wins, and of those ending
// at the same byte the one given first. Any whole line is looked for in the lines; the other kinds
// in the bytes.
//
// Memory stays bounded whatever the device sends: a text or bytes pattern keeps only the newest
// bytes a match could still begin in; regular expressions share a window of the newest bytes
// received, from which the oldest are dropped once it holds more than RegularExpressionWindow
// (it then holds at least that many), so a regular expression's match longer than that may be
// missed, and "^" no longer matches once the first bytes are gone.
class ReplyMatcher
{
public:
    static constexpr qsizetype RegularExpressionWindow = 64 * 1024;

    // Raises TesterError naming the pattern when one cannot match as meant: empty, a text with a
    // character beyond Latin-1, bytes that stand for no byte or hold a group that stands for
    // nothing (left open, or without a number), an invalid regular expression or one that
    // matches an empty text.
    explicit ReplyMatcher(const QList<ReplyPattern>& patterns);

    // Received bytes, in the order they came.
    std::optional<ReplyFound> TakeBytes(QByteArrayView bytes);
    // A received line, whole or (not whole) as the line being collected stands.
    std::optional<ReplyFound> TakeLine(QByteArrayView line, bool whole);

    // Bytes held for the regular expressions.
    qsizetype WindowBytes() const { return window.size(); }
    // The most bytes a text or bytes pattern holds.
    std::size_t MostKeptByLiteral() const;

private:
    // Dropped bytes are dropped in steps this large at least, so a window kept full costs no copy
    // per piece.
    static constexpr qsizetype DropStep = 8 * 1024;
    // Bytes kept before where a regular expression may next begin, for its look-behinds.
    static constexpr qsizetype LookBehindBytes = 256;

    struct Literal
    {
        int index = 0;
        StreamByteSearch search;
    };
    struct Expression
    {
        int index = 0;
        QRegularExpression expression;
        // Where in the window a match may still begin.
        qsizetype searchFrom = 0;
    };

    void DropFromWindow();

    std::vector<Literal> literals;
    std::vector<Expression> expressions;
    std::vector<int> anyLine;
    // The newest received bytes, for the regular expressions; windowStart is where it begins in the
    // bytes received since the start.
    QString window;
    std::uint64_t windowStart = 0;
};
