// SPDX-License-Identifier: MIT
// The value of a Hermite cubic between two knots: the exact cubic's value, rounded once.
//
// The cubic through (x0, y0) and (x1, y1) with slopes d0 and d1 is, in the exact
// distances u = X - x0, v = x1 - X, w = x1 - x0 (no rounding anywhere),
//
//   F(X) = (y0 v^2 (w + 2u) + y1 u^2 (w + 2v) + u v (D0 v - D1 u)) / w^3,
//   D0 = d0 w,  D1 = d1 w  (the slopes in the normalised distance u / w),
//
// and the value is F(X) rounded to the nearest Real (ties to even, a zero +0). For a
// monotone piece D0 and D1 are first limited, exactly, to lie between 0 and 3 dy
// (dy = y1 - y0): inside that square the cubic is monotone over the whole interval
// (Fritsch and Carlson), and as rounding to nearest is monotone too, the values never
// turn back, never leave [min(y0, y1), max(y0, y1)] and are y0 and y1 at the knots,
// whatever the rounding of the slopes. The knots mirrored (x -> -x) give the
// mirrored F, so the mirrored values.
//
// The value is worked out in a wider type with a bound on its error; only where that
// bound straddles a rounding boundary of Real is the side decided exactly, in integers
// (rarely: about once in 10^5 for float, where the wider type is double; for double,
// where it is double-double, essentially only at ties, near the subnormals and where
// the knots lie beyond the range in which its bound is proven).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "curve_engine/double_double.h"

