#pragma once

#include <QObject>
#include <cstdint>

class QTimer;

// The wait before the next send of a repeat run. It is armed after each send has gone, so no send
// can start while the one before is still under way (or its error box is open), and says Ended
// once its interval has passed. The interval is an unsigned 32-bit count of milliseconds; 0 ends
// as soon as the window has handled what is waiting. A new interval restarts a wait under way.
// What measures the time is left to the kind of wait: a real timer, or a test's clock.
class RepeatWait : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void Arm() { Start(intervalMs); }
    void Disarm() { Stop(); }
    virtual bool Armed() const = 0;
    void SetInterval(std::uint32_t milliseconds);
    std::uint32_t Interval() const { return intervalMs; }

signals:
    void Ended();

protected:
    // Starts the wait anew, milliseconds from now; Ended follows once, unless stopped first.
    virtual void Start(std::uint32_t milliseconds) = 0;
    virtual void Stop() = 0;

private:
    std::uint32_t intervalMs = 1000;
};

// The wait on a precise single-shot QTimer, tmrRepeat. Intervals beyond what QTimer can take wait
// QTimer's longest.
class RepeatTimer : public RepeatWait
{
    Q_OBJECT
public:
    explicit RepeatTimer(QObject* parent = nullptr);

    bool Armed() const override;

protected:
    void Start(std::uint32_t milliseconds) override;
    void Stop() override;

private:
    QTimer* tmrRepeat = nullptr;
};
