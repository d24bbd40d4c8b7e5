#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The spread of the reply times of a run: how many, the least, the median and the most, in
// milliseconds. A run may poll a device for days, so times are not kept one by one: each is
// counted in a bin of its own millisecond up to a minute, and longer ones together. Memory stays
// under a quarter of a MiB however long the run, and the median is exact unless it took more than
// a minute.
class ReplyStatistics
{
public:
    static constexpr std::int32_t ExactUpToMs = 60000;

    void Clear();
    // A negative time (a line that began before the send it is measured from) counts as 0.
    void Add(std::int32_t milliseconds);

    std::uint64_t Count() const { return count; }
    // For a run with replies (Count() > 0):
    std::int32_t Minimum() const { return minimum; }
    std::int32_t Maximum() const { return maximum; }
    // The middle time, or the mean of the two middle ones; none when it is over ExactUpToMs.
    std::optional<double> Median() const;

private:
    // The time of the reply at rank (from 0), or none beyond ExactUpToMs.
    std::optional<std::int32_t> AtRank(std::uint64_t rank) const;

    // bins[ms]: how many replies took ms; grown only as far as the longest time needs.
    std::vector<std::uint32_t> bins;
    std::uint64_t longer = 0;
    std::uint64_t count = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};
