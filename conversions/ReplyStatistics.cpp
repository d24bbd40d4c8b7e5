/*
 * Gathers reply times into one-millisecond bins and reads the median back from them. Add keeps the
 * count, the extremes and the bins in step. AtRank sums the bins in rising order until the sum
 * passes the wanted rank, and Median asks it for one or two ranks.
 */
#include "conversions/ReplyStatistics.h"

#include <algorithm>
#include <limits>

void ReplyStatistics::Clear()
{
    bins.clear();
    longer = 0;
    count = 0;
    minimum = 0;
    maximum = 0;
}

void ReplyStatistics::Add(std::int32_t milliseconds)
{
    const std::int32_t time = std::max(milliseconds, 0);
    // The first time sets both ends; compared with the cleared 0, the minimum would stay 0.
    minimum = count == 0 ? time : std::min(minimum, time);
    maximum = count == 0 ? time : std::max(maximum, time);
    ++count;
    if (time > ExactUpToMs) {
        ++longer;
        return;
    }
    if (bins.size() <= std::size_t(time))
        bins.resize(std::size_t(time) + 1, 0);
    // A bin that would overflow (four billion replies of one millisecond) stops there: the median
    // is then off by at most that millisecond.
    if (bins[std::size_t(time)] != std::numeric_limits<std::uint32_t>::max())
        ++bins[std::size_t(time)];
}

std::optional<std::int32_t> ReplyStatistics::AtRank(std::uint64_t rank) const
{
    std::uint64_t below = 0;
    for (std::size_t time = 0; time < bins.size(); ++time) {
        below += bins[time];
        if (rank < below)
            return std::int32_t(time);
    }
    return std::nullopt;
}

std::optional<double> ReplyStatistics::Median() const
{
    if (count == 0)
        return std::nullopt;
    // Ranks count from 0: of 5 times the middle one is rank 2, of 4 the two middle ones are ranks
    // 2 and 1.
    const auto upper = AtRank(count / 2);
    if (!upper)
        return std::nullopt;
    if (count % 2 == 1)
        return double(*upper);
    const auto lower = AtRank(count / 2 - 1);
    return lower ? std::optional((double(*lower) + double(*upper)) / 2) : std::nullopt;
}
