// SPDX-License-Identifier: MIT
#include "curve_engine/curve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

namespace knotcurve {
namespace {

int sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// The slopes of a straight line, for two knots, where no method has more to go on.
void line_slopes(const float* x, const float* y, float* d) { d[0] = d[1] = interval_slope(x, y, 0); }

// The three-point end slope of pchip from the end interval's width h and slope s and
// the next one's (hn, sn), kept to the data's shape: zero against the end slope's sign,
// at most three times it where the data turns.
float pchip_end_slope(float h, float s, float hn, float sn) {
  const float d = (((h + h) + hn) * s - h * sn) / (h + hn);
  if (sign(d) != sign(s)) return 0.0f;
  if (sign(s) != sign(sn) && std::fabs(d) > std::fabs(3.0f * s)) return 3.0f * s;
  return d;
}

// Steffen's end slope: the parabola's slope through the first three knots, zero
// against the end interval's sign and at most twice its slope.
float steffen_end_slope(float h, float s, float hn, float sn) {
  const float q = h / (h + hn);
  const float d = s * (1.0f + q) - sn * q;
  if (sign(d) != sign(s) || sign(d) == 0) return 0.0f;
  if (std::fabs(d) > std::fabs(s + s)) return s + s;
  return d;
}

// The slopes of pchip and steffen, which differ only in their formulas: at an interior
// knot where the data turns or is flat on one side zero (no overshoot), else
// interior(h0, h1, s0, s1) from the widths and slopes of the intervals on either side;
// at each end end(h, s, hn, sn) from the end interval and the one next to it.
template <typename end_rule, typename interior_rule>
void hermite_slopes(std::int32_t n, const float* x, const float* y, float* d, const end_rule& end,
                    const interior_rule& interior) {
  if (n == 1) return line_slopes(x, y, d);
  const auto last = static_cast<std::size_t>(n);
  for (std::size_t k = 1; k < last; ++k) {
    const float h0 = interval_width(x, k - 1);
    const float h1 = interval_width(x, k);
    const float s0 = interval_slope(x, y, k - 1);
    const float s1 = interval_slope(x, y, k);
    d[k] = sign(s0) * sign(s1) <= 0 ? 0.0f : interior(h0, h1, s0, s1);
  }
  d[0] = end(interval_width(x, 0), interval_slope(x, y, 0), interval_width(x, 1), interval_slope(x, y, 1));
  d[last] = end(interval_width(x, last - 1), interval_slope(x, y, last - 1), interval_width(x, last - 2),
                interval_slope(x, y, last - 2));
}

}  // namespace

void pchip_slopes(std::int32_t n, const float* x, const float* y, float* d) {
  hermite_slopes(n, x, y, d, pchip_end_slope, [](float h0, float h1, float s0, float s1) {
    const float a = (h1 + h1) + h0;
    const float b = h1 + (h0 + h0);
    return (a + b) / (a / s0 + b / s1);
  });
}

void steffen_slopes(std::int32_t n, const float* x, const float* y, float* d) {
  hermite_slopes(n, x, y, d, steffen_end_slope, [](float h0, float h1, float s0, float s1) {
    const float parabola = (s0 * h1 + s1 * h0) / (h0 + h1);
    const float smallest = std::min(std::min(std::fabs(s0 + s0), std::fabs(s1 + s1)), std::fabs(parabola));
    return s0 > 0.0f ? smallest : -smallest;
  });
}

void makima_slopes(std::int32_t n, const float* x, const float* y, float* d) {
  if (n == 1) return line_slopes(x, y, d);
  const auto last = static_cast<std::size_t>(n);
  // s(k) for k = -2 .. n + 1, the two beyond each end continued linearly; s(k) is
  // slopes[k + 2]. Made with n + 4 Reals of scratch.
  real_block memory(last + 4, "not enough memory for " + std::to_string(last + 4) + " Reals of the slopes");
  float* const slopes = memory.get();
  for (std::size_t k = 0; k < last; ++k) slopes[k + 2] = interval_slope(x, y, k);
  slopes[1] = (slopes[2] + slopes[2]) - slopes[3];
  slopes[0] = (slopes[1] + slopes[1]) - slopes[2];
  slopes[last + 2] = (slopes[last + 1] + slopes[last + 1]) - slopes[last];
  slopes[last + 3] = (slopes[last + 2] + slopes[last + 2]) - slopes[last + 1];
  for (std::size_t k = 0; k <= last; ++k) {
    const float before2 = slopes[k];
    const float before = slopes[k + 1];
    const float after = slopes[k + 2];
    const float after2 = slopes[k + 3];
    const float w_before = std::fabs(after2 - after) + 0.5f * std::fabs(after2 + after);
    const float w_after = std::fabs(before - before2) + 0.5f * std::fabs(before + before2);
    const float weights = w_before + w_after;
    d[k] = weights == 0.0f ? 0.5f * (before + after) : (w_before * before + w_after * after) / weights;
  }
}

std::int32_t interval_cursor::interval_of(float abscissa) {
  if (abscissa >= x_[k_] || k_ == 0) {
    if (abscissa < x_[k_]) return k_;
    if (k_ >= last_ || abscissa < x_[k_ + 1]) return k_;
    // x[low] <= X; x[high] > X, or high is past the last interval's start.
    std::int32_t low = k_ + 1;
    std::int32_t stride = 1;
    std::int32_t high = low + 1;
    while (high <= last_ && abscissa >= x_[high]) {
      low = high;
      stride = stride <= last_ / 2 ? stride * 2 : last_;
      high = low + std::min(stride, last_ + 1 - low);
    }
    while (high - low > 1) {
      const std::int32_t middle = low + (high - low) / 2;
      (abscissa >= x_[middle] ? low : high) = middle;
    }
    return k_ = low;
  }
  // x[high] > X; x[low] <= X, or low is 0.
  std::int32_t high = k_;
  std::int32_t stride = 1;
  std::int32_t low = high - 1;
  while (low > 0 && abscissa < x_[low]) {
    high = low;
    stride = stride <= last_ / 2 ? stride * 2 : last_;
    low = high - std::min(stride, high);
  }
  if (abscissa < x_[low]) return k_ = low;
  while (high - low > 1) {
    const std::int32_t middle = low + (high - low) / 2;
    (abscissa >= x_[middle] ? low : high) = middle;
  }
  return k_ = low;
}

fitted_curve::fitted_curve(std::int32_t n, const float* x, const float* y, method_kind method,
                           const end_condition& ends, bool with_integral)
    : n_(n),
      x_(x),
      y_(y),
      spline_(method == method_kind::spline),
      at_knots_(static_cast<std::size_t>(n) + 1, "not enough memory for " + std::to_string(n) + " knot intervals"),
      integral_to_knot_(with_integral ? static_cast<std::size_t>(n) + 1 : 0,
                        "not enough memory for the integrals of " + std::to_string(n) + " knot intervals") {
  float* const fit = at_knots_.get();
  switch (method) {
    case method_kind::spline:
      cubic_spline(n, x, y, fit, ends);
      break;
    case method_kind::pchip:
      pchip_slopes(n, x, y, fit);
      break;
    case method_kind::steffen:
      steffen_slopes(n, x, y, fit);
      break;
    case method_kind::makima:
      makima_slopes(n, x, y, fit);
      break;
  }
  if (!with_integral) return;
  float* const integral_to_knot = integral_to_knot_.get();
  integral_to_knot[0] = 0.0f;
  for (std::int32_t k = 0; k < n; ++k) {
    integral_to_knot[k + 1] = integral_to_knot[k] + partial_integral(piece(k), x[k + 1] - x[k]);
  }
}

std::span<const float> fitted_curve::at_knots() const { return {at_knots_.get(), static_cast<std::size_t>(n_) + 1}; }

fitted_curve::power_form fitted_curve::piece(std::int32_t k) const {
  const float* const fit = at_knots_.get();  // second derivatives or slopes
  const float h = x_[k + 1] - x_[k];
  const float s = (y_[k + 1] - y_[k]) / h;
  if (spline_) {
    // the spline's second derivatives p(k), p(k+1) about x[k]
    const float a1 = s - (h * ((fit[k] + fit[k]) + fit[k + 1])) / 6.0f;
    return {y_[k], a1, 0.5f * fit[k], (fit[k + 1] - fit[k]) / (6.0f * h)};
  }
  // the Hermite cubic with slopes d(k), d(k+1)
  const float a2 = ((3.0f * s - (fit[k] + fit[k])) - fit[k + 1]) / h;
  const float a3 = ((fit[k] + fit[k + 1]) - (s + s)) / (h * h);
  return {y_[k], fit[k], a2, a3};
}

float fitted_curve::hermite_value(const power_form& c, float u) { return c.a0 + u * (c.a1 + u * (c.a2 + u * c.a3)); }

float fitted_curve::first_derivative(const power_form& c, float u) {
  return c.a1 + u * ((c.a2 + c.a2) + u * (3.0f * c.a3));
}

float fitted_curve::second_derivative(const power_form& c, float u) { return (c.a2 + c.a2) + u * (6.0f * c.a3); }

float fitted_curve::partial_integral(const power_form& c, float u) {
  return u * (c.a0 + u * (0.5f * c.a1 + u * (c.a2 / 3.0f + u * (0.25f * c.a3))));
}

float fitted_curve::value(std::int32_t k, float abscissa) const {
  if (spline_) return spline_value(k, abscissa, x_, y_, at_knots_.get());
  return hermite_value(piece(k), abscissa - x_[k]);
}

float fitted_curve::first_derivative(std::int32_t k, float abscissa) const {
  return first_derivative(piece(k), abscissa - x_[k]);
}

float fitted_curve::second_derivative(std::int32_t k, float abscissa) const {
  return second_derivative(piece(k), abscissa - x_[k]);
}

float fitted_curve::integral(std::int32_t k, float abscissa) const {
  return integral_to_knot_.get()[k] + partial_integral(piece(k), abscissa - x_[k]);
}

std::size_t fitted_curve::evaluate(std::int32_t k, float abscissa, bool derivatives, bool integral, float* out) const {
  const float u = abscissa - x_[k];
  // The spline's value has a form of its own; the coefficients serve everything else.
  const power_form c = spline_ && !derivatives && !integral ? power_form{} : piece(k);
  std::size_t used = 0;
  out[used++] = spline_ ? spline_value(k, abscissa, x_, y_, at_knots_.get()) : hermite_value(c, u);
  if (derivatives) {
    out[used++] = first_derivative(c, u);
    out[used++] = second_derivative(c, u);
  }
  if (integral) out[used++] = integral_to_knot_.get()[k] + partial_integral(c, u);
  return used;
}

float fitted_curve::whole_integral() const { return integral_to_knot_.get()[n_]; }

std::span<const float> curve_columns::at(float abscissa) {
  std::size_t used = 0;
  record_[used++] = abscissa;
  const float* const x = curve_.x();
  const std::int32_t n = curve_.intervals();
  const bool below = abscissa < x[0];
  const bool above = abscissa > x[n];
  if ((below || above) && outside_ == outside_rule::nan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::size_t columns = 2 + (derivatives_ ? 2 : 0) + (integral_ ? 1 : 0);
    while (used < columns) record_[used++] = nan;
  } else if ((below || above) && outside_ == outside_rule::hold) {
    const float end = below ? x[0] : x[n];
    const float held = below ? curve_.y()[0] : curve_.y()[n];
    record_[used++] = held;
    if (derivatives_) {
      record_[used++] = 0.0f;
      record_[used++] = 0.0f;
    }
    if (integral_) record_[used++] = (below ? 0.0f : curve_.whole_integral()) + held * (abscissa - end);
  } else {
    used += curve_.evaluate(cursor_.interval_of(abscissa), abscissa, derivatives_, integral_, record_ + used);
  }
  return {record_, used};
}

}  // namespace knotcurve
