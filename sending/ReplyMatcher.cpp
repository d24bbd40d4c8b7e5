/*
 * Recognises replies in a stream of received bytes or lines. The constructor checks the patterns
 * and sorts them into literals, expressions and any-line entries, each keeping its place in the
 * given list. TakeBytes feeds a piece to the literals, then appends it to a window shared by the
 * expressions, and picks the match that ends first; DropFromWindow then trims the window. Pieces
 * must come in order, since search positions carry over from one call to the next.
 */
#include "sending/ReplyMatcher.h"

#include "rules/TesterError.h"
#include "sending/MessageEncoding.h"

#include <QLatin1String>
#include <algorithm>

namespace {

QString KindName(ReplyPattern::Kind kind)
{
    switch (kind) {
    case ReplyPattern::Kind::Text:
        return QStringLiteral("text");
    case ReplyPattern::Kind::Bytes:
        return QStringLiteral("bytes");
    case ReplyPattern::Kind::RegularExpression:
        return QStringLiteral("regular expression");
    case ReplyPattern::Kind::AnyLine:
        break;
    }
    return QStringLiteral("any line");
}

// How an error names the pattern: by its text, or by its place when it has none.
QString Named(const ReplyPattern& pattern, int index)
{
    if (pattern.text.isEmpty())
        return QStringLiteral("Reply pattern %1 (%2)").arg(index + 1).arg(KindName(pattern.kind));
    return QStringLiteral("The reply pattern \"%1\" (%2)")
        .arg(pattern.text, KindName(pattern.kind));
}

// A view without a copy, valid only as long as the bytes behind it.
std::span<const std::uint8_t> BytesOf(QByteArrayView bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size()) };
}

} // namespace

ReplyMatcher::ReplyMatcher(const QList<ReplyPattern>& patterns)
{
    for (int index = 0; index < int(patterns.size()); ++index) {
        const ReplyPattern& pattern = patterns[index];
        // Tested before the text, which this kind may leave empty.
        if (pattern.kind == ReplyPattern::Kind::AnyLine) {
            anyLine.push_back(index);
            continue;
        }
        if (pattern.text.isEmpty())
            throw TesterError(QStringLiteral("%1 is empty.").arg(Named(pattern, index)));
        // toLatin1 has no byte for such a character, so it is refused before the conversions
        // below; an expression is never converted.
        if (pattern.kind != ReplyPattern::Kind::RegularExpression)
            if (const auto beyond = FindCharacterBeyondLatin1(pattern.text))
                throw TesterError(
                    QStringLiteral("%1 holds \"%2\" (%3), which is no Latin-1 character.")
                        .arg(Named(pattern, index), beyond->Character(), beyond->CodePoint()));
        switch (pattern.kind) {
        case ReplyPattern::Kind::Text: {
            const QByteArray bytes = pattern.text.toLatin1();
            literals.push_back({ index, StreamByteSearch(ByteBuffer(bytes.begin(), bytes.end())) });
            break;
        }
        case ReplyPattern::Kind::Bytes: {
            ReplyPatternBytes encoded =
                EncodeReplyPatternBytes(pattern.text.toLatin1().toStdString());
            if (!encoded.problem.empty())
                throw TesterError(
                    QStringLiteral("%1 cannot be looked for: %2.")
                        .arg(Named(pattern, index), QString::fromStdString(encoded.problem)));
            literals.push_back({ index, StreamByteSearch(std::move(encoded.bytes)) });
            break;
        }
        case ReplyPattern::Kind::RegularExpression: {
            QRegularExpression expression(pattern.text);
            if (!expression.isValid())
                throw TesterError(QStringLiteral("%1 is invalid: %2 at character %3.")
                                      .arg(Named(pattern, index), expression.errorString())
                                      .arg(expression.patternErrorOffset() + 1));
            // "a*" is refused here, while "a+" needs at least one character and passes.
            if (expression.match(QString()).hasMatch())
                throw TesterError(QStringLiteral("%1 matches an empty text, so it would match "
                                                 "before any reply came.")
                                      .arg(Named(pattern, index)));
            expression.optimize();
            expressions.push_back({ index, std::move(expression), 0 });
            break;
        }
        case ReplyPattern::Kind::AnyLine:
            break;
        }
    }
}

