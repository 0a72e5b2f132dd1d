// The bench's statistics; see stats.h.
#include "stats.h"

#include <algorithm>

namespace {

double Percentile(const std::vector<double>& sorted, double p)
{
    // With no values, every percentile is 0.
    if (sorted.empty())
        return 0;
    // The value is interpolated between neighbours: with 5 sorted values and p 0.9, at is 3.6, so
    // the result is sorted[3] plus 0.6 of the gap to sorted[4].
    double at = p * static_cast<double>(sorted.size() - 1);
    size_t below = static_cast<size_t>(at);
    // The upper index is clamped so that p 1.0, where at is the last index, does not read past the
    // end.
    size_t above = std::min(below + 1, sorted.size() - 1);
    double fraction = at - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

}  // namespace

Spread Summarize(std::vector<double> values)
{
    // values is taken by copy, so sorting it leaves the caller's order as it was.
    std::sort(values.begin(), values.end());
    return {Percentile(values, 0.5), Percentile(values, 0.1), Percentile(values, 0.9)};
}

double Median(std::vector<double> values)
{
    return Summarize(std::move(values)).median;
}

void BlockRatios(const std::vector<double>& agent, const std::vector<double>& baseline, size_t blocks, double* low,
                 double* high)
{
    std::vector<double> ratios;
    // Blocks are consecutive runs of per pairs. For example, 20 values in 4 blocks give per 5 and
    // four ratios; values that do not fill a block are dropped, and more blocks than values gives
    // per 1.
    size_t per = std::max<size_t>(1, agent.size() / blocks);
    for (size_t start = 0; start + per <= agent.size() && start + per <= baseline.size(); start += per) {
        std::vector<double> a(agent.begin() + start, agent.begin() + start + per);
        std::vector<double> b(baseline.begin() + start, baseline.begin() + start + per);
        ratios.push_back(Median(a) / Median(b));
    }
    *low = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    *high = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
}
