// SPDX-License-Identifier: MIT
#include "curve_engine/curve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "curve_engine/hermite_value.h"

namespace knotcurve {
namespace {

template <typename Real>
int sign(Real v) {
  return v > Real(0) ? 1 : (v < Real(0) ? -1 : 0);
}

// The slopes of a straight line, for two knots, where no method has more to go on.
template <typename Real>
void line_slopes(const Real* x, const Real* y, Real* d) {
  d[0] = d[1] = interval_slope(x, y, 0);
}

// The three-point end slope of pchip from the end interval's width h and slope s and
// the next one's (hn, sn), kept to the data's shape: zero against the end slope's sign,
// at most three times it where the data turns.
template <typename Real>
Real pchip_end_slope(Real h, Real s, Real hn, Real sn) {
  const Real d = (((h + h) + hn) * s - h * sn) / (h + hn);
  if (sign(d) != sign(s)) return Real(0);
  if (sign(s) != sign(sn) && std::fabs(d) > std::fabs(Real(3) * s)) return Real(3) * s;
  return d;
}

// Steffen's end slope: the parabola's slope through the first three knots, zero
// against the end interval's sign and at most twice its slope.
template <typename Real>
Real steffen_end_slope(Real h, Real s, Real hn, Real sn) {
  const Real q = h / (h + hn);
  const Real d = s * (Real(1) + q) - sn * q;
  if (sign(d) != sign(s) || sign(d) == 0) return Real(0);
  if (std::fabs(d) > std::fabs(s + s)) return s + s;
  return d;
}

// The slopes of pchip and steffen, which differ only in their formulas: at an interior
// knot where the data turns or is flat on one side zero (no overshoot), else
// interior(h0, h1, s0, s1) from the widths and slopes of the intervals on either side;
// at each end end(h, s, hn, sn) from the end interval and the one next to it.
template <typename Real, typename end_rule, typename interior_rule>
void hermite_slopes(std::int32_t n, const Real* x, const Real* y, Real* d, const end_rule& end,
                    const interior_rule& interior) {
  if (n == 1) return line_slopes(x, y, d);
  const auto last = static_cast<std::size_t>(n);
  for (std::size_t k = 1; k < last; ++k) {
    const Real h0 = interval_width(x, k - 1);
    const Real h1 = interval_width(x, k);
    const Real s0 = interval_slope(x, y, k - 1);
    const Real s1 = interval_slope(x, y, k);
    d[k] = sign(s0) * sign(s1) <= 0 ? Real(0) : interior(h0, h1, s0, s1);
  }
  d[0] = end(interval_width(x, 0), interval_slope(x, y, 0), interval_width(x, 1), interval_slope(x, y, 1));
  d[last] = end(interval_width(x, last - 1), interval_slope(x, y, last - 1), interval_width(x, last - 2),
                interval_slope(x, y, last - 2));
}

}  // namespace

template <typename Real>
void pchip_slopes(std::int32_t n, const Real* x, const Real* y, Real* d) {
  hermite_slopes(n, x, y, d, pchip_end_slope<Real>, [](Real h0, Real h1, Real s0, Real s1) {
    const Real a = (h1 + h1) + h0;
    const Real b = h1 + (h0 + h0);
    return (a + b) / (a / s0 + b / s1);
  });
}

template <typename Real>
void steffen_slopes(std::int32_t n, const Real* x, const Real* y, Real* d) {
  hermite_slopes(n, x, y, d, steffen_end_slope<Real>, [](Real h0, Real h1, Real s0, Real s1) {
    const Real parabola = (s0 * h1 + s1 * h0) / (h0 + h1);
    const Real smallest = std::min(std::min(std::fabs(s0 + s0), std::fabs(s1 + s1)), std::fabs(parabola));
    return s0 > Real(0) ? smallest : -smallest;
  });
}

template <typename Real>
void makima_slopes(std::int32_t n, const Real* x, const Real* y, Real* d) {
  if (n == 1) return line_slopes(x, y, d);
  const auto last = static_cast<std::size_t>(n);
  // s(k) for k = -2 .. n + 1, the two beyond each end continued linearly; s(k) is
  // slopes[k + 2]. Made with n + 4 Reals of scratch.
  real_block<Real> memory(last + 4, "not enough memory for " + std::to_string(last + 4) + " Reals of the slopes");
  Real* const slopes = memory.get();
  for (std::size_t k = 0; k < last; ++k) slopes[k + 2] = interval_slope(x, y, k);
  slopes[1] = (slopes[2] + slopes[2]) - slopes[3];
  slopes[0] = (slopes[1] + slopes[1]) - slopes[2];
  slopes[last + 2] = (slopes[last + 1] + slopes[last + 1]) - slopes[last];
  slopes[last + 3] = (slopes[last + 2] + slopes[last + 2]) - slopes[last + 1];
  for (std::size_t k = 0; k <= last; ++k) {
    const Real before2 = slopes[k];
    const Real before = slopes[k + 1];
    const Real after = slopes[k + 2];
    const Real after2 = slopes[k + 3];
    Real w_before = std::fabs(after2 - after) + Real(0.5) * std::fabs(after2 + after);
    Real w_after = std::fabs(before - before2) + Real(0.5) * std::fabs(before + before2);
    // The weights are of the slopes' size, so their products with the slopes can leave
    // the reals where the mean does not; both scaled by one power of two, which is exact
    // and leaves the quotient as it was, they are at most 2.
    const int power = std::ilogb(std::max(w_before, w_after));
    if (power != FP_ILOGB0 && power != FP_ILOGBNAN) {
      w_before = std::ldexp(w_before, -power);
      w_after = std::ldexp(w_after, -power);
    }
    const Real weights = w_before + w_after;
    d[k] = weights == Real(0) ? Real(0.5) * (before + after) : (w_before * before + w_after * after) / weights;
  }
}

template <typename Real>
std::int32_t interval_cursor<Real>::interval_of(Real abscissa) {
  if (abscissa >= x_[k_] || k_ == 0) {
    if (abscissa < x_[k_]) return k_;
    if (k_ >= last_ || abscissa < x_[k_ + 1]) return k_;
    // x[low] <= X; x[high] > X, or high is past the last interval's start.
    std::int32_t low = k_ + 1;
    std::int32_t stride = 1;
    std::int32_t high = low + 1;
    while (high <= last_ && abscissa >= x_[high]) {
      if (stride >= longest_gallop) return k_ = whole_search(abscissa);
      low = high;
      stride *= 2;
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
    if (stride >= longest_gallop) return k_ = whole_search(abscissa);
    high = low;
    stride *= 2;
    low = high - std::min(stride, high);
  }
  if (abscissa < x_[low]) return k_ = low;
  while (high - low > 1) {
    const std::int32_t middle = low + (high - low) / 2;
    (abscissa >= x_[middle] ? low : high) = middle;
  }
  return k_ = low;
}

template <typename Real>
std::int32_t interval_cursor<Real>::whole_search(Real abscissa) const {
  // x[low] <= X, or low is 0; x[high] > X, or high is past the last interval's start.
  std::int32_t low = 0;
  std::int32_t high = last_ + 1;
  while (high - low > 1) {
    const std::int32_t middle = low + (high - low) / 2;
    (abscissa >= x_[middle] ? low : high) = middle;
  }
  return low;
}

template <typename Real>
fitted_curve<Real>::fitted_curve(std::int32_t n, const Real* x, const Real* y, method_kind method,
                                 const basic_end_condition<Real>& ends, bool with_integral)
    : n_(n),
      x_(x),
      y_(y),
      spline_(method == method_kind::spline),
      natural_(method == method_kind::spline && ends.kind == end_kind::natural),
      monotone_(method == method_kind::pchip || method == method_kind::steffen),
      ends_(ends),
      at_knots_(static_cast<std::size_t>(n) + 1, "not enough memory for " + std::to_string(n) + " knot intervals"),
      integral_to_knot_(with_integral ? static_cast<std::size_t>(n) + 1 : 0,
                        "not enough memory for the integrals of " + std::to_string(n) + " knot intervals") {
  Real* const fit = at_knots_.get();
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
  // A running sum of the interval integrals errs by a rounding of the sum at every
  // knot, a drift that grows with the knot count. Neumaier's compensation carries the
  // part of each addition that the rounding lost (exact: the error of a rounded sum is
  // a Real, recovered by subtracting in the order that takes the larger operand first)
  // and adds it back at each knot, so the integral to every knot is within a few
  // roundings of the exact sum of the interval integrals, whatever their number.
  Real* const integral_to_knot = integral_to_knot_.get();
  Real sum = Real(0);
  Real lost = Real(0);
  integral_to_knot[0] = Real(0);
  for (std::int32_t k = 0; k < n; ++k) {
    const piece c = piece_of(k);
    const Real term = c.w * ((Real(0.5) * c.y0 + Real(0.5) * c.y1) + (c.l[0] + c.r[0]) / Real(12));
    const Real next = sum + term;
    lost = lost + (std::fabs(sum) >= std::fabs(term) ? (sum - next) + term : (term - next) + sum);
    sum = next;
    integral_to_knot[k + 1] = sum + lost;
  }
}

template <typename Real>
std::span<const Real> fitted_curve<Real>::at_knots() const {
  return {at_knots_.get(), static_cast<std::size_t>(n_) + 1};
}

namespace {

// Every form below is a polynomial in the distance from one knot of the interval over
// its width, t = (X - x(k)) / w or r = (x(k+1) - X) / w, with coefficients that are
// ordinates or their changes across the interval: the slopes enter multiplied by w and
// the second derivatives by w twice, so no ordinate is divided by a width (a tiny
// width makes them small, not the coefficients huge), and on the interval, where t and
// r lie in [0, 1], no step leaves the reals unless the curve does. At t = 0 the form
// from x(k) gives y(k) exactly, at r = 0 the one from x(k+1) gives y(k+1); each is used
// on the half of the interval nearer its knot, where the terms after the ordinate are
// the curve's change from the knot and round relative to that change. The two forms
// are each other's mirror image, so mirrored knots give the mirrored curve.

// The Hermite cubic from its ordinates and end slopes, D0 and D1 being the slopes
// times w: y0 + t D0 + t^2 (3 dy - 2 D0 - D1) + t^3 (D0 + D1 - 2 dy), and from x(k+1)
// y1 - r D1 + r^2 (D0 + 2 D1 - 3 dy) + r^3 (2 dy - D0 - D1).
template <typename Real>
void hermite_coefficients(Real dy, Real D0, Real D1, Real* left, Real* right) {
  left[0] = D0;
  left[1] = (Real(3) * dy - (D0 + D0)) - D1;
  left[2] = (D0 + D1) - (dy + dy);
  right[0] = -D1;
  right[1] = ((D1 + D1) - Real(3) * dy) + D0;
  right[2] = (dy + dy) - (D0 + D1);
}

}  // namespace

template <typename Real>
typename fitted_curve<Real>::piece fitted_curve<Real>::piece_of(std::int32_t k) const {
  const Real* const fit = at_knots_.get();  // second derivatives or slopes
  piece c{};
  c.w = x_[k + 1] - x_[k];
  c.y0 = y_[k];
  c.y1 = y_[k + 1];
  const Real dy = c.y1 - c.y0;
  if (!spline_) {
    hermite_coefficients(dy, fit[k] * c.w, fit[k + 1] * c.w, c.l, c.r);
    return c;
  }
  // The spline with P0, P1 its second derivatives in t (p times w, times w again):
  // y0 + t (dy - (2 P0 + P1) / 6) + t^2 P0 / 2 + t^3 (P1 - P0) / 6, and its mirror.
  const Real P0 = (fit[k] * c.w) * c.w;
  const Real P1 = (fit[k + 1] * c.w) * c.w;
  c.l[0] = dy - ((P0 + P0) + P1) / Real(6);
  c.l[1] = Real(0.5) * P0;
  c.l[2] = (P1 - P0) / Real(6);
  c.r[0] = (-dy) - ((P1 + P1) + P0) / Real(6);
  c.r[1] = Real(0.5) * P1;
  c.r[2] = (P0 - P1) / Real(6);
  // A clamped end's slope, recovered from the second derivatives, would carry the
  // rounding of the end interval's secant, from which the system subtracted it: the end
  // interval is the Hermite cubic through the given slope there instead, and the slope
  // the spline has at its other knot.
  if (ends_.kind == end_kind::clamped && (k == 0 || k == n_ - 1)) {
    const Real D0 = k == 0 ? ends_.start_slope * c.w : c.l[0];
    const Real D1 = k == n_ - 1 ? ends_.end_slope * c.w : -c.r[0];
    hermite_coefficients(dy, D0, D1, c.l, c.r);
  }
  return c;
}

namespace {

// One of the two forms at X: the knot's ordinate, the coefficients, the normalised
// distance t from the knot, the distance itself, the sign that turns derivatives in the
// distance into derivatives in X (-1 from x(k+1)), and the integral to the knot.
template <typename Real>
struct form_at {
  Real base, a1, a2, a3, t, distance, sign, integral_to_knot;
};

// The columns after the value from one form: the first and second derivatives
// (dS/dX = (dS/dt) / w; the second divided by w twice, never by w * w, which can leave
// the reals where the quotient does not) and the integral, the knot's and the part
// from the knot to X.
template <typename Real>
void other_columns(const form_at<Real>& f, Real w, Real* out) {
  const Real t = f.t;
  out[0] = f.sign * ((f.a1 + t * ((f.a2 + f.a2) + t * (Real(3) * f.a3))) / w);
  out[1] = (((f.a2 + f.a2) + t * (Real(6) * f.a3)) / w) / w;
  const Real part = f.distance * (f.base + t * (Real(0.5) * f.a1 + t * (f.a2 / Real(3) + t * (Real(0.25) * f.a3))));
  out[2] = f.integral_to_knot + f.sign * part;
}

}  // namespace

template <typename Real>
std::size_t fitted_curve<Real>::evaluate(std::int32_t k, Real abscissa, bool derivatives, bool integral,
                                         Real* out) const {
  // The Hermite methods' value is their cubic rounded once (see hermite_value.h).
  const Real* const fit = at_knots_.get();
  std::size_t used = 0;
  if (natural_) {
    out[used++] = spline_value(k, abscissa, x_, y_, fit);
  } else if (!spline_) {
    out[used++] = hermite_value<Real>({x_[k], x_[k + 1], y_[k], y_[k + 1], fit[k], fit[k + 1], monotone_}, abscissa);
  }
  // The natural spline's and the Hermite methods' values alone need none of the
  // coefficients below.
  if (used == 1 && !derivatives && !integral) return used;
  const piece c = piece_of(k);
  // X is served by the form of the nearer knot (that of x(k) below the interval, that
  // of x(k+1) above it); midway, where mirrored knots would take the other form, by the
  // mean of both, so that the curve is the same from either side.
  const Real u = abscissa - x_[k];
  const Real v = x_[k + 1] - abscissa;
  const Real* const to_knot = integral_to_knot_.get();
  const form_at<Real> left{c.y0, c.l[0], c.l[1], c.l[2], u / c.w, u, Real(1), integral ? to_knot[k] : Real(0)};
  const form_at<Real> right{c.y1, c.r[0], c.r[1], c.r[2], v / c.w, v, -Real(1), integral ? to_knot[k + 1] : Real(0)};
  if (used == 0) {
    const auto value_of = [](const form_at<Real>& f) { return f.base + f.t * (f.a1 + f.t * (f.a2 + f.t * f.a3)); };
    out[used++] =
        u < v ? value_of(left) : (v < u ? value_of(right) : Real(0.5) * value_of(left) + Real(0.5) * value_of(right));
  }
  if (!derivatives && !integral) return used;
  Real columns[3];
  if (u < v) {
    other_columns(left, c.w, columns);
  } else if (v < u) {
    other_columns(right, c.w, columns);
  } else {
    Real from_right[3];
    other_columns(left, c.w, columns);
    other_columns(right, c.w, from_right);
    for (std::size_t i = 0; i < 3; ++i) columns[i] = Real(0.5) * columns[i] + Real(0.5) * from_right[i];
  }
  if (derivatives) {
    out[used++] = columns[0];
    out[used++] = columns[1];
  }
  if (integral) out[used++] = columns[2];
  return used;
}

template <typename Real>
Real fitted_curve<Real>::value(std::int32_t k, Real abscissa) const {
  Real out[5];
  evaluate(k, abscissa, false, false, out);
  return out[0];
}

template <typename Real>
Real fitted_curve<Real>::first_derivative(std::int32_t k, Real abscissa) const {
  Real out[5];
  evaluate(k, abscissa, true, false, out);
  return out[1];
}

template <typename Real>
Real fitted_curve<Real>::second_derivative(std::int32_t k, Real abscissa) const {
  Real out[5];
  evaluate(k, abscissa, true, false, out);
  return out[2];
}

template <typename Real>
Real fitted_curve<Real>::integral(std::int32_t k, Real abscissa) const {
  Real out[5];
  evaluate(k, abscissa, false, true, out);
  return out[1];
}

template <typename Real>
Real fitted_curve<Real>::whole_integral() const {
  return integral_to_knot_.get()[n_];
}

template <typename Real>
std::int32_t fitted_curve<Real>::value_form_overflow(std::int32_t from, std::int32_t to) const {
  if (!natural_) return -1;
  for (std::int32_t k = from; k < to; ++k) {
    if (spline_value_may_overflow(k, x_, y_, at_knots_.get())) return k;
  }
  return -1;
}

template <typename Real>
std::span<const Real> curve_columns<Real>::at(Real abscissa) {
  std::size_t used = 0;
  record_[used++] = abscissa;
  const Real* const x = curve_.x();
  const std::int32_t n = curve_.intervals();
  const bool below = abscissa < x[0];
  const bool above = abscissa > x[n];
  if ((below || above) && outside_ == outside_rule::nan) {
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    const std::size_t columns = 2 + (derivatives_ ? 2 : 0) + (integral_ ? 1 : 0);
    while (used < columns) record_[used++] = nan;
  } else if ((below || above) && outside_ == outside_rule::hold) {
    const Real end = below ? x[0] : x[n];
    const Real held = below ? curve_.y()[0] : curve_.y()[n];
    record_[used++] = held;
    if (derivatives_) {
      record_[used++] = Real(0);
      record_[used++] = Real(0);
    }
    if (integral_) record_[used++] = (below ? Real(0) : curve_.whole_integral()) + held * (abscissa - end);
  } else {
    used += curve_.evaluate(cursor_.interval_of(abscissa), abscissa, derivatives_, integral_, record_ + used);
  }
  return {record_, used};
}

template void pchip_slopes(std::int32_t, const float*, const float*, float*);
template void pchip_slopes(std::int32_t, const double*, const double*, double*);
template void steffen_slopes(std::int32_t, const float*, const float*, float*);
template void steffen_slopes(std::int32_t, const double*, const double*, double*);
template void makima_slopes(std::int32_t, const float*, const float*, float*);
template void makima_slopes(std::int32_t, const double*, const double*, double*);
template class interval_cursor<float>;
template class interval_cursor<double>;
template class fitted_curve<float>;
template class fitted_curve<double>;
template class curve_columns<float>;
template class curve_columns<double>;

}  // namespace knotcurve