std::optional<ReplyFound> ReplyMatcher::TakeBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    std::optional<ReplyFound> best;
    std::uint64_t bestEnd = 0;
    // Ends must count from the first byte received, so that literals and expressions compare. With
    // "OK" and "OK\r" over a first piece "OK\r" the ends are 2 and 3, and "OK" wins. Equal ends
    // need the index test, because literals are visited before expressions whatever order they
    // were given in.
    const auto consider = [&](std::uint64_t end, ReplyFound found) {
        if (best && (end > bestEnd || (end == bestEnd && found.patternIndex > best->patternIndex)))
            return;
        best = std::move(found);
        bestEnd = end;
    };
    // Each literal is fed even after another has matched, as its search must see every piece to
    // stay in step.
    for (Literal& literal : literals)
        if (const std::optional<StreamSpan> match = literal.search.Feed(BytesOf(bytes))) {
            const ByteBuffer& pattern = literal.search.Pattern();
            consider(match->end,
                { literal.index,
                    QString::fromLatin1(
                        reinterpret_cast<const char*>(pattern.data()), qsizetype(pattern.size())),
                    {} });
        }
    if (expressions.empty())
        return best;
    // Latin-1 gives one character per byte, so positions in the window are byte offsets from
    // windowStart.
    window.append(QLatin1String(bytes.data(), bytes.size()));
    // A complete match is preferred; without one, a partial match reaching the window's end shows
    // where a reply split over pieces may have begun.
    for (Expression& expression : expressions) {
        const QRegularExpressionMatch match = expression.expression.match(
            window, expression.searchFrom, QRegularExpression::PartialPreferCompleteMatch);
        if (match.hasMatch()) {
            QStringList captures = match.capturedTexts();
            captures.removeFirst();
            consider(windowStart + std::uint64_t(match.capturedEnd(0)),
                { expression.index, match.captured(0), captures });
            // Fed on, it looks for the next match after this one.
            expression.searchFrom = std::max(match.capturedEnd(0), match.capturedStart(0) + 1);
        } else if (match.hasPartialMatch()) {
            // A match can still begin there, and nowhere before.
            expression.searchFrom = match.capturedStart(0);
        } else {
            expression.searchFrom = window.size();
        }
    }
    // Done last, because it shifts windowStart and each searchFrom, which the loop above relies
    // on.
    DropFromWindow();
    return best;
}

void ReplyMatcher::DropFromWindow()
{
    // The expression that lags furthest behind decides what can go.
    qsizetype needed = window.size();
    for (const Expression& expression : expressions)
        needed = std::min(needed, expression.searchFrom);
    qsizetype drop = std::max<qsizetype>(0, needed - LookBehindBytes);
    const qsizetype overflow = window.size() - RegularExpressionWindow;
    // An expression held at an early partial match would keep the window growing: at 73728
    // characters overflow reaches 8192, and the oldest go regardless, leaving 65536.
    if (overflow >= DropStep)
        drop = std::max(drop, overflow);
    // With the lowest searchFrom at 10000 in a window of that size, the drop is 9744 and 256
    // characters stay; at 8000 it is 7744 and nothing moves.
    if (drop < DropStep)
        return;
    window.remove(0, drop);
    windowStart += std::uint64_t(drop);
    // From 1 on, "^" cannot match the first byte kept, which is no longer the first received.
    for (Expression& expression : expressions)
        expression.searchFrom = std::max<qsizetype>(expression.searchFrom - drop, 1);
}

std::optional<ReplyFound> ReplyMatcher::TakeLine(QByteArrayView line, bool whole)
{
    if (!whole || line.isEmpty() || anyLine.empty())
        return std::nullopt;
    // Patterns were added in order, so front is the any-line pattern given first.
    return ReplyFound { anyLine.front(), QString::fromLatin1(line), {} };
}

std::size_t ReplyMatcher::MostKeptByLiteral() const
{
    std::size_t most = 0;
    for (const Literal& literal : literals)
        most = std::max(most, literal.search.KeptBytes());
    return most;
}
