// SPDX-License-Identifier: MIT
// A curve through a table of knots by one of the interpolation methods, evaluated with
// its derivatives and its integral, and the rule for abscissae outside the knots.
//
// Arrays are indexed from 0; interval k runs from x[k] to x[k + 1]. Every step is in the
// element type Real (float or double) in the order knotcurve(1) writes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "curve_engine/real_block.h"
#include "curve_engine/spline.h"
#include "textrec/curve.h"

namespace knotcurve {

using method_kind = textrec::curve_method;

// The slope at each of the n + 1 knots (n >= 1) of the shape-preserving methods; the
// cubic of interval k is then the Hermite cubic through its two knots with these slopes.
template <typename Real>
void pchip_slopes(std::int32_t n, const Real* x, const Real* y, Real* d);
template <typename Real>
void steffen_slopes(std::int32_t n, const Real* x, const Real* y, Real* d);
template <typename Real>
void makima_slopes(std::int32_t n, const Real* x, const Real* y, Real* d);

// The interval of each abscissa: the largest k <= n - 1 with x[k] <= X, or 0 below x[0].
// Each search starts from the interval of the one before and gallops away from it over
// at most 2 * longest_gallop intervals; farther off it searches all the knots by halves,
// which in any order of abscissae meet the same knots first and so find them in the
// cache. Abscissae in order thus cost time linear in knots plus abscissae (a search of
// all the knots, at most 31 steps, follows a move past at least longest_gallop intervals),
// and any order a logarithm of the knots at most per abscissa.
template <typename Real>
class interval_cursor {
 public:
  interval_cursor(std::int32_t n, const Real* x) : last_(n - 1), x_(x) {}
  std::int32_t interval_of(Real abscissa);

 private:
  static constexpr std::int32_t longest_gallop = 64;
  [[nodiscard]] std::int32_t whole_search(Real abscissa) const;

  std::int32_t k_ = 0;
  std::int32_t last_;
  const Real* x_;
};

// The fitted curve of n + 1 knots (n >= 1) whose arrays x and y outlive it.
template <typename Real>
class fitted_curve {
 public:
  fitted_curve(std::int32_t n, const Real* x, const Real* y, method_kind method, const basic_end_condition<Real>& ends,
               bool with_integral);

  // What the fit found at each knot: second derivatives for the spline, slopes otherwise.
  [[nodiscard]] std::span<const Real> at_knots() const;
  [[nodiscard]] bool is_spline() const { return spline_; }
  [[nodiscard]] std::int32_t intervals() const { return n_; }
  [[nodiscard]] const Real* x() const { return x_; }
  [[nodiscard]] const Real* y() const { return y_; }

  // On interval k at the abscissa: the value, the first and second derivatives, and the
  // integral from x[0] (only when made with_integral).
  [[nodiscard]] Real value(std::int32_t k, Real abscissa) const;
  [[nodiscard]] Real first_derivative(std::int32_t k, Real abscissa) const;
  [[nodiscard]] Real second_derivative(std::int32_t k, Real abscissa) const;
  [[nodiscard]] Real integral(std::int32_t k, Real abscissa) const;
  // The integral from x[0] to x[n].
  [[nodiscard]] Real whole_integral() const;
  // The value, then the two derivatives when asked for, then the integral when asked
  // for, into `out`; returns how many. The bits of the calls above, with the interval's
  // coefficients worked out once for them all rather than once for each.
  std::size_t evaluate(std::int32_t k, Real abscissa, bool derivatives, bool integral, Real* out) const;

  // The first interval from `from` up to (not including) `to` on which the natural
  // spline's value formula (the default run's) may leave the reals for an abscissa
  // between its knots although the knots and second derivatives are finite, or -1 if
  // there is none (and always for the other fits).
  [[nodiscard]] std::int32_t value_form_overflow(std::int32_t from, std::int32_t to) const;

 private:
  // The cubic of one interval as two polynomials in the normalised distance from either
  // of its knots, each used on the half of the interval nearer its knot (see curve.cpp).
  struct piece {
    Real w;       // the interval's width
    Real y0, y1;  // its ordinates
    Real l[3];    // S = y0 + t (l1 + t (l2 + t l3)),  t = (X - x[k]) / w, l1 = l[0] ...
    Real r[3];    // S = y1 + r (r1 + r (r2 + r r3)),  r = (x[k + 1] - X) / w
  };
  [[nodiscard]] piece piece_of(std::int32_t k) const;

  std::int32_t n_;
  const Real* x_;
  const Real* y_;
  bool spline_;
  bool natural_;   // the natural spline, whose value keeps the formula of spline_value
  bool monotone_;  // pchip and steffen, whose values never turn back on monotone data
  basic_end_condition<Real> ends_;
  real_block<Real> at_knots_;
  real_block<Real> integral_to_knot_;  // integral from x[0] to x[k], with_integral only
};

// Under outside_rule::error the columns extend: the caller refuses such abscissae first.
using outside_rule = textrec::outside_rule;

// The columns of one output record: abscissa, value, then the first and second
// derivatives when asked for, then the integral when asked for.
template <typename Real>
class curve_columns {
 public:
  curve_columns(const fitted_curve<Real>& curve, outside_rule outside, bool derivatives, bool integral)
      : curve_(curve),
        cursor_(curve.intervals(), curve.x()),
        outside_(outside),
        derivatives_(derivatives),
        integral_(integral) {}

  // The record for `abscissa`; valid until the next call.
  std::span<const Real> at(Real abscissa);

 private:
  const fitted_curve<Real>& curve_;
  interval_cursor<Real> cursor_;
  outside_rule outside_;
  bool derivatives_;
  bool integral_;
  Real record_[5] = {};
};

}  // namespace knotcurve
