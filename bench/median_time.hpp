#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace norvalesk::bench {

// The median wall time of `rounds` runs of `work`, in milliseconds.
template <typename Work>
double median_ms(int rounds, Work work) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace norvalesk::bench
