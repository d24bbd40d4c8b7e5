#pragma once

#include <QTimer>
#include <cstdint>

// The repeat pacing timer. Its interval is an unsigned 32-bit count of milliseconds; an interval of
// 0 never ticks, enabling it while enabled does not restart the wait, and a different interval
// does. Intervals beyond what QTimer can take run at QTimer's longest.
class RepeatTimer : public QTimer
{
    Q_OBJECT
public:
    using QTimer::QTimer;

    void SetEnabled(bool enable);
    bool Enabled() const { return enabled; }
    void SetInterval(std::uint32_t milliseconds);
    std::uint32_t Interval() const { return intervalMs; }

private:
    void Apply();

    bool enabled = false;
    std::uint32_t intervalMs = 1000;
};
