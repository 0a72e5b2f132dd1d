// The bench's statistics: medians and percentiles, and the ratio's spread
// over blocks. The clock is the support library's.
#pragma once

#include <stddef.h>

#include <vector>

#include "support/clock.h"

struct Spread {
    double median;
    double low;   // 10th percentile
    double high;  // 90th percentile
};

Spread Summarize(std::vector<double> values);
double Median(std::vector<double> values);

// The lowest and highest ratio of medians over blocks of pairs (agent[i]
// was measured next to baseline[i]).
void BlockRatios(const std::vector<double>& agent, const std::vector<double>& baseline, size_t blocks, double* low,
                 double* high);
