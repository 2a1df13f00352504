// SPDX-License-Identifier: MIT
// Random knot abscissae for the tests of the interval search (curve_test.cpp and
// curve_sampler_test.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace knotcurve_tests {

// `n` + 1 different abscissae from -100 to 100 in increasing order: the knots of `n`
// intervals.
inline std::vector<float> increasing_abscissae(std::mt19937& random, std::int32_t n) {
  std::vector<float> x;
  std::uniform_real_distribution<float> position(-100.0f, 100.0f);
  while (x.size() < static_cast<std::size_t>(n) + 1) {
    x.push_back(position(random));
    std::sort(x.begin(), x.end());
    x.erase(std::unique(x.begin(), x.end()), x.end());
  }
  return x;
}

}  // namespace knotcurve_tests
