#pragma once

#include "rules/TrafficClock.h"
#include "sending/ReplyMatcher.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTimer;
class TrafficRecord;

// A reply found: which pattern matched (its index among those given), what it matched, the
// regular expression's groups (empty for the other kinds), and when: at, and elapsedMs after the
// first byte of the send it answers.
struct ReplyMatch
{
    int patternIndex = -1;
    QString text;
    QStringList captures;
    qint64 elapsedMs = 0;
    ClockReading at;
};

// Waits for the reply to one send: the received data that follows the send is matched against
// the patterns (see ReplyMatcher for the rule) until one matches or the time-out passes. Only
// what arrives after Start counts: bytes drained before belong to earlier sends.
class ReplyWaiter : public QObject
{
    Q_OBJECT
public:
    // For a wait whose time-out is started later, by StartTimeout.
    static constexpr int NoTimeout = -1;

    // Times are read from clock, the one the record and the senders use.
    explicit ReplyWaiter(QObject* parent = nullptr,
        std::shared_ptr<const TrafficClock> clock = std::make_shared<const TrafficClock>());
    ~ReplyWaiter() override;

    // Waits for a reply to the send whose first byte went at firstByte, for timeoutMs from now
    // (NoTimeout: until StartTimeout). A wait under way is replaced. Raises TesterError naming
    // the pattern when one cannot match as meant; the wait under way, if any, then goes on.
    void Start(const QList<ReplyPattern>& patterns, int timeoutMs, const ClockReading& firstByte);
    // The time-out runs from now for timeoutMs, in place of any running.
    void StartTimeout(int timeoutMs);
    // Ends the wait without a word.
    void Cancel();
    bool Active() const { return matcher.has_value(); }
    // The time-out timer's objectName.
    void SetTimerName(const QString& name);
    // Takes what record receives while the waiter waits, and only then: with nobody waiting, the
    // record makes no copies of a flood for it.
    void ListenTo(TrafficRecord* record);

public slots:
    // Bytes as received, in order, each piece once.
    void TakeReceivedBytes(const QByteArray& bytes);
    // A received line shown (whole), or the line being collected as it stands.
    void TakeReceivedLine(const QByteArray& bytes, bool whole);

signals:
    void Matched(const ReplyMatch& match);
    // No reply came within the time-out; elapsedMs since the send's first byte.
    void TimedOut(qint64 elapsedMs);
    // The waiter begins (on) or ends (off) wanting received data. A feed that costs something to
    // make may be connected only meanwhile.
    void Listening(bool on);

private:
    void Finish();
    void Found(const ReplyFound& found);
    void OnTimeout();

    std::shared_ptr<const TrafficClock> clock;
    QTimer* timeout = nullptr;
    std::optional<ReplyMatcher> matcher;
    ClockReading firstByte;
};
