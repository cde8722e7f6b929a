#pragma once
// Median and worst of a series of timings, as the benchmarks print them.

#include <algorithm>
#include <vector>

struct Spread {
    double median;
    double worst;
};

inline Spread spread(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}
