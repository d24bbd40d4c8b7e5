#pragma once

#include <QTimer>
#include <cstdint>

// The wait before the next send of a repeat run. It is armed after each send has gone, so no send
// can start while the one before is still under way (or its error box is open). Its interval is an
// unsigned 32-bit count of milliseconds; 0 sends again as soon as the window has handled what is
// waiting. A new interval restarts a wait under way; intervals beyond what QTimer can take wait
// QTimer's longest.
class RepeatTimer : public QTimer
{
    Q_OBJECT
public:
    explicit RepeatTimer(QObject* parent = nullptr);

    void Arm();
    void Disarm() { stop(); }
    void SetInterval(std::uint32_t milliseconds);
    std::uint32_t Interval() const { return intervalMs; }

private:
    std::uint32_t intervalMs = 1000;
};