namespace knotcurve {

// The wider types the value is worked out in. For float, double. For double,
// double_double (estimate_holds below gives where its bound holds), after a first try
// in x87's extended double where long double is that (64 digits, an exponent range far
// beyond any product of five doubles): it settles all but a few in a hundred values,
// each in a fraction of double_double's time.
template <typename Real>
struct wider;
template <>
struct wider<float> {
  using first = void;
  using type = double;
};
template <>
struct wider<double> {
  using first = std::conditional_t<std::numeric_limits<long double>::digits == 64 &&
                                       std::numeric_limits<long double>::max_exponent >= 16384,
                                   long double, void>;
  using type = double_double;
};

// A bound on the relative error of one operation of W, doubled (as epsilon() is).
template <typename W>
inline constexpr double epsilon_of = static_cast<double>(std::numeric_limits<W>::epsilon());
template <>
inline constexpr double epsilon_of<double_double> = 0x1p-99;

// One interval's cubic: x0 < x1, the ordinates, the slopes, and whether it is monotone.
template <typename Real>
struct hermite_piece {
  Real x0, x1;
  Real y0, y1;
  Real d0, d1;
  bool monotone;
};

namespace detail {

// The operations hermite_value takes apart for double_double, where they are cheaper
// than its general ones: a - b of two Reals (exact there), 2a (exact), the high part
// (to bound the error in double), whether a slope lies well inside 2.5 dy, and the
// Real nearest F + offset, offset a double far below F's last unit (hi + (lo +
// offset) there, rounded once: the rounding of lo + offset is below u^2 |F| <= E /
// 2^40, within the room of the bracket).
template <typename W, typename Real>
W difference(Real a, Real b) {
  if constexpr (std::is_same_v<W, double_double>) {
    return exact_difference(a, b);
  } else {
    return W(a) - W(b);
  }
}
template <typename W>
W twice(W a) {
  return a + a;
}
inline double_double twice(const double_double& a) { return {a.hi + a.hi, a.lo + a.lo}; }
template <typename W>
double high(W a) {
  return static_cast<double>(a);
}
inline double high(const double_double& a) { return a.hi; }
template <typename W>
bool below_two_and_a_half(W slope, W dy) {
  return dy > W(0) ? slope <= dy * 2.5 : slope >= dy * 2.5;
}
inline bool below_two_and_a_half(const double_double& slope, const double_double& dy) {
  return dy.hi > 0 ? slope.hi <= 2.5 * dy.hi : slope.hi >= 2.5 * dy.hi;
}
template <typename Real, typename W>
Real nearest(W F, double offset) {
  return static_cast<Real>(F + offset);
}
template <typename Real>
Real nearest(const double_double& F, double offset) {
  return F.hi + (F.lo + offset);
}

// The scaled slope D limited to between 0 and 3 dy (0 where dy is 0, or D of the other
// sign or NaN): D itself where it lies there. A slope at most 2.5 dy (in double_double,
// its high part at most 2.5 times dy's) is below 3 dy and below its rounding, whatever
// the rounding and the low parts: it is kept without working out 3 dy.
template <typename W>
W limited_slope(W slope, W dy) {
  const W zero(0);
  if (dy > zero) {
    if (!(slope > zero)) return zero;
    if (below_two_and_a_half(slope, dy)) return slope;
    const W cap = dy * 3.0;
    return slope < cap ? slope : cap;
  }
  if (dy < zero) {
    if (!(slope < zero)) return zero;
    if (below_two_and_a_half(slope, dy)) return slope;
    const W cap = dy * 3.0;
    return slope > cap ? slope : cap;
  }
  return zero;
}

// Whether the error bound of hermite_value holds. For float in double and for double
// in x87's extended double it always does (see there). For double in double_double it holds where no double operation
// overflows, splits a factor of 2^995 or more, or underflows in a way the bound does
// not cover: where the magnitudes (of the high parts) are
//
//   w in [2^-900, 2^900];  u, v 0 or in [2^-900, 2^960];  t, s 0 or in [2^-200, 2^60];
//   dy, D0 and D1 (before the limit) 0 or in [2^-500, 2^800];  y0, y1 at most 2^800.
//
// Then every product but the last of P has a result of at least 2^-900 and factors
// below 2^900 (but for the slope's factor d, whose split is exact or overflows into a
// NaN that these conditions refuse), and every quotient a dividend of at least 2^-900: a double operation
// inside them that underflows adds at most 2^-1075, under 2^-170 of its operation's
// result (or, in the quotient, of the dividend over the divisor), which the 2^-100
// of each operation covers with room. The last product of P, of a difference that may
// cancel to anything, adds at most 4 * 2^-1074 to F (its four rounded products), which
// the absolute term of the bound covers. Nothing exceeds 2^990: F and its bound stay
// finite. Elsewhere (a width or a distance beyond these, ordinates beyond 2^800 or of
// differences below 2^-500) the value is decided exactly from the start.
template <typename W>
constexpr bool estimate_holds(const W&, const W&, const W&, const W&, const W&, const W&, const W&, const W&, const W&,
                              const W&) {
  return true;
}
inline bool estimate_holds(const double_double& u, const double_double& v, const double_double& w,
                           const double_double& t, const double_double& s, const double_double& dy,
                           const double_double& D0, const double_double& D1, const double_double& y0,
                           const double_double& y1) {
  const auto within = [](const double_double& x, double low, double high) {
    const double magnitude = std::fabs(x.hi);
    return x.hi == 0 || (magnitude >= low && magnitude <= high);
  };
  return w.hi != 0 && within(w, 0x1p-900, 0x1p900) && within(u, 0x1p-900, 0x1p960) && within(v, 0x1p-900, 0x1p960) &&
         within(t, 0x1p-200, 0x1p60) && within(s, 0x1p-200, 0x1p60) && within(dy, 0x1p-500, 0x1p800) &&
         within(D0, 0x1p-500, 0x1p800) && within(D1, 0x1p-500, 0x1p800) && std::fabs(y0.hi) <= 0x1p800 &&
         std::fabs(y1.hi) <= 0x1p800;
}

// F(X) rounded to the nearest Real, given Reals below <= round(F(X)) <= above, below < above.
template <typename Real>
Real exactly_rounded(const hermite_piece<Real>& piece, Real abscissa, Real below, Real above);

// F(X) rounded to the nearest Real without an estimate: the search starts from the
// interval's ordinates where a monotone piece keeps inside them, else from every Real.
// Where the cubic has no exact value (an abscissa or a knot not finite, an unlimited
// slope not finite), `estimate` rounded is the answer, as the estimate itself would be.
template <typename Real>
Real rounded_without_estimate(const hermite_piece<Real>& piece, Real abscissa, Real estimate);

// F(X) estimated in W: the Reals nearest the ends of its bracket, the estimate rounded,
// whether the bound holds and whether the estimate and its bound are finite.
template <typename Real>
struct estimate {
  Real below, above, rounded;
  bool holds, finite;
};

template <typename W, typename Real>
estimate<Real> estimate_in(const hermite_piece<Real>& piece, Real abscissa) {
  using std::isfinite;
  // F in the wider type from the knot nearer X (the one with the smaller distance):
  //
  //   from x0:  F = y0 + dy t^2 (1 + 2s) + P        t = u / w, s = v / w
  //   from x1:  F = y1 - dy s^2 (1 + 2t) + P        P = t s (D0 s - D1 t)
  //
  // (both are the cubic above, as t + s = 1). With e half of epsilon_of<W> (2^-53 for
  // double, 2^-64 for x87's extended double, 2^-100 for double_double), each operation of W rounds by a
  // factor 1 + d, |d| <= e. The rounded differences and the quotient make the nearer
  // knot's ratio (t from x0, s from x1) within a factor (1 + e)^3, and the other, one
  // minus it, within (1 + e)^4, as the nearer's is the smaller in magnitude; dy is
  // within (1 + e), D0 and D1 within (1 + e)^4 (the product with w, and the limit 3 dy,
  // rounded twice; where the rounded and the exact slope are limited differently, both
  // lie within those factors of 3 dy). Then, as 1 + 2s (or 1 + 2t) adds two positive
  // terms (the form from x0 serves only where v > 0, the one from x1 only where u > 0),
  // the term of dy is within (1 + e)^15 of itself; each product in P within
  // (1 + e)^9, their difference within 10e of their magnitudes, P within 19e of
  // |t s| (|D0 s| + |D1 t|); and the two sums add 2e of the terms. So
  //
  //   |F~ - F| <= 21.1 e M,   M = |y| + |dy term| + |t s| (|D0 s| + |D1 t|),
  //
  // and M computed (rounded) is within 21e of itself: 32 e M~ bounds the error with
  // room for the rounding of the bound itself (in double from the high parts, M~ is
  // within a factor 1 + 2^-50 of M but for at most four smallest subnormals lost to
  // underflow, which the bound's absolute term covers). For float in double no step
  // can underflow but the last product of P (every other nonzero quantity is at least
  // 2^-900, a product of at most five Reals of at least 2^-149 or their quotients),
  // which adds at most the smallest subnormal, nor overflow (at most 2^970, even far
  // outside the interval); for double in extended double none can (every nonzero
  // quantity lies between 2^-8600 and 2^7400, its range 2^-16445 to 2^16384); for
  // double in double_double estimate_holds gives the same, the last product adding at
  // most four smallest subnormals. F then lies
  // within [F~ - E, F~ + E], and the Reals nearest F~ -+ 2E, computed, bracket it, as
  // rounding to nearest is monotone; where they are one Real, that is F rounded.
  const W u = difference<W>(abscissa, piece.x0);
  const W v = difference<W>(piece.x1, abscissa);
  const W w = difference<W>(piece.x1, piece.x0);
  const bool from_x0 = u <= v;
  const W nearer = (from_x0 ? u : v) / w;
  const W farther = -nearer + 1.0;
  const W t = from_x0 ? nearer : farther;
  const W s = from_x0 ? farther : nearer;
  const W dy = difference<W>(piece.y1, piece.y0);
  const W own0 = w * piece.d0;
  const W own1 = w * piece.d1;
  const W D0 = piece.monotone ? limited_slope(own0, dy) : own0;
  const W D1 = piece.monotone ? limited_slope(own1, dy) : own1;
  const W from_start = D0 * s;
  const W from_end = D1 * t;
  const W ts = t * s;
  const W P = ts * (from_start - from_end);
  const W rise = dy * (from_x0 ? (t * t) * (twice(s) + 1.0) : (s * s) * (twice(t) + 1.0));
  const Real base = from_x0 ? piece.y0 : piece.y1;
  const W F = ((from_x0 ? rise : -rise) + base) + P;
  const auto rounded = static_cast<Real>(F);
  if (!estimate_holds(u, v, w, t, s, dy, own0, own1, W(piece.y0), W(piece.y1))) return {0, 0, rounded, false, false};
  const double magnitude = (std::fabs(double{base}) + std::fabs(high(rise))) +
                           std::fabs(high(ts)) * (std::fabs(high(from_start)) + std::fabs(high(from_end)));
  const double error = (16 * epsilon_of<W>)*magnitude + 16 * std::numeric_limits<double>::denorm_min();
  return {nearest<Real>(F, -(error + error)), nearest<Real>(F, error + error), rounded, true,
          isfinite(F) && std::isfinite(error)};
}

}  // namespace detail

// F(X) rounded to the nearest Real: settled by the first estimate whose bracket is one
// Real, else exactly.
template <typename Real>
Real hermite_value(const hermite_piece<Real>& piece, Real abscissa) {
  using first = typename wider<Real>::first;
  if constexpr (!std::is_void_v<first>) {
    const detail::estimate<Real> quick = detail::estimate_in<first>(piece, abscissa);
    if (quick.below == quick.above) return quick.below + Real(0);
  }
  const detail::estimate<Real> e = detail::estimate_in<typename wider<Real>::type>(piece, abscissa);
  if (!e.holds) return detail::rounded_without_estimate(piece, abscissa, e.rounded);
  if (e.below == e.above) return e.below + Real(0);  // a zero of either sign is +0
  if (!e.finite) return e.rounded;                   // a slope not finite
  return detail::exactly_rounded(piece, abscissa, e.below, e.above);
}

}  // namespace knotcurve
