// The median wall-clock time of repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// Times each run on the steady clock, one at least even for zero or negative repeats, then takes
// the upper middle: four sorted times give index 2, the third.
template <class Run>
double medianMicroseconds(int repeats, Run&& run) {
  std::vector<double> times;
  for (int i = 0; i < std::max(repeats, 1); ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace bench
