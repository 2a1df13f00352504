// The curve tool: knots from "cd.data", the natural cubic spline through them,
// 9999 samples written to "pq.data".
#pragma once

#include <cstdint>

namespace knotcurve {

inline constexpr std::int32_t sample_count = 9999;
inline constexpr float step_divisor = 10000.0f;

// The interval of each sample, for abscissae that never decrease: the largest k with
// x[k] <= X, at most n - 1 (samples at or past the last knot stay on the last interval).
// Arrays are indexed from 0, so interval k runs from x[k] to x[k + 1].
class interval_cursor {
 public:
  interval_cursor(std::int32_t n, const float* x) : last_(n - 1), x_(x) {}

  std::int32_t interval_of(float abscissa) {
    while (k_ < last_ && abscissa - x_[k_ + 1] >= 0.0f) ++k_;
    return k_;
  }

 private:
  std::int32_t k_ = 0;
  std::int32_t last_;
  const float* x_;
};

// The whole run in the current directory, reading n + 1 knots (n >= 1).
void run_knotcurve(std::int32_t n);

}  // namespace knotcurve
